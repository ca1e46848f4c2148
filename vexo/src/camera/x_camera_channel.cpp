/*
 * Sends each camera call as a method name with a map of arguments and turns the answer into the
 * camera types, throwing ChannelFormatError where a field without a fallback is missing. Every
 * method call passes through invoke, which picks the messenger and translates platform errors.
 * Events come the other way: one HandleEventStream shared by all subscriptions decodes each map
 * with decodeEvent and sorts the results by handle. The handle that create returns is what ties
 * later calls and events to one camera.
 */
#include "vexo/src/camera/x_camera_channel.h"

#include "vexo/src/channels/answer_fields.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/log.h"

namespace vexo {
namespace {

const QString kCameraMethods = QStringLiteral("vexo/camera");
const QString kCameraEvents = QStringLiteral("vexo/camera/events");

const Logger& cameraLog() {
    static const Logger log = Log::tag(QStringLiteral("camera"));
    return log;
}

// Adds the handle to whatever other arguments a call has: {cameraId: "a"} with handle 7 becomes
// {cameraId: "a", handle: 7}. Callers must not put a "handle" entry into `more` themselves, so
// that nothing depends on how insert treats a duplicate key.
Value cameraHandleArguments(std::int64_t handle, ValueMap more = {}) {
    more.insert(QStringLiteral("handle"), Value(handle));
    return more;
}

// portraitUp leaves the switch and shares the final return, so a value outside the enumerators is
// also sent as "portraitUp". Leaving out a default label lets a compiler that checks enum switches
// report a new enumerator.
QString orientationName(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::landscapeLeft:
        return QStringLiteral("landscapeLeft");
    case DeviceOrientation::portraitDown:
        return QStringLiteral("portraitDown");
    case DeviceOrientation::landscapeRight:
        return QStringLiteral("landscapeRight");
    case DeviceOrientation::portraitUp:
        break;
    }
    return QStringLiteral("portraitUp");
}

// Finds the orientation by comparing with what orientationName writes, so the two directions
// cannot drift apart. portraitUp is not in the list because it is the fallback: an absent name, an
// unknown one and "portraitUp" itself all end there.
DeviceOrientation orientationNamed(const std::optional<QString>& name) {
    for (const auto orientation :
         {DeviceOrientation::landscapeLeft, DeviceOrientation::portraitDown,
          DeviceOrientation::landscapeRight}) {
        if (name == orientationName(orientation)) {
            return orientation;
        }
    }
    return DeviceOrientation::portraitUp;
}

// `what` is the method's name and goes into the failure text, as in "takePicture without path".
XFile fileAnswer(const Value& answer, const char* what) {
    const ValueMap& map = requiredMap(answer, what);
    const auto path = stringArg(map, QStringLiteral("path"));
    if (!path) {
        throw ChannelFormatError(std::string(what) + " without path");
    }
    return {*path};
}

// A missing or unreadable rotation counts as 0 instead of failing the answer, unlike the preview
// size beside it. The number is not brought into the range 0 to 3 here;
// XCameraPreview::frameTransform does that when it draws.
int quarterTurns(const ValueMap& map) {
    const Value* turns = map.find(QStringLiteral("previewRotationQuarterTurns"));
    return turns ? int(toInt(*turns).value_or(0)) : 0;
}

} // namespace

// Built at the first call and shared from then on. It is given no messenger, so it looks up the
// default one for each call and can be created before a default messenger is set.
XCameraBackend& XCameraBackend::instance() {
    static MethodChannelXCameraBackend backend;
    return backend;
}

