/*
 * Stands in for cameras and a microphone with drawn frames and a computed tone. Opening a camera
 * checks the switches, then takes the id in a book shared with the streams, and the stream gives
 * the id back when it is destroyed. Each stream owns a ticker whose thread calls the consumer at a
 * steady pace, so callbacks run on that thread. A stream keeps the frame size and error switch it
 * was opened with; later switches affect only later openings.
 */
#include "native/vexo/camera/synthetic_camera.h"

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

    // Waits up to three seconds for the id to be let go and returns false if it is still held
    // then.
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
        // Wakes all waiters, since they may be waiting for different ids and each checks its own.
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
    // A thread that is still joinable when destroyed would end the process, hence the stop here.
    ~Ticker() { stop(); }

    void start(std::chrono::microseconds period, std::function<void(int index)> tick) {
        // Ends an earlier run first, so the flag below is reset while no thread reads it.
        stop();
        _stopping = false;
        _thread = std::thread([this, period, tick = std::move(tick)] {
            auto next = std::chrono::steady_clock::now();
            for (int index = 0;; ++index) {
                tick(index);
                // Steps from the planned time, not from now, so the time a tick takes adds no
                // drift: with a 20 ms period, a tick of 5 ms is followed by a wait of 15 ms. After
                // a late tick the next ones follow without a pause until the plan is caught up.
                next += period;
                std::unique_lock guard(_lock);
                if (_wake.wait_until(guard, next, [this] { return _stopping; })) {
                    return;
                }
            }
        });
    }
    // No tick runs once this returns, and repeated calls do nothing more. It joins the thread, so
    // it must not be called from within a tick.
    void stop() {
        {
            std::lock_guard guard(_lock);
            // Set under the lock so that the ticking thread cannot miss it between testing the
            // flag and going to sleep.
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
                          SyntheticCameraBackend::Switches switches)
        : _id(std::move(id))
        , _book(std::move(book))
        , _runtimeError(switches.runtimeError)
        , _frameSize(switches.frameSize) {}
    ~SyntheticCameraStream() override {
        // Frames end before the id is given back, so the next holder never overlaps with this one.
        stop();
        _book->give(_id);
    }

    QSize frameSize() const override { return _frameSize; }
    void start(Callbacks callbacks) override {
        const bool runtimeError = _runtimeError;
        _ticker.start(
            std::chrono::microseconds(1000000 / SyntheticCameraBackend::kFramesPerSecond),
            [callbacks = std::move(callbacks), runtimeError, size = _frameSize](int index) {
                callbacks.frame(SyntheticCameraBackend::drawFrame(index, size));
                // The error follows the first frame and is reported once; the ticker itself goes
                // on until stop.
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
    QSize _frameSize;
    Ticker _ticker;
};

class ToneMicrophone final : public MicrophoneStream {
public:
    // 48000 / 50 = 960 samples, which is 20 ms of sound and must match the ticker's period in
    // start.
    static constexpr int kChunkFrames = SyntheticCameraBackend::kSampleRate / 50;

    ~ToneMicrophone() override { stop(); }

    int sampleRate() const override { return SyntheticCameraBackend::kSampleRate; }
    int channels() const override { return 1; }
    void start(std::function<void(QByteArray)> sound) override {
        _ticker.start(std::chrono::milliseconds(20), [sound = std::move(sound)](int index) {
            QByteArray samples(kChunkFrames * 2, Qt::Uninitialized);
            auto* out = reinterpret_cast<qint16*>(samples.data());
            for (int i = 0; i < kChunkFrames; ++i) {
                // Time runs on across chunks, so the wave has no jump between them: chunk 1 starts
                // at sample 960, or 0.02 s. The 64-bit product matters because a 32-bit one would
                // overflow after some twelve hours.
                const double t = double(std::int64_t(index) * kChunkFrames + i) /
                                 SyntheticCameraBackend::kSampleRate;
                // The peak is 0.3 * 32767, about 9830, well inside 16 bits.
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

// The book is shared with the streams, so one that outlives the backend can still give its id
// back.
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
        found.push_back({kFrontId, QStringLiteral("Test camera (front)"), CameraPosition::front});
    }
    found.push_back({kBackId, QStringLiteral("Test camera (back)"), CameraPosition::back});
    return found;
}

std::unique_ptr<CameraStream> SyntheticCameraBackend::openCamera(const QString& id,
                                                                 CameraError* error) {
    // One copy of the switches serves the whole call, so a change made meanwhile cannot mix two
    // settings.
    const Switches now = switches();
    if ((id == kFrontId && now.missingFrontCamera) || (id != kFrontId && id != kBackId)) {
        *error = {-1, QStringLiteral("Camera %1 not found").arg(id)};
        return nullptr;
    }
    if (now.failingOpen) {
        *error = {-1, QStringLiteral("Cannot add input")};
        return nullptr;
    }
    // Taken last, so an opening refused by the checks above leaves nothing held.
    if (!_book->take(id)) {
        *error = {-1, QStringLiteral("Camera %1 is held by another program").arg(id)};
        return nullptr;
    }
    return std::make_unique<SyntheticCameraStream>(id, _book, now);
}

// Microphones are not entered in the book, so several can be open at once.
std::unique_ptr<MicrophoneStream> SyntheticCameraBackend::openMicrophone() {
    if (!switches().microphone) {
        return nullptr;
    }
    return std::make_unique<ToneMicrophone>();
}

} // namespace orvane::camera
