/*
 * Drives one native camera through a backend and publishes its state as a single value that
 * listeners are told about. Opening stores a handle, which the preview, capture and recording
 * calls need; backend events and finished calls each copy the current value, change some fields
 * and publish it again. The controller may be closed or destroyed while a call waits for the
 * backend, so code that touches members afterwards checks a weak pointer first. Closing is final:
 * the handle is given up once and later calls fail as disposed.
 */
#include "vexo/src/camera/x_camera.h"

#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

namespace vexo {
namespace {

const Logger& cameraLog() {
    static const Logger log = Log::tag(QStringLiteral("camera"));
    return log;
}

XCameraException cameraDisposedException(const QString& method) {
    return XCameraException(QStringLiteral("disposed"),
                            method + QStringLiteral(" called on a disposed controller"));
}

} // namespace

// The base is initialized first, so the message is built before `code` and `description` are moved
// from. A code "disposed" with the description "initialize called on a disposed controller" reads
// "XCameraException(disposed: initialize called on a disposed controller)"; without a description
// only the code stands in the brackets.
XCameraException::XCameraException(QString code, std::optional<QString> description)
    : std::runtime_error((description
                              ? QStringLiteral("XCameraException(%1: %2)").arg(code, *description)
                              : QStringLiteral("XCameraException(%1)").arg(code))
                             .toStdString())
    , _code(std::move(code))
    , _description(std::move(description)) {}

QString XCameraException::text() const {
    return QString::fromStdString(what());
}

// Opens nothing yet; that is left to `initialize`. A null backend selects the process-wide one,
// and an empty orientation reader is replaced by one that answers portraitUp, so `_orientation`
// can be called without a check.
XCameraController::XCameraController(XCameraDescription description, bool enableAudio,
                                     XCameraBackend* backend, OrientationReader orientation)
    : _backend(backend ? backend : &XCameraBackend::instance())
    , _orientation(orientation ? std::move(orientation)
                               : [] { return DeviceOrientation::portraitUp; }) {
    _value.description = std::move(description);
    _value.enableAudio = enableAudio;
}

XCameraController::~XCameraController() {
    if (!_disposed) {
        // Gone without being disposed: the native camera still goes.
        _disposed = true;
        _events.cancel();
        if (const auto handle = std::exchange(_handle, std::nullopt)) {
            // The backend and handle are passed as arguments, so they are copied into the
            // coroutine frame, which may outlive this object.
            detach([](XCameraBackend* backend, std::int64_t handle) -> QCoro::Task<void> {
                try {
                    co_await backend->disposeInstance(handle);
                } catch (const XCameraException&) {
                }
            }(_backend, *handle));
        }
    }
    Emitter::dispose();
}

// The value is stored even after disposal; only the notification is left out.
void XCameraController::setValue(XCameraValue value) {
    _value = std::move(value);
    if (!disposed()) {
        notifyListeners();
    }
}

void XCameraController::throwIfDisposed(const QString& method) const {
    if (_disposed) {
        throw cameraDisposedException(method);
    }
}

// Disposal is checked first because `close` also empties `_handle`: a closed controller reports
// "disposed", one not yet opened "not_initialized".
std::int64_t XCameraController::requireHandle(const QString& method) const {
    throwIfDisposed(method);
    if (!_handle) {
        throw XCameraException(QStringLiteral("not_initialized"));
    }
    return *_handle;
}

// Any failure after the first check closes the controller, so a failed `initialize` cannot be
// repeated on the same object: the next call throws "disposed".
QCoro::Task<void> XCameraController::initialize() {
    throwIfDisposed(QStringLiteral("initialize"));
    const auto self = weak(this);
    // A local copy, since `_backend` cannot be read once the controller is gone.
    XCameraBackend* backend = _backend;
    std::exception_ptr failure;
    try {
        const XCameraCreateResult created =
            co_await backend->create(_value.description.id, _value.enableAudio);
        // `self` is tested before `_disposed`, which may only be read while the object lives. The
        // new handle is not in `_handle` yet, so `close` could not have released it.
        if (!self || _disposed) {
            // Disposed while the camera was being opened: it goes at once.
            try {
                co_await backend->disposeInstance(created.handle);
            } catch (const XCameraException&) {
            }
            throw cameraDisposedException(QStringLiteral("initialize"));
        }
        _handle = created.handle;
        _textureId = created.textureId;
        // Subscribed before the native `initialize`, so events sent while it runs already reach
        // the value.
        _events = backend->events(
            created.handle, guard(this, [this](const XCameraEvent& event) { onEvent(event); }),
            guard(this, [this](const QString& text) {
                XCameraValue next = _value;
                next.errorDescription = text;
                setValue(std::move(next));
            }));
        co_await backend->initialize(created.handle);
        const bool audio = co_await backend->audioPermissionGranted();
        if (!self || _disposed) {
            throw cameraDisposedException(QStringLiteral("initialize"));
        }
        // Copied after the last wait, so fields that events changed in the meantime, such as
        // `deviceOrientation`, are kept.
        XCameraValue next = _value;
        next.isInitialized = true;
        next.previewSize = created.previewSize;
        next.previewRotationQuarterTurns = created.previewRotationQuarterTurns;
        next.audioPermissionGranted = audio;
        setValue(std::move(next));
        co_return;
    } catch (...) {
        // Kept for later because a handler cannot contain a `co_await`, and closing has to wait.
        failure = std::current_exception();
    }
    if (self) {
        try {
            // An error from closing is dropped so that the caller sees the original failure.
            co_await close();
        } catch (...) {
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> XCameraController::setDescription(XCameraDescription description) {
    const auto handle = requireHandle(QStringLiteral("setDescription"));
    const auto self = weak(this);
    const XCameraPreviewGeometry geometry =
        co_await _backend->setDescription(handle, description.id);
    if (!self) {
        co_return;
    }
    // Description, size and rotation change in one value, so listeners do not see the new camera
    // with the old geometry.
    XCameraValue next = _value;
    next.description = std::move(description);
    next.previewSize = geometry.previewSize;
    next.previewRotationQuarterTurns = geometry.previewRotationQuarterTurns;
    setValue(std::move(next));
}

QCoro::Task<void> XCameraController::lockCaptureOrientation() {
    co_await _backend->lockCaptureOrientation(
        requireHandle(QStringLiteral("lockCaptureOrientation")));
}

QCoro::Task<XFile> XCameraController::takePicture() {
    const auto handle = requireHandle(QStringLiteral("takePicture"));
    // The orientation is read before the call suspends, and no member is used afterwards, so no
    // weak pointer is needed.
    co_return co_await _backend->takePicture(handle, _orientation());
}

QCoro::Task<void> XCameraController::startVideoRecording() {
    const auto handle = requireHandle(QStringLiteral("startVideoRecording"));
    const auto self = weak(this);
    // If the backend fails, the exception leaves here and `isRecordingVideo` stays false.
    co_await _backend->startVideoRecording(handle, _orientation());
    if (self) {
        XCameraValue next = _value;
        next.isRecordingVideo = true;
        setValue(std::move(next));
    }
}

QCoro::Task<XFile> XCameraController::stopVideoRecording() {
    const auto handle = requireHandle(QStringLiteral("stopVideoRecording"));
    const auto self = weak(this);
    XFile file = co_await _backend->stopVideoRecording(handle);
    if (self) {
        XCameraValue next = _value;
        next.isRecordingVideo = false;
        setValue(std::move(next));
    }
    // The recording is handed over even if the controller died while it was being finished.
    co_return file;
}

QCoro::Task<void> XCameraController::setFlashMode(XFlashMode mode) {
    co_await _backend->setFlashMode(requireHandle(QStringLiteral("setFlashMode")), mode);
}

// Works without an open camera, and notifies only when the answer differs from the published one.
QCoro::Task<void> XCameraController::refreshAudioPermission() {
    throwIfDisposed(QStringLiteral("refreshAudioPermission"));
    const auto self = weak(this);
    const bool granted = co_await _backend->audioPermissionGranted();
    if (self && granted != _value.audioPermissionGranted) {
        XCameraValue next = _value;
        next.audioPermissionGranted = granted;
        setValue(std::move(next));
    }
}

QCoro::Task<void> XCameraController::close() {
    if (_disposed) {
        co_return;
    }
    // Set before the first wait, so a second `close` returns at once, without waiting for the
    // first to finish.
    _disposed = true;
    const auto handle = std::exchange(_handle, std::nullopt);
    // The subscription ends even when the native dispose fails.
    EventSubscription events = std::move(_events);
    const auto self = weak(this);
    std::exception_ptr failure;
    if (handle) {
        try {
            co_await _backend->disposeInstance(*handle);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    events.cancel();
    if (self) {
        // The qualified name matters: plain `dispose()` would only start another `close`, which
        // returns early and leaves the base undisposed.
        Emitter::dispose();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Returns without waiting for the native side; as nobody receives the error, it is logged. `self`
// is a parameter because a capture would end with the temporary lambda while the coroutine still
// runs.
void XCameraController::dispose() {
    detach([](XCameraController* self) -> QCoro::Task<void> {
        try {
            co_await self->close();
        } catch (...) {
            cameraLog().w(QStringLiteral("camera dispose failed"), std::current_exception());
        }
    }(this));
}

// Diagnostics are only logged, and kinds not handled here leave without notifying. An error
// without a description publishes its code instead.
void XCameraController::onEvent(const XCameraEvent& event) {
    if (const auto* line = std::get_if<XCameraDiagnostic>(&event)) {
        cameraLog().i(QStringLiteral("recorder: ") + line->message);
        return;
    }
    XCameraValue next = _value;
    if (const auto* size = std::get_if<XCameraPreviewSizeChanged>(&event)) {
        next.previewSize = size->previewSize;
    } else if (const auto* error = std::get_if<XCameraSessionError>(&event)) {
        next.errorDescription = error->description.value_or(error->code);
    } else if (const auto* turned = std::get_if<XCameraDeviceOrientationChanged>(&event)) {
        next.deviceOrientation = turned->orientation;
    } else {
        return;
    }
    setValue(std::move(next));
}

XCameraPreview* XCameraController::buildPreview(QWidget* parent) {
    return new XCameraPreview(*this, parent);
}

// This and the queries below use no controller state; a null backend means the process-wide one.
QCoro::Task<bool> XCameraController::cameraPermissionGranted(XCameraBackend* backend) {
    co_return co_await (backend ? *backend : XCameraBackend::instance()).cameraPermissionGranted();
}

QCoro::Task<bool> XCameraController::requestCameraPermission(XCameraBackend* backend) {
    co_return co_await (backend ? *backend : XCameraBackend::instance()).requestCameraPermission();
}

QCoro::Task<bool> XCameraController::audioPermissionGranted(XCameraBackend* backend) {
    co_return co_await (backend ? *backend : XCameraBackend::instance()).audioPermissionGranted();
}

QCoro::Task<bool> XCameraController::requestAudioPermission(XCameraBackend* backend) {
    co_return co_await (backend ? *backend : XCameraBackend::instance()).requestAudioPermission();
}

QCoro::Task<std::vector<XCameraDescription>> vexoAvailableCameras(XCameraBackend* backend) {
    co_return co_await (backend ? *backend : XCameraBackend::instance()).availableCameras();
}

} // namespace vexo