MethodChannelXCameraBackend::MethodChannelXCameraBackend(BinaryMessenger* messenger)
    : _messenger(messenger)
    , _events(
          kCameraEvents, &MethodChannelXCameraBackend::decodeEvent,
          [](const PlatformError& error) { return XCameraException(error).text(); },
          [](std::int64_t handle, const XCameraEvent& event) {
              // False lets the event go on to the listeners of its handle, true ends it here. For
              // handle -1 the result is true whatever the event is, but only a diagnostic is
              // logged.
              if (handle != -1) {
                  return false;
              }
              // The plug-in's own lines, tied to no camera.
              if (const auto* line = std::get_if<XCameraDiagnostic>(&event)) {
                  cameraLog().i(QStringLiteral("plugin: ") + line->message);
              }
              return true;
          }) {}

MethodChannelXCameraBackend::~MethodChannelXCameraBackend() = default;

// Takes its parameters by value because a coroutine can outlive the caller's temporaries, and a
// reference could dangle after the first suspension. As this is a coroutine, a missing messenger
// also surfaces when the task is awaited, not at the call itself.
QCoro::Task<Value> MethodChannelXCameraBackend::invoke(QString method, Value arguments) const {
    BinaryMessenger* messenger = _messenger ? _messenger : defaultMessenger();
    if (!messenger) {
        // Thrown outside `translated`, so callers get it as MissingPluginException and not as
        // XCameraException.
        throw MissingPluginException(kCameraMethods, method);
    }
    // The channel is a local of the coroutine, which keeps it alive until the awaited answer has
    // arrived.
    const MethodChannel channel(*messenger, kCameraMethods);
    co_return co_await translated<XCameraException>(
        channel.invoke(std::move(method), std::move(arguments)));
}

// An answer that is not a boolean is a failure and does not count as "not granted", so callers can
// tell a refusal from a malformed reply. `method` is copied into invoke, not moved, because the
// failure text still needs it.
QCoro::Task<bool> MethodChannelXCameraBackend::invokeBool(QString method) const {
    const Value answer = co_await invoke(method);
    const auto granted = toBool(answer);
    if (!granted) {
        throw ChannelFormatError(method.toStdString() + " answered " +
                                 describe(answer).toStdString());
    }
    co_return *granted;
}

// One malformed entry fails the whole call, so callers get either every camera or none. An empty
// list is a valid answer and gives an empty vector.
QCoro::Task<std::vector<XCameraDescription>> MethodChannelXCameraBackend::availableCameras() {
    const Value answer = co_await invoke(QStringLiteral("availableCameras"));
    const ValueList* list = toList(answer);
    if (!list) {
        throw ChannelFormatError("availableCameras answered " + describe(answer).toStdString());
    }
    std::vector<XCameraDescription> cameras;
    for (const Value& entry : *list) {
        const ValueMap& map = requiredMap(entry, "availableCameras");
        const auto id = stringArg(map, QStringLiteral("id"));
        if (!id) {
            throw ChannelFormatError("a camera without id");
        }
        // Only the id is required. An entry with nothing but id "0" becomes a back camera with
        // sensor orientation 0, and any lens name other than "front" also means back.
        cameras.push_back({*id,
                           stringArg(map, QStringLiteral("lens")) == QLatin1String("front")
                               ? XCameraLens::front
                               : XCameraLens::back,
                           int(intArg(map, QStringLiteral("sensorOrientation")).value_or(0))});
    }
    co_return cameras;
}

// The two status queries have other names on the channel than in C++: cameraPermissionStatus here
// and audioPermissionStatus below. The two requests keep their names.
QCoro::Task<bool> MethodChannelXCameraBackend::cameraPermissionGranted() {
    co_return co_await invokeBool(QStringLiteral("cameraPermissionStatus"));
}

QCoro::Task<bool> MethodChannelXCameraBackend::requestCameraPermission() {
    co_return co_await invokeBool(QStringLiteral("requestCameraPermission"));
}

QCoro::Task<bool> MethodChannelXCameraBackend::audioPermissionGranted() {
    co_return co_await invokeBool(QStringLiteral("audioPermissionStatus"));
}

QCoro::Task<bool> MethodChannelXCameraBackend::requestAudioPermission() {
    co_return co_await invokeBool(QStringLiteral("requestAudioPermission"));
}

