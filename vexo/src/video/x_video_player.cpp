#include "vexo/src/video/x_video_player.h"

#include "vexo/src/channels/answer_fields.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/video/x_video_player_view.h"

#include <QUrl>

#include <algorithm>

namespace vexo {
namespace {

const QString kVideoMethods = QStringLiteral("vexo/video");
const QString kVideoEvents = QStringLiteral("vexo/video/events");

XVideoPlayerException videoDisposedException(const QString& method) {
    return XVideoPlayerException(QStringLiteral("disposed"),
                                 method + QStringLiteral(" called on a disposed controller"));
}

Value videoHandleArguments(std::int64_t handle, ValueMap more = {}) {
    more.insert(QStringLiteral("handle"), Value(handle));
    return more;
}

QSizeF videoRequiredSize(const ValueMap& map, const char* what) {
    return requiredSize(map, QStringLiteral("size"), what);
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

XVideoPlayerBackend& XVideoPlayerBackend::instance() {
    static MethodChannelXVideoPlayerBackend backend;
    return backend;
}

MethodChannelXVideoPlayerBackend::MethodChannelXVideoPlayerBackend(BinaryMessenger* messenger)
    : _messenger(messenger)
    , _events(kVideoEvents, &MethodChannelXVideoPlayerBackend::decodeEvent,
              [](const PlatformError& error) { return XVideoPlayerException(error).text(); }) {}

MethodChannelXVideoPlayerBackend::~MethodChannelXVideoPlayerBackend() = default;

QCoro::Task<Value> MethodChannelXVideoPlayerBackend::invoke(QString method, Value arguments) const {
    BinaryMessenger* messenger = _messenger ? _messenger : defaultMessenger();
    if (!messenger) {
        throw MissingPluginException(kVideoMethods, method);
    }
    const MethodChannel channel(*messenger, kVideoMethods);
    co_return co_await translated<XVideoPlayerException>(
        channel.invoke(std::move(method), std::move(arguments)));
}

QCoro::Task<XVideoPlayerCreated> MethodChannelXVideoPlayerBackend::create(QString uri) {
    const QString method = QStringLiteral("create");

    Value arguments = ValueMap{{QStringLiteral("uri"), Value(uri)}};
    const Value answer = co_await invoke(method, std::move(arguments));
    const ValueMap& map = requiredMap(answer, "create");
    XVideoPlayerCreated created;
    created.handle = requiredInt(map, QStringLiteral("handle"), "create");
    if (const Value* texture = map.find(QStringLiteral("textureId"))) {
        created.textureId = toInt(*texture);
    }
    co_return created;
}

QCoro::Task<XVideoPlayerMetadata>
MethodChannelXVideoPlayerBackend::initialize(std::int64_t handle) {
    const QString method = QStringLiteral("initialize");

    Value arguments = videoHandleArguments(handle);
    const Value answer = co_await invoke(method, std::move(arguments));
    const ValueMap& map = requiredMap(answer, "initialize");
    XVideoPlayerMetadata metadata;
    metadata.size = videoRequiredSize(map, "initialize");
    metadata.duration = Millis(requiredInt(map, QStringLiteral("durationMs"), "initialize"));
    if (const Value* turns = map.find(QStringLiteral("rotationQuarterTurns"))) {
        metadata.rotationQuarterTurns = int(toInt(*turns).value_or(0));
    }
    co_return metadata;
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::play(std::int64_t handle) {
    const QString method = QStringLiteral("play");

    Value arguments = videoHandleArguments(handle);
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::pause(std::int64_t handle) {
    const QString method = QStringLiteral("pause");

    Value arguments = videoHandleArguments(handle);
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::disposeInstance(std::int64_t handle) {
    const QString method = QStringLiteral("dispose");

    Value arguments = videoHandleArguments(handle);
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::seekTo(std::int64_t handle, Millis position) {
    const QString method = QStringLiteral("seekTo");

    Value arguments = videoHandleArguments(
        handle, {{QStringLiteral("positionMs"), Value(std::int64_t(position.count()))}});
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::setVolume(std::int64_t handle, double volume) {
    const QString method = QStringLiteral("setVolume");

    Value arguments = videoHandleArguments(handle, {{QStringLiteral("volume"), Value(volume)}});
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::setLooping(std::int64_t handle, bool looping) {
    const QString method = QStringLiteral("setLooping");

    Value arguments = videoHandleArguments(handle, {{QStringLiteral("loop"), Value(looping)}});
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MethodChannelXVideoPlayerBackend::setPlaybackSpeed(std::int64_t handle,
                                                                     double speed) {
    const QString method = QStringLiteral("setPlaybackSpeed");

    Value arguments = videoHandleArguments(handle, {{QStringLiteral("rate"), Value(speed)}});
    co_await invoke(method, std::move(arguments));
}

EventSubscription MethodChannelXVideoPlayerBackend::events(std::int64_t handle,
                                                           EventHandler onEvent,
                                                           FailureHandler onFailure) {
    return _events.listen(_messenger ? _messenger : defaultMessenger(), handle, std::move(onEvent),
                          std::move(onFailure));
}

std::variant<std::pair<std::int64_t, XVideoPlayerEvent>, QString>
MethodChannelXVideoPlayerBackend::decodeEvent(const Value& event) {
    const ValueMap* map = toMap(event);
    const Value* handleValue = map ? map->find(QStringLiteral("handle")) : nullptr;
    const auto handle = handleValue ? toInt(*handleValue) : std::nullopt;
    if (!handle) {
        return QStringLiteral("video event without a handle: %1").arg(describe(event));
    }
    const QString name = stringArg(event, QStringLiteral("event")).value_or(QString());
    try {
        if (name == QLatin1String("stateChanged")) {
            XVideoPlayerStateChanged state;
            state.isPlaying = boolArg(event, QStringLiteral("isPlaying"));
            state.isBuffering = boolArg(event, QStringLiteral("isBuffering"));
            if (const auto position = intArg(event, QStringLiteral("positionMs"))) {
                state.position = Millis(*position);
            }
            if (const Value* buffered = map->find(QStringLiteral("buffered"))) {
                const ValueList* ranges = toList(*buffered);
                if (!ranges) {
                    throw ChannelFormatError("buffered is not a list");
                }
                std::vector<XDurationRange> decoded;
                for (const Value& range : *ranges) {
                    const ValueMap* bounds = toMap(range);
                    if (!bounds) {
                        throw ChannelFormatError("a buffered range is not a map");
                    }
                    decoded.push_back(
                        {Millis(requiredInt(*bounds, QStringLiteral("startMs"), "buffered")),
                         Millis(requiredInt(*bounds, QStringLiteral("endMs"), "buffered"))});
                }
                state.buffered = std::move(decoded);
            }
            return std::pair{*handle, XVideoPlayerEvent(state)};
        }
        if (name == QLatin1String("sizeChanged")) {
            return std::pair{*handle, XVideoPlayerEvent(XVideoPlayerSizeChanged{
                                          videoRequiredSize(*map, "sizeChanged")})};
        }
        if (name == QLatin1String("completed")) {
            return std::pair{*handle, XVideoPlayerEvent(XVideoPlayerCompleted{})};
        }
        if (name == QLatin1String("error")) {
            return std::pair{*handle, XVideoPlayerEvent(XVideoPlayerError{
                                          stringArg(event, QStringLiteral("code"))
                                              .value_or(QStringLiteral("player_runtime_error")),
                                          stringArg(event, QStringLiteral("description"))})};
        }
    } catch (const ChannelFormatError& failure) {
        return QString::fromStdString(failure.what());
    }
    return std::pair{*handle, XVideoPlayerEvent(XVideoPlayerError{QStringLiteral("unknown_event"),
                                                                  std::nullopt})};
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

void XVideoPlayerController::requireHandle(const QString& method) const {
    throwIfDisposed(method);
    if (!_handle) {
        throw XVideoPlayerException(QStringLiteral("not_initialized"));
    }
}

QCoro::Task<void> XVideoPlayerController::initialize() {
    throwIfDisposed(QStringLiteral("initialize"));
    if (!_initialisation) {
        _initialisation = Promise<void>();
        detach(initInternal(*_initialisation));
    }
    const Promise<void> done = *_initialisation;
    co_await done.result();
}

QCoro::Task<void> XVideoPlayerController::initInternal(Promise<void> done) {
    const auto self = weak(this);
    XVideoPlayerBackend* backend = _backend;
    std::exception_ptr failure;
    try {
        const XVideoPlayerCreated created = co_await backend->create(_uri);
        if (!self || _disposed) {
            // Disposed while the player was being made: it goes at once.
            try {
                co_await backend->disposeInstance(created.handle);
            } catch (const XVideoPlayerException&) {
            }
            throw videoDisposedException(QStringLiteral("initialize"));
        }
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
        failure = std::current_exception();
    }
    if (self) {
        try {
            co_await close();
        } catch (...) {
        }
    }
    done.fail(failure);
}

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
    if (self) {
        Emitter::dispose();
    }
}

void XVideoPlayerController::dispose() {
    detach(close());
}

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
