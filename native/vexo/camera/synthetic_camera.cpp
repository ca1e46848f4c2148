#include "native/vexo/camera/synthetic_camera.h"

#include <QPainter>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <numbers>
#include <set>
#include <thread>

namespace orvane::camera {

// Which devices a stream holds: opening one that is held waits until it is let go, as a real
// device can be opened by one user at a time.
struct SyntheticCameraBackend::DeviceBook {
    static constexpr std::chrono::seconds kReleaseWait{3};

    bool take(const QString& id) {
        std::unique_lock guard(lock);
        if (!released.wait_for(guard, kReleaseWait, [&] { return !held.contains(id); })) {
            return false;
        }
        held.insert(id);
        return true;
    }
    void give(const QString& id) {
        std::lock_guard guard(lock);
        held.erase(id);
        released.notify_all();
    }

    std::mutex lock;
    std::condition_variable released;
    std::set<QString> held;
};

namespace {

// Runs `tick` every `period` on a thread of its own between start and stop.
class Ticker {
public:
    ~Ticker() { stop(); }

    void start(std::chrono::microseconds period, std::function<void(int index)> tick) {
        stop();
        _stopping = false;
        _thread = std::thread([this, period, tick = std::move(tick)] {
            auto next = std::chrono::steady_clock::now();
            for (int index = 0;; ++index) {
                tick(index);
                next += period;
                std::unique_lock guard(_lock);
                if (_wake.wait_until(guard, next, [this] { return _stopping; })) {
                    return;
                }
            }
        });
    }
    void stop() {
        {
            std::lock_guard guard(_lock);
            _stopping = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) {
            _thread.join();
        }
    }
    bool running() const { return _thread.joinable(); }

private:
    std::mutex _lock;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

class SyntheticCameraStream final : public CameraStream {
public:
    SyntheticCameraStream(QString id, std::shared_ptr<SyntheticCameraBackend::DeviceBook> book,
                          bool runtimeError)
        : _id(std::move(id)), _book(std::move(book)), _runtimeError(runtimeError) {}
    ~SyntheticCameraStream() override {
        stop();
        _book->give(_id);
    }

    QSize frameSize() const override { return SyntheticCameraBackend::kFrameSize; }
    void start(Callbacks callbacks) override {
        const bool runtimeError = _runtimeError;
        _ticker.start(std::chrono::microseconds(1000000 / SyntheticCameraBackend::kFramesPerSecond),
                      [callbacks = std::move(callbacks), runtimeError](int index) {
                          callbacks.frame(SyntheticCameraBackend::drawFrame(index));
                          if (runtimeError && index == 0 && callbacks.runtimeError) {
                              callbacks.runtimeError(QStringLiteral("Test camera stopped"));
                          }
                      });
    }
    void stop() override { _ticker.stop(); }
    bool running() const override { return _ticker.running(); }

private:
    QString _id;
    std::shared_ptr<SyntheticCameraBackend::DeviceBook> _book;
    bool _runtimeError;
    Ticker _ticker;
};

class ToneMicrophone final : public MicrophoneStream {
public:
    static constexpr int kChunkFrames = SyntheticCameraBackend::kSampleRate / 50;

    ~ToneMicrophone() override { stop(); }