// The preset is fixed at "high"; callers cannot choose it. Handle, texture id and preview size
// must be in the answer, while a missing rotation becomes 0.
QCoro::Task<XCameraCreateResult> MethodChannelXCameraBackend::create(QString cameraId,
                                                                     bool enableAudio) {
    // Built before the call: braced lists inside a co_await expression trip the compiler.
    Value arguments = ValueMap{{QStringLiteral("cameraId"), Value(cameraId)},
                               {QStringLiteral("enableAudio"), Value(enableAudio)},
                               {QStringLiteral("preset"), Value("high")}};
    const Value answer = co_await invoke(QStringLiteral("create"), std::move(arguments));
    const ValueMap& map = requiredMap(answer, "create");
    XCameraCreateResult created;
    created.handle = requiredInt(map, QStringLiteral("handle"), "create");
    created.textureId = requiredInt(map, QStringLiteral("textureId"), "create");
    created.previewSize = requiredSize(map, QStringLiteral("previewSize"), "create");
    created.previewRotationQuarterTurns = quarterTurns(map);
    co_return created;
}

// The answer's content is dropped: finishing without an exception is the only sign of success. The
// other calls that return nothing work the same way.
QCoro::Task<void> MethodChannelXCameraBackend::initialize(std::int64_t handle) {
    co_await invoke(QStringLiteral("initialize"), cameraHandleArguments(handle));
}

// Switches the camera behind an existing handle. The result has no handle or texture id, unlike
// that of create, only the geometry, which can differ between cameras.
QCoro::Task<XCameraPreviewGeometry> MethodChannelXCameraBackend::setDescription(std::int64_t handle,
                                                                                QString cameraId) {
    Value arguments =
        cameraHandleArguments(handle, {{QStringLiteral("cameraId"), Value(cameraId)}});
    const Value answer = co_await invoke(QStringLiteral("setDescription"), std::move(arguments));
    const ValueMap& map = requiredMap(answer, "setDescription");
    XCameraPreviewGeometry geometry;
    geometry.previewSize = requiredSize(map, QStringLiteral("previewSize"), "setDescription");
    geometry.previewRotationQuarterTurns = quarterTurns(map);
    co_return geometry;
}

// There is no orientation parameter: the lock is always requested for portraitUp, however the
// device is held.
QCoro::Task<void> MethodChannelXCameraBackend::lockCaptureOrientation(std::int64_t handle) {
    Value arguments =
        cameraHandleArguments(handle, {{QStringLiteral("orientation"), Value("portraitUp")}});
    co_await invoke(QStringLiteral("lockCaptureOrientation"), std::move(arguments));
}

// The orientation travels with the request under "snapshotOrientation", a different key from the
// "orientation" used by lockCaptureOrientation. startVideoRecording uses the same key as this
// call.
QCoro::Task<XFile> MethodChannelXCameraBackend::takePicture(std::int64_t handle,
                                                            DeviceOrientation orientation) {
    Value arguments = cameraHandleArguments(
        handle, {{QStringLiteral("snapshotOrientation"), Value(orientationName(orientation))}});
    const Value answer = co_await invoke(QStringLiteral("takePicture"), std::move(arguments));
    co_return fileAnswer(answer, "takePicture");
}

QCoro::Task<void> MethodChannelXCameraBackend::startVideoRecording(std::int64_t handle,
                                                                   DeviceOrientation orientation) {
    Value arguments = cameraHandleArguments(
        handle, {{QStringLiteral("snapshotOrientation"), Value(orientationName(orientation))}});
    co_await invoke(QStringLiteral("startVideoRecording"), std::move(arguments));
}

// The recording's path is known only from this answer, since startVideoRecording returns nothing.
QCoro::Task<XFile> MethodChannelXCameraBackend::stopVideoRecording(std::int64_t handle) {
    const Value answer =
        co_await invoke(QStringLiteral("stopVideoRecording"), cameraHandleArguments(handle));
    co_return fileAnswer(answer, "stopVideoRecording");
}

