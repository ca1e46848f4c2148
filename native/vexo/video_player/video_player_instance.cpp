/*
 * Turns one backend's state changes into channel events and method answers, and moves its due
 * frames onto a texture. Reports cross to the main queue as weak closures, so a late one finds the
 * instance gone or disposed and does nothing. An initialize call waits until both the item's
 * status and its rotation are known, and whichever comes last releases it. From then on one timer
 * pulls frames while they are wanted and another sends the position and buffered ranges. Dispose
 * ends all of this and answers whoever still waits.
 */
#include "native/vexo/video_player/video_player_instance.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

const QString kPlayerEventKey = QStringLiteral("event");
const QString kPlayerStateChanged = QStringLiteral("stateChanged");
const QString kPlayerPositionMs = QStringLiteral("positionMs");

// The pump's period: about 60 ticks a second. The position tick: 10 a second.
constexpr std::chrono::milliseconds kPumpInterval{16};
constexpr std::chrono::milliseconds kPositionInterval{100};

// Drops the fraction, so 1.9996 s gives 1999 ms. NaN, infinite and negative times all become 0,
// which makes an unknown duration read as 0 ms.
std::int64_t playerTruncatedMs(double seconds) {
    const double ms = seconds * 1000.0;
    // Just under the largest 64-bit integer: converting a double beyond that range is undefined,
    // so larger values are capped here first.
    constexpr double limit = 9.2e18;
    if (!std::isfinite(ms) || ms <= 0) {
        return 0;
    }
    return ms >= limit ? std::int64_t(limit) : static_cast<std::int64_t>(ms);
}

vexo::Value playerSizeValue(const QSizeF& size) {
    return vexo::ValueMap{{QStringLiteral("width"), vexo::Value(size.width())},
                          {QStringLiteral("height"), vexo::Value(size.height())}};
}

// Until a view says how big it draws the frames, they are made no larger than the largest
// screen's longest side: no view shows more.
QSize largestScreenBound() {
    // The screen list needs a GUI application. Without one the empty size is returned, which the
    // backend takes as the stored size.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {};
    }
    int side = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt gives the size in device-independent pixels, so the ratio turns it into device
        // pixels: 1440x900 at ratio 2 is 2880x1800, and the bound becomes a 2880 square. A square
        // leaves room for portrait frames too.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        side = std::max({side, pixels.width(), pixels.height()});
    }
    return side > 0 ? QSize(side, side) : QSize();
}

} // namespace

std::shared_ptr<VexoVideoPlayerInstance>
VexoVideoPlayerInstance::create(std::int64_t handle,
                                const std::weak_ptr<vexo::TextureRegistry>& registry,
                                std::unique_ptr<PlayerBackend> backend) {
    // The constructor is private, so make_shared cannot reach it. The shared pointer must exist
    // before onMain is used below, because weak_from_this gives an empty pointer until then; that
    // is why the listener is set here and not in the constructor.
    std::shared_ptr<VexoVideoPlayerInstance> instance(
        new VexoVideoPlayerInstance(handle, std::move(backend)));
    instance->_sink = vexo::FrameMailbox::create(registry);
    instance->_shownSize = largestScreenBound();
    if (instance->_backend) {
        instance->_backend->setShownSize(instance->_shownSize);
    }
    // The pump stops while paused, so the view's size cannot wait for its next tick.
    instance->_sink->setShownSizeListener(
        instance->onMain(&VexoVideoPlayerInstance::shownSizeChanged));
    return instance;
}

VexoVideoPlayerInstance::~VexoVideoPlayerInstance() {
    dispose();
}

int VexoVideoPlayerInstance::quarterTurns(double degrees) {
    if (!std::isfinite(degrees)) {
        return 0;
    }
    // std::round rounds halves away from zero.
    const double whole = std::fmod(std::round(degrees), 360.0);
    // fmod keeps the sign, so a negative turn is moved into 0 to 359 first: -90 becomes 270 and
    // gives 3 quarters. 89.6 rounds to 90 and gives 1, while 359.6 rounds to 360, wraps to 0 and
    // gives 0.
    const int positive = static_cast<int>(whole < 0 ? whole + 360.0 : whole);
    return (positive / 90) % 4;
}