    int sampleRate() const override { return SyntheticCameraBackend::kSampleRate; }
    int channels() const override { return 1; }
    void start(std::function<void(QByteArray)> sound) override {
        _ticker.start(std::chrono::milliseconds(20), [sound = std::move(sound)](int index) {
            QByteArray samples(kChunkFrames * 2, Qt::Uninitialized);
            auto* out = reinterpret_cast<qint16*>(samples.data());
            for (int i = 0; i < kChunkFrames; ++i) {
                const double t = double(std::int64_t(index) * kChunkFrames + i) /
                                 SyntheticCameraBackend::kSampleRate;
                out[i] = qint16(std::lround(
                    0.3 * 32767 *
                    std::sin(2 * std::numbers::pi * SyntheticCameraBackend::kToneHz * t)));
            }
            sound(samples);
        });
    }
    void stop() override { _ticker.stop(); }

private:
    Ticker _ticker;
};

} // namespace

SyntheticCameraBackend::SyntheticCameraBackend() : _book(std::make_shared<DeviceBook>()) {}

SyntheticCameraBackend::~SyntheticCameraBackend() = default;

void SyntheticCameraBackend::setSwitches(Switches switches) {
    std::lock_guard guard(_lock);
    _switches = switches;
}

SyntheticCameraBackend::Switches SyntheticCameraBackend::switches() const {
    std::lock_guard guard(_lock);
    return _switches;
}

std::vector<CameraDevice> SyntheticCameraBackend::devices() {
    std::vector<CameraDevice> found;
    if (!switches().missingFrontCamera) {
        found.push_back({kFrontId, QStringLiteral("Test camera (front)"), false});
    }
    found.push_back({kBackId, QStringLiteral("Test camera (back)"), true});
    return found;
}

std::unique_ptr<CameraStream> SyntheticCameraBackend::openCamera(const QString& id,
                                                                 CameraError* error) {
    const Switches now = switches();
    if ((id == kFrontId && now.missingFrontCamera) || (id != kFrontId && id != kBackId)) {
        *error = {-1, QStringLiteral("Camera %1 not found").arg(id)};
        return nullptr;
    }
    if (now.failingOpen) {
        *error = {-1, QStringLiteral("Cannot add input")};
        return nullptr;
    }
    if (!_book->take(id)) {
        *error = {-1, QStringLiteral("Camera %1 is held by another program").arg(id)};
        return nullptr;
    }
    return std::make_unique<SyntheticCameraStream>(id, _book, now.runtimeError);
}

std::unique_ptr<MicrophoneStream> SyntheticCameraBackend::openMicrophone() {
    if (!switches().microphone) {
        return nullptr;
    }
    return std::make_unique<ToneMicrophone>();
}

QImage SyntheticCameraBackend::drawFrame(int index, QSize size) {
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(QColor(40, 44, 52));
    QPainter painter(&frame);
    const int w = size.width();
    const int h = size.height();
    // Colour bars across the top third.
    static const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                  Qt::magenta, Qt::red,    Qt::blue};
    const int barWidth = w / int(std::size(bars));
    for (int i = 0; i < int(std::size(bars)); ++i) {
        painter.fillRect(i * barWidth, 0, barWidth, h / 3, bars[i]);
    }
    // The card goes to and fro across the middle, one lap every four seconds.
    const int cardWidth = w / 5;
    const int travel = w - cardWidth - w / 10;
    const int lap = 2 * kFramesPerSecond * 2;
    const int step = index % lap;
    const int offset = (step < lap / 2 ? step : lap - step) * travel / (lap / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(245, 245, 240));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(w / 20 + offset, h * 0.42, cardWidth, h * 0.3), 16, 16);
    // The mark on the left edge: a red band with an arrow pointing into the picture.
    painter.fillRect(0, 0, w / 40, h, QColor(220, 30, 30));
    const QPointF arrow[] = {
        {w / 40.0, h * 0.45}, {w / 40.0 + w / 20.0, h * 0.5}, {w / 40.0, h * 0.55}};
    painter.setBrush(QColor(220, 30, 30));
    painter.drawPolygon(arrow, 3);
    // The figure on its chequered band; the squares are 20 pixels in a 1280 wide picture.
    const QRectF backdrop = figureBackdrop(size);
    const double square = w / 64.0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(backdrop, QColor(70, 74, 84));
    for (double y = backdrop.top(); y < backdrop.bottom(); y += square) {
        const int row = int(std::lround((y - backdrop.top()) / square));
        for (double x = backdrop.left() + (row % 2) * square; x < backdrop.right();
             x += 2 * square) {
            painter.fillRect(QRectF(x, y, square, square).intersected(backdrop),
                             QColor(150, 154, 164));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath person = figure(size);
    painter.fillPath(person, QColor::fromRgb(kTorsoColour));
    const double headRadius = h * 0.05;
    painter.setBrush(QColor::fromRgb(kHeadColour));
    painter.drawEllipse(QPointF(w / 2.0, backdrop.top() + h * 0.015 + headRadius), headRadius,
                        headRadius);
    // The frame index as a colour, bottom right.
    painter.fillRect(w - 64, h - 64, 64, 64, QColor(index & 0xff, (index >> 8) & 0xff, 128));
    return frame;
}

QRectF SyntheticCameraBackend::figureBackdrop(QSizeF size) {
    // Clear of the card's path above, the mark on the left and the index on the right.
    const double w = size.width();
    const double h = size.height();
    return QRectF(w / 40 + w / 20, h * 0.74, w - 64 - 16 - (w / 40 + w / 20), h * 0.26);
}

QPainterPath SyntheticCameraBackend::figure(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    const double top = figureBackdrop(size).top();
    const double headRadius = h * 0.05;
    QPainterPath person;
    person.addEllipse(QPointF(w / 2.0, top + h * 0.015 + headRadius), headRadius, headRadius);
    const double shoulders = top + h * 0.015 + 2 * headRadius + h * 0.01;
    person.addRoundedRect(QRectF(w * 0.42, shoulders, w * 0.16, h - shoulders + h * 0.05), h * 0.04,
                          h * 0.04);
    return person.simplified();
}

} // namespace orvane::camera