QCoro::Task<void> MethodChannelXCameraBackend::setFlashMode(std::int64_t handle, XFlashMode mode) {
    Value arguments = cameraHandleArguments(
        handle, {{QStringLiteral("mode"), Value(mode == XFlashMode::always ? "always" : "off")}});
    co_await invoke(QStringLiteral("setFlashMode"), std::move(arguments));
}

// The channel's name for this call is "dispose".
QCoro::Task<void> MethodChannelXCameraBackend::disposeInstance(std::int64_t handle) {
    co_await invoke(QStringLiteral("dispose"), cameraHandleArguments(handle));
}

// Picks the messenger by the same rule as invoke, but once, at the time of subscribing. A null
// messenger is passed on to the stream here and does not throw.
EventSubscription MethodChannelXCameraBackend::events(std::int64_t handle, EventHandler onEvent,
                                                      FailureHandler onFailure) {
    return _events.listen(_messenger ? _messenger : defaultMessenger(), handle, std::move(onEvent),
                          std::move(onFailure));
}

// Yields either the handle with its event or a text that says why the map could not be read. For
// example, {handle: 7, event: "sessionResumed"} gives 7 with XCameraSessionResumed. The handle is
// read first because without it there is no camera to address, so that case can only be a text.
std::variant<std::pair<std::int64_t, XCameraEvent>, QString>
MethodChannelXCameraBackend::decodeEvent(const Value& event) {
    const ValueMap* map = toMap(event);
    const Value* handleValue = map ? map->find(QStringLiteral("handle")) : nullptr;
    const auto handle = handleValue ? toInt(*handleValue) : std::nullopt;
    if (!handle) {
        return QStringLiteral("camera event without a handle: %1").arg(describe(event));
    }
    const QString name = stringArg(event, QStringLiteral("event")).value_or(QString());
    // Converts each event to XCameraEvent before pairing it, so that every branch returns the same
    // pair type, the one the result variant holds.
    const auto tagged = [&](XCameraEvent decoded) { return std::pair{*handle, decoded}; };
    try {
        if (name == QLatin1String("deviceOrientationChanged")) {
            return tagged(XCameraDeviceOrientationChanged{
                orientationNamed(stringArg(event, QStringLiteral("orientation")))});
        }
        if (name == QLatin1String("sessionError")) {
            // A session error is passed on even when the host left out its details: the code gets
            // a general fallback and the description stays empty.
            return tagged(
                XCameraSessionError{stringArg(event, QStringLiteral("code"))
                                        .value_or(QStringLiteral("session_runtime_error")),
                                    stringArg(event, QStringLiteral("description"))});
        }
        if (name == QLatin1String("sessionInterrupted")) {
            return tagged(XCameraSessionInterrupted{});
        }
        if (name == QLatin1String("sessionResumed")) {
            return tagged(XCameraSessionResumed{});
        }
        if (name == QLatin1String("diagnostic")) {
            return tagged(
                XCameraDiagnostic{stringArg(event, QStringLiteral("message")).value_or(QString())});
        }
        // The one event with a required field. requiredSize throws when the size is unusable, and
        // the catch below turns that into the failure text. `map` cannot be null here, because the
        // handle was found in it.
        if (name == QLatin1String("previewSizeChanged")) {
            return tagged(XCameraPreviewSizeChanged{
                requiredSize(*map, QStringLiteral("previewSize"), "previewSizeChanged")});
        }
    } catch (const ChannelFormatError& failure) {
        return QString::fromStdString(failure.what());
    }
    // A missing or unknown event name reaches the camera's listener as a session error, not as a
    // failure text, because the handle is known by now.
    return tagged(XCameraSessionError{QStringLiteral("unknown_event"), std::nullopt});
}

} // namespace vexo