// Wraps a member function as a closure callable from any thread. It holds only a weak pointer, so
// a pending report does not keep the instance alive, and the disposed check is made when the
// posted work runs, not when it is queued.
std::function<void()> VexoVideoPlayerInstance::onMain(void (VexoVideoPlayerInstance::*change)()) {
    // Reports come from the backend's threads: they never act in place, and find the instance
    // gone or disposed as often as not.
    return [weak = weak_from_this(), change] {
        postToMain([weak, change] {
            auto self = weak.lock();
            if (self && !self->_disposed) {
                ((*self).*change)();
            }
        });
    };
}

void VexoVideoPlayerInstance::load(const QString& path) {
    if (_hasItem || _disposed) {
        return;
    }
    // Set before the backend starts: statusChanged and the buffering handlers ignore reports while
    // there is no item.
    _hasItem = true;
    _backend->load(path, PlayerBackend::Observer{
                             onMain(&VexoVideoPlayerInstance::statusChanged),
                             onMain(&VexoVideoPlayerInstance::bufferingChanged),
                             onMain(&VexoVideoPlayerInstance::likelyToKeepUpChanged),
                             onMain(&VexoVideoPlayerInstance::rateChanged),
                             onMain(&VexoVideoPlayerInstance::playbackEnded),
                         });
    // The status as it is now counts as a change too.
    onMain (&VexoVideoPlayerInstance::statusChanged)();
    // An unreadable rotation is stored as 0 turns and not left unset, since onReady holds back
    // every waiting initialize until a value is there.
    _backend->loadRotation([weak = weak_from_this()](std::optional<double> degrees) {
        if (auto self = weak.lock()) {
            self->_rotationQuarterTurns = degrees ? quarterTurns(*degrees) : 0;
            self->onReady();
        }
    });
}

void VexoVideoPlayerInstance::initialize(vexo::MethodResult result) {
    auto waiting = std::make_shared<vexo::MethodResult>(std::move(result));
    if (!_hasItem || _disposed) {
        answerLater(waiting, Failure{QStringLiteral("decode_failed"), QStringLiteral("no item")});
        return;
    }
    _waiting.push_back(std::move(waiting));
    if (_backend->status() == PlayerBackend::Status::Failed) {
        // The failure was reported once, before this call: no later change would answer it.
        answerWaiting(Failure{QStringLiteral("decode_failed"),
                              _backend->error().value_or(QStringLiteral("AVPlayerItem failed"))});
        return;
    }
    // Answers now if the item is already ready and its rotation known. Otherwise the result stays
    // in the list until statusChanged, the rotation callback or dispose gets to it.
    onReady();
}

void VexoVideoPlayerInstance::statusChanged() {
    if (!_hasItem) {
        return;
    }
    switch (_backend->status()) {
    case PlayerBackend::Status::Failed:
        // A failure goes to the waiting initialize calls if there are any, and becomes an error
        // event only when nobody waits and the backend gave a reason.
        if (!_waiting.empty()) {
            answerWaiting(
                Failure{QStringLiteral("decode_failed"),
                        _backend->error().value_or(QStringLiteral("AVPlayerItem failed"))});
        } else if (const auto error = _backend->error()) {
            sendEvent(vexo::ValueMap{{kPlayerEventKey, vexo::Value("error")},
                                     {QStringLiteral("code"), vexo::Value("playback_failed")},
                                     {QStringLiteral("description"), vexo::Value(*error)}});
        }
        break;
    case PlayerBackend::Status::ReadyToPlay:
        onReady();
        break;
    case PlayerBackend::Status::Unknown:
        break;
    }
}

void VexoVideoPlayerInstance::bufferingChanged() {
    if (_hasItem) {
        reportBuffering(_backend->bufferEmpty());
    }
}

// Can only end a buffering state. Starting one is left to bufferingChanged, which follows the
// empty buffer both ways.
void VexoVideoPlayerInstance::likelyToKeepUpChanged() {
    if (_hasItem && _backend->likelyToKeepUp()) {
        reportBuffering(false);
    }
}

void VexoVideoPlayerInstance::reportBuffering(bool buffering) {
    // Both buffering reports end up here, so repeats are dropped. The last value starts as false,
    // so a first report of "not buffering" sends nothing.
    if (buffering == _lastReportedIsBuffering) {
        return;
    }
    _lastReportedIsBuffering = buffering;
    sendEvent(vexo::ValueMap{{kPlayerEventKey, vexo::Value(kPlayerStateChanged)},
                             {QStringLiteral("isBuffering"), vexo::Value(buffering)},
                             {kPlayerPositionMs, vexo::Value(currentPositionMs())}});
}

