/*
 * Drives one native player by handle and mirrors its state in a value that listeners watch.
 * initialize() asks the backend for a player, subscribes to its events, then fetches the metadata;
 * the playback calls need the handle stored on the way and update the value once the host has
 * answered. The controller may be closed or destroyed during such a wait, so the code after it
 * looks at a weak reference, then at _disposed, before touching members.
 */
#include "vexo/src/video/x_video_player.h"

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/video/x_video_player_view.h"

#include <QUrl>

#include <algorithm>

namespace vexo {
namespace {

XVideoPlayerException videoDisposedException(const QString& method) {
    return XVideoPlayerException(QStringLiteral("disposed"),
                                 method + QStringLiteral(" called on a disposed controller"));
}

} // namespace

double XVideoPlayerValue::aspectRatio() const {
    return size.width() > 0 && size.height() > 0 ? size.width() / size.height() : 1.0;
}

XVideoPlayerException::XVideoPlayerException(QString code, std::optional<QString> message)
    : std::runtime_error((message
                              ? QStringLiteral("XVideoPlayerException(%1: %2)").arg(code, *message)
                              : QStringLiteral("XVideoPlayerException(%1)").arg(code))
                             .toStdString())
    , _code(std::move(code))
    , _message(std::move(message)) {}

QString XVideoPlayerException::text() const {
    return QString::fromStdString(what());
}

std::unique_ptr<XVideoPlayerController> XVideoPlayerController::file(const QString& path,
                                                                     XVideoPlayerBackend* backend) {
    // The path is escaped as a URI; the host reads it back as the same path.
    return std::unique_ptr<XVideoPlayerController>(
        new XVideoPlayerController(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                   backend ? *backend : XVideoPlayerBackend::instance()));
}

XVideoPlayerController::XVideoPlayerController(QString uri, XVideoPlayerBackend& backend)
    : _uri(std::move(uri)), _backend(&backend) {}

XVideoPlayerController::~XVideoPlayerController() {
    if (!_disposed) {
        // Gone without being disposed: the native player still goes.
        _disposed = true;
        _events.cancel();
        if (const auto handle = std::exchange(_handle, std::nullopt)) {
            // The lambda takes parameters instead of captures: a coroutine copies parameters into
            // its own frame, while captures would stay in the lambda object, which is gone after
            // this statement.
            detach([](XVideoPlayerBackend* backend, std::int64_t handle) -> QCoro::Task<void> {
                try {
                    co_await backend->disposeInstance(handle);
                } catch (const XVideoPlayerException&) {
                }
            }(_backend, *handle));
        }
    }
    Emitter::dispose();
}

// Listeners run after the new value is in place and can read it through value(). Setting an equal
// value notifies again, as nothing is compared.
void XVideoPlayerController::setValue(XVideoPlayerValue value) {
    _value = std::move(value);
    if (!disposed()) {
        notifyListeners();
    }
}

void XVideoPlayerController::throwIfDisposed(const QString& method) const {
    if (_disposed) {
        throw videoDisposedException(method);
    }
}

// Disposal is tested first: close() empties the handle too, so the other order would report a
// closed controller as not initialised.
void XVideoPlayerController::requireHandle(const QString& method) const {
    throwIfDisposed(method);
    if (!_handle) {
        throw XVideoPlayerException(QStringLiteral("not_initialized"));
    }
}

QCoro::Task<void> XVideoPlayerController::initialize() {
    throwIfDisposed(QStringLiteral("initialize"));
    if (!_initialisation) {
        // Stored before the work starts, so a second call joins the same promise and no second
        // player is created.
        _initialisation = Promise<void>();
        detach(initInternal(*_initialisation));
    }
    // A local copy, as the controller and its _initialisation may be gone before the outcome
    // arrives.
    const Promise<void> done = *_initialisation;
    co_await done.result();
}

QCoro::Task<void> XVideoPlayerController::initInternal(Promise<void> done) {
    // Both locals are taken before the first wait: afterwards `this` may be gone, yet the backend
    // is still needed to release a player that came too late.
    const auto self = weak(this);
    XVideoPlayerBackend* backend = _backend;
    std::exception_ptr failure;
    try {
        const XVideoPlayerCreated created = co_await backend->create(_uri);
        // `self` is tested first, since _disposed cannot be read once the controller is gone.
        // Whoever closed it found no handle yet, so releasing the player falls to this branch.
        if (!self || _disposed) {
            // Disposed while the player was being made: it goes at once.
            try {
                co_await backend->disposeInstance(created.handle);
            } catch (const XVideoPlayerException&) {
            }
            throw videoDisposedException(QStringLiteral("initialize"));
        }
        // From here on close() and the destructor release the player, and the playback calls pass
        // requireHandle(), although isInitialized is not yet set.
        _handle = created.handle;
        _textureId = created.textureId;
        _events = backend->events(
            created.handle, guard(this, [this](const XVideoPlayerEvent& event) { onEvent(event); }),
            guard(this, [this](const QString& text) {
                XVideoPlayerValue next = _value;
                next.errorDescription = text;
                setValue(std::move(next));
            }));
        requireHandle(QStringLiteral("initialize"));
        const XVideoPlayerMetadata metadata = co_await backend->initialize(*_handle);
        if (!self || _disposed) {
            throw videoDisposedException(QStringLiteral("initialize"));
        }
        XVideoPlayerValue next = _value;
        next.isInitialized = true;
        next.size = metadata.size;
        next.duration = metadata.duration;
        next.rotationQuarterTurns = metadata.rotationQuarterTurns;
        setValue(std::move(next));
        done.complete();
        co_return;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block, and close() below
        // has to be awaited.
        failure = std::current_exception();
    }
    // A failed start closes the controller before the waiting callers get the failure; a later
    // initialize() then throws "disposed", not the first error.
    if (self) {
        try {
            co_await close();
        } catch (...) {
        }
    }
    done.fail(failure);
}

// The value changes only after the host's answer, so a failed call leaves it as it was. It is also
// copied after the wait, since an earlier copy would undo what events changed meanwhile. The
// setters below follow the same order.
QCoro::Task<void> XVideoPlayerController::play() {
    requireHandle(QStringLiteral("play"));
    const auto self = weak(this);
    co_await _backend->play(*_handle);
    if (!self || _disposed) {
        throw videoDisposedException(QStringLiteral("play"));
    }
    XVideoPlayerValue next = _value;
    next.isPlaying = true;
    setValue(std::move(next));
}

QCoro::Task<void> XVideoPlayerController::pause() {
    requireHandle(QStringLiteral("pause"));
    const auto self = weak(this);
    co_await _backend->pause(*_handle);
    if (!self || _disposed) {
        throw videoDisposedException(QStringLiteral("pause"));
    }
    XVideoPlayerValue next = _value;
    next.isPlaying = false;
    setValue(std::move(next));
}

QCoro::Task<void> XVideoPlayerController::seekTo(Millis position) {
    requireHandle(QStringLiteral("seekTo"));
    // With a duration of 10 s, −500 ms becomes 0 and 12 s becomes 10 s. With a duration of 0, 12 s
    // passes unchanged.
    Millis target = std::max(position, Millis(0));
    // An unknown duration does not limit seeking.
    if (_value.duration > Millis(0) && target > _value.duration) {
        target = _value.duration;
    }
    const auto self = weak(this);
    co_await _backend->seekTo(*_handle, target);
    if (!self || _disposed) {
        throw videoDisposedException(QStringLiteral("seekTo"));
    }
    XVideoPlayerValue next = _value;
    next.position = target;
    setValue(std::move(next));
}

QCoro::Task<void> XVideoPlayerController::setVolume(double volume) {
    requireHandle(QStringLiteral("setVolume"));
    const double clamped = std::clamp(volume, 0.0, 1.0);
    const auto self = weak(this);
    co_await _backend->setVolume(*_handle, clamped);
    if (!self || _disposed) {
        throw videoDisposedException(QStringLiteral("setVolume"));
    }
    XVideoPlayerValue next = _value;
    next.volume = clamped;
    setValue(std::move(next));
}

QCoro::Task<void> XVideoPlayerController::setLooping(bool looping) {
    requireHandle(QStringLiteral("setLooping"));
    const auto self = weak(this);
    co_await _backend->setLooping(*_handle, looping);
    if (!self || _disposed) {
        throw videoDisposedException(QStringLiteral("setLooping"));
    }
    XVideoPlayerValue next = _value;
    next.isLooping = looping;
    setValue(std::move(next));
}

QCoro::Task<void> XVideoPlayerController::setPlaybackSpeed(double speed) {
    requireHandle(QStringLiteral("setPlaybackSpeed"));
    const double clamped = std::clamp(speed, 0.25, 4.0);
    const auto self = weak(this);
    co_await _backend->setPlaybackSpeed(*_handle, clamped);
    if (!self || _disposed) {
        throw videoDisposedException(QStringLiteral("setPlaybackSpeed"));
    }
    XVideoPlayerValue next = _value;
    next.playbackSpeed = clamped;
    setValue(std::move(next));
}

QCoro::Task<void> XVideoPlayerController::close() {
    if (_disposed) {
        co_return;
    }
    // Set before any wait: a second close() returns at once, without waiting for the first, and
    // playback calls still in progress end with "disposed".
    _disposed = true;
    const auto handle = std::exchange(_handle, std::nullopt);
    _events.cancel();
    const auto self = weak(this);
    if (handle) {
        try {
            co_await _backend->disposeInstance(*handle);
        } catch (const XVideoPlayerException&) {
        }
    }
    // The qualified name matters: plain dispose() would only start close() again, which returns at
    // once and leaves the listeners in place. If the controller is gone, its destructor has
    // already made this call.
    if (self) {
        Emitter::dispose();
    }
}

void XVideoPlayerController::dispose() {
    detach(close());
}

// Merges the event into a copy of the value: a state event with only a position of 1500 ms leaves
// the flags and ranges as they were, while a buffered list replaces the old one whole. An error
// changes only errorDescription, and no later event clears it.
void XVideoPlayerController::onEvent(const XVideoPlayerEvent& event) {
    XVideoPlayerValue next = _value;
    if (const auto* state = std::get_if<XVideoPlayerStateChanged>(&event)) {
        next.isPlaying = state->isPlaying.value_or(next.isPlaying);
        next.isBuffering = state->isBuffering.value_or(next.isBuffering);
        next.position = state->position.value_or(next.position);
        if (state->buffered) {
            next.buffered = *state->buffered;
        }
    } else if (const auto* size = std::get_if<XVideoPlayerSizeChanged>(&event)) {
        next.size = size->size;
    } else if (std::holds_alternative<XVideoPlayerCompleted>(event)) {
        if (!next.isLooping) {
            next.isPlaying = false;
        }
    } else if (const auto* error = std::get_if<XVideoPlayerError>(&event)) {
        next.errorDescription = error->description.value_or(error->code);
    }
    setValue(std::move(next));
}

XVideoPlayerView* XVideoPlayerController::buildPlayer(QWidget* parent) {
    return new XVideoPlayerView(*this, parent);
}

} // namespace vexo
