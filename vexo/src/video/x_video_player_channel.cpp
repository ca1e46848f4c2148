/*
 * Carries the backend interface over a platform channel: a call becomes a method name and an
 * argument map, and where data comes back, the answer map is checked and read into a struct. The
 * calls share invoke(), which picks the messenger and has native errors turned into
 * XVideoPlayerException. Events come the other way, through one stream whose raw values
 * decodeEvent() turns into a handle with its event, or into a failure text.
 */
#include "vexo/src/video/x_video_player_channel.h"

#include "vexo/src/channels/answer_fields.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"

namespace vexo {
namespace {

const QString kVideoMethods = QStringLiteral("vexo/video");
const QString kVideoEvents = QStringLiteral("vexo/video/events");

// `more` is taken by value and the handle is added to it: a seek to 1.5 s on handle 7 sends
// {positionMs: 1500, handle: 7}.
Value videoHandleArguments(std::int64_t handle, ValueMap more = {}) {
    more.insert(QStringLiteral("handle"), Value(handle));
    return more;
}

QSizeF videoRequiredSize(const ValueMap& map, const char* what) {
    return requiredSize(map, QStringLiteral("size"), what);
}

} // namespace

// Built on the first call and shared by the whole process. It is given no messenger, so it can be
// made before a default one exists.
XVideoPlayerBackend& XVideoPlayerBackend::instance() {
    static MethodChannelXVideoPlayerBackend backend;
    return backend;
}

// Stream errors get their text from the same exception type that failed calls throw, so both read
// alike.
MethodChannelXVideoPlayerBackend::MethodChannelXVideoPlayerBackend(BinaryMessenger* messenger)
    : _messenger(messenger)
    , _events(kVideoEvents, &MethodChannelXVideoPlayerBackend::decodeEvent,
              [](const PlatformError& error) { return XVideoPlayerException(error).text(); }) {}

MethodChannelXVideoPlayerBackend::~MethodChannelXVideoPlayerBackend() = default;

// Without any messenger, the MissingPluginException is thrown outside translated() and reaches the
// caller as it is.
QCoro::Task<Value> MethodChannelXVideoPlayerBackend::invoke(QString method, Value arguments) const {
    BinaryMessenger* messenger = _messenger ? _messenger : defaultMessenger();
    if (!messenger) {
        throw MissingPluginException(kVideoMethods, method);
    }
    // The channel is a local of this coroutine; awaiting here, instead of handing the inner task
    // back, keeps it alive until the answer is in.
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
    // Unlike the handle, the texture is optional: without an id that toInt() can read, the
    // controller still works but the view paints nothing.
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
    // A missing or unreadable rotation counts as 0. The number is passed on unreduced; the view
    // brings it into 0–3, so −1 is painted as 3 and 5 as 1.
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

    // Sent as given: the controller applies the limits of 0 to 1, so a direct caller of the
    // backend has to keep them itself. The same goes for the speed below.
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
    // A value that is not a map ends here too, as does a map whose handle cannot be read: the
    // event belongs to no known player, so only a text comes back. Past this check `map` is not
    // null.
    if (!handle) {
        return QStringLiteral("video event without a handle: %1").arg(describe(event));
    }
    // A missing name matches none of the names below and ends as unknown_event.
    const QString name = stringArg(event, QStringLiteral("event")).value_or(QString());
    try {
        if (name == QLatin1String("stateChanged")) {
            XVideoPlayerStateChanged state;
            state.isPlaying = boolArg(event, QStringLiteral("isPlaying"));
            state.isBuffering = boolArg(event, QStringLiteral("isBuffering"));
            if (const auto position = intArg(event, QStringLiteral("positionMs"))) {
                state.position = Millis(*position);
            }
            // Without this field the controller keeps its ranges; an empty list replaces them with
            // none. One bad range throws and drops the whole event, including the flags already
            // read above.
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
        // If the host sends neither code nor description, the controller falls back to the code,
        // so its errorDescription becomes "player_runtime_error".
        if (name == QLatin1String("error")) {
            return std::pair{*handle, XVideoPlayerEvent(XVideoPlayerError{
                                          stringArg(event, QStringLiteral("code"))
                                              .value_or(QStringLiteral("player_runtime_error")),
                                          stringArg(event, QStringLiteral("description"))})};
        }
    } catch (const ChannelFormatError& failure) {
        // A malformed event comes back as a text, not as an exception, and without its handle.
        return QString::fromStdString(failure.what());
    }
    // An unknown name still came with a handle, so that controller gets it as an error: its
    // errorDescription becomes "unknown_event" and the rest of its value stays.
    return std::pair{*handle, XVideoPlayerEvent(XVideoPlayerError{QStringLiteral("unknown_event"),
                                                                  std::nullopt})};
}

} // namespace vexo