void VexoVideoPlayerInstance::rateChanged() {
    // Done before the early return below. A change from 1.0 to 2.0 sends no event, as the player
    // was already playing, but the pump is still checked.
    updatePump();
    const bool playing = _backend->rate() != 0;
    if (playing == _lastReportedIsPlaying) {
        return;
    }
    _lastReportedIsPlaying = playing;
    sendEvent(vexo::ValueMap{{kPlayerEventKey, vexo::Value(kPlayerStateChanged)},
                             {QStringLiteral("isPlaying"), vexo::Value(playing)},
                             {kPlayerPositionMs, vexo::Value(currentPositionMs())}});
}

void VexoVideoPlayerInstance::playbackEnded() {
    if (_loopingEnabled) {
        _backend->seekToStart([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && !self->_disposed) {
                // The speed is read once the seek is done, so one set in the meantime is the one
                // used.
                self->_backend->play(self->_speed);
            }
        });
        return;
    }
    if (_notifiedCompleted) {
        return;
    }
    _notifiedCompleted = true;
    sendEvent(vexo::ValueMap{{kPlayerEventKey, vexo::Value("completed")}});
}

void VexoVideoPlayerInstance::onReady() {
    // Called from initialize, statusChanged and the rotation callback, in whatever order they
    // come; only the call that finds every condition met goes on. With no call waiting, a repeated
    // ready report does nothing.
    if (_waiting.empty() || !_hasItem || _disposed ||
        _backend->status() != PlayerBackend::Status::ReadyToPlay || !_rotationQuarterTurns) {
        return;
    }
    Ready ready{_backend->presentationSize(), playerTruncatedMs(_backend->durationSeconds()),
                *_rotationQuarterTurns};
    const auto weak = weak_from_this();
    _ready = true;
    // Keeps the pump running although the player is not playing yet, so that the first frame
    // reaches the texture.
    _frameWanted = true;
    _pumpTimer.reset();
    updatePump();
    // Unlike the pump, this timer does not depend on the rate: it goes on ticking while paused,
    // until dispose clears it.
    _positionTimer = MediaTime::current().every(kPositionInterval, [weak] {
        if (auto self = weak.lock()) {
            self->sendState();
        }
    });
    sendEvent(vexo::ValueMap{{kPlayerEventKey, vexo::Value("sizeChanged")},
                             {QStringLiteral("size"), playerSizeValue(ready.size)}});
    answerWaiting(ready);
}

void VexoVideoPlayerInstance::answerWaiting(const Answer& answer) {
    // The list is emptied before the first answer is queued, so each result is answered once.
    for (auto& waiting : std::exchange(_waiting, {})) {
        answerLater(std::move(waiting), answer);
    }
}

// Static, and the closure owns the result and the answer: the reply still goes out when the
// instance is destroyed first, as when dispose runs from the destructor.
void VexoVideoPlayerInstance::answerLater(std::shared_ptr<vexo::MethodResult> result,
                                          Answer answer) {
    postToMain([result = std::move(result), answer = std::move(answer)] {
        if (const auto* ready = std::get_if<Ready>(&answer)) {
            result->success(vexo::ValueMap{
                {QStringLiteral("size"), playerSizeValue(ready->size)},
                {QStringLiteral("durationMs"), vexo::Value(ready->durationMs)},
                {QStringLiteral("rotationQuarterTurns"), vexo::Value(ready->rotationQuarterTurns)},
            });
        } else {
            const auto& failure = std::get<Failure>(answer);
            result->error(failure.code, failure.message);
        }
    });
}

void VexoVideoPlayerInstance::shownSizeChanged() {
    if (!_backend) {
        return;
    }
    const QSize shown = _sink->shownSize();
    if (shown.isEmpty() || shown == _shownSize) {
        return;
    }
    // With a stored width of 1920, going from 640 to 1280 is sharper, because 640 had cut the
    // frame. Going from 2000 to 3000 is not, as the frame already had its full width.
    const QSizeF stored = _backend->presentationSize();
    // Sharper than the frame on the texture: the old size had cut a side the new one keeps.
    const bool sharper =
        (shown.width() > _shownSize.width() && _shownSize.width() < stored.width()) ||
        (shown.height() > _shownSize.height() && _shownSize.height() < stored.height());
    // Replaced only after the comparison above, which needs the old bound.
    _shownSize = shown;
    _backend->setShownSize(shown);
    // A paused player would keep showing its frame at the old size until it moves: the same
    // frame is made again at the new one, and the pump runs until it is on the texture.
    if (sharper && _ready && _backend->rate() == 0 && !_notifiedCompleted &&
        _backend->status() == PlayerBackend::Status::ReadyToPlay) {
        _backend->seekExact(currentPositionMs());
        _frameWanted = true;
        updatePump();
    }
}

void VexoVideoPlayerInstance::pumpFrame() {
    if (_disposed) {
        return;
    }
    QImage frame = _backend->takeDueFrame();
    if (!frame.isNull()) {
        _sink->push(std::move(frame));
        // The first frame after a request settles it. If the player is paused, updatePump then
        // stops the timer; if it is playing, the rate keeps the timer going.
        if (std::exchange(_frameWanted, false)) {
            updatePump();
        }
    }
}

void VexoVideoPlayerInstance::updatePump() {
    // The order matters: dispose releases the backend, so the disposed flag must be tested before
    // the rate is read.
    const bool wanted = !_disposed && _ready && (_frameWanted || _backend->rate() != 0);
    if (!wanted) {
        _pumpTimer.reset();
    } else if (!_pumpTimer) {
        _pumpTimer = MediaTime::current().every(kPumpInterval, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->pumpFrame();
            }
        });
    }
}

void VexoVideoPlayerInstance::play() {
    if (!_disposed) {
        _backend->play(_speed);
        updatePump();
    }
}

void VexoVideoPlayerInstance::pause() {
    if (!_disposed) {
        _backend->pause();
        updatePump();
    }
}

void VexoVideoPlayerInstance::seekTo(std::int64_t positionMs) {
    if (_disposed) {
        return;
    }
    // Negative positions become 0. There is no upper limit here.
    const std::int64_t target = positionMs > 0 ? positionMs : 0;
    _backend->seekExact(target);
    _frameWanted = true;
    updatePump();
    // Sends the requested position and not the backend's own, so the event does not depend on how
    // far the seek has got.
    sendState(target);
}

void VexoVideoPlayerInstance::setVolume(double volume) {
    if (!_disposed) {
        _backend->setVolume(volume);
    }
}

void VexoVideoPlayerInstance::setPlaybackSpeed(double speed) {
    if (_disposed) {
        return;
    }
    _speed = speed;
    // While paused the speed is only remembered, and the next play starts at it.
    if (_backend->rate() != 0) {
        _backend->setRate(speed);
    }
}

void VexoVideoPlayerInstance::dispose() {
    if (_disposed) {
        return;
    }
    // Set first, so that a second call, such as the destructor's after an explicit dispose,
    // returns at once.
    _disposed = true;
    _pumpTimer.reset();
    _positionTimer.reset();
    // Stops the backend's threads; its queued reports find the instance disposed.
    _backend.reset();
    _hasItem = false;
    _sink->dispose();
    _onEvent = nullptr;
    answerWaiting(
        Failure{QStringLiteral("disposed"), QStringLiteral("player disposed before it was ready")});
}

void VexoVideoPlayerInstance::sendState(std::optional<std::int64_t> positionMs) {
    sendEvent(
        vexo::ValueMap{{kPlayerEventKey, vexo::Value(kPlayerStateChanged)},
                       {kPlayerPositionMs, vexo::Value(positionMs.value_or(currentPositionMs()))},
                       {QStringLiteral("buffered"), vexo::Value(bufferedRanges())}});
}

void VexoVideoPlayerInstance::sendEvent(vexo::ValueMap event) {
    // Without a handler the event is dropped, not kept for later.
    if (!_onEvent) {
        return;
    }
    event.insert(QStringLiteral("handle"), vexo::Value(_handle));
    _onEvent(std::move(event));
}

std::int64_t VexoVideoPlayerInstance::currentPositionMs() const {
    return _backend ? playerTruncatedMs(_backend->currentSeconds()) : 0;
}

vexo::ValueList VexoVideoPlayerInstance::bufferedRanges() const {
    vexo::ValueList ranges;
    if (!_hasItem || !_backend) {
        return ranges;
    }
    // The end is truncated from the summed seconds, not added up from truncated parts: a start and
    // a length of 1.0006 s each give 1000 and 2001, not 2000.
    for (const auto& range : _backend->loadedRanges()) {
        ranges.emplace_back(vexo::ValueMap{
            {QStringLiteral("startMs"), vexo::Value(playerTruncatedMs(range.startSeconds))},
            {QStringLiteral("endMs"),
             vexo::Value(playerTruncatedMs(range.startSeconds + range.durationSeconds))},
        });
    }
    return ranges;
}

} // namespace orvane
