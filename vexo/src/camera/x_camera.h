#pragma once

// The application's end of the host's camera ("vexo/camera" and "vexo/camera/events"): the
// list of cameras, the camera and microphone permissions, and one controller per opened camera
// that drives it by handle, holds its state as its value and shows its preview texture.

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/handle_events.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QSizeF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QWidget;

namespace vexo {

class BinaryMessenger;
class XCameraPreview;

enum class XCameraLens { front, back };
enum class XFlashMode { off, always };

struct XCameraDescription {
    QString id;
    XCameraLens lens = XCameraLens::back;
    int sensorOrientation = 0;
    friend bool operator==(const XCameraDescription&, const XCameraDescription&) = default;
};

struct XCameraCreateResult {
    std::int64_t handle = 0;
    std::int64_t textureId = 0;
    QSizeF previewSize;
    int previewRotationQuarterTurns = 0;
};

struct XCameraPreviewGeometry {
    QSizeF previewSize;
    int previewRotationQuarterTurns = 0;
};

// A file the host wrote.
struct XFile {
    QString path;
};

// A failure the host's camera answered with, or a controller used when it may not be.
class XCameraException : public std::runtime_error {
public:
    XCameraException(QString code, std::optional<QString> description = std::nullopt);
    explicit XCameraException(const PlatformError& error)
        : XCameraException(error.code, error.message) {}

    const QString& code() const { return _code; }
    const std::optional<QString>& description() const { return _description; }
    // "XCameraException(code)" or "XCameraException(code: description)".
    QString text() const;

private:
    QString _code;
    std::optional<QString> _description;
};

struct XCameraDeviceOrientationChanged {
    DeviceOrientation orientation = DeviceOrientation::portraitUp;
};
struct XCameraSessionError {
    QString code;
    std::optional<QString> description;
};
struct XCameraSessionInterrupted {};
struct XCameraSessionResumed {};
struct XCameraDiagnostic {
    QString message;
};
struct XCameraPreviewSizeChanged {
    QSizeF previewSize;
};
using XCameraEvent =
    std::variant<XCameraDeviceOrientationChanged, XCameraSessionError, XCameraSessionInterrupted,
                 XCameraSessionResumed, XCameraDiagnostic, XCameraPreviewSizeChanged>;

// The state of one controller; every set notifies.
struct XCameraValue {
    XCameraDescription description;
    std::optional<QSizeF> previewSize;
    bool isInitialized = false;
    bool isRecordingVideo = false;
    DeviceOrientation deviceOrientation = DeviceOrientation::portraitUp;
    bool enableAudio = false;
    bool audioPermissionGranted = false;
    int previewRotationQuarterTurns = 0;
    std::optional<QString> errorDescription;
};

// The host's camera as a controller sees it. Calls fail with XCameraException for a native
// error; other failures pass unchanged.
class XCameraBackend {
public:
    using EventHandler = std::function<void(const XCameraEvent&)>;
    using FailureHandler = std::function<void(const QString&)>;

    virtual ~XCameraBackend() = default;

    virtual QCoro::Task<std::vector<XCameraDescription>> availableCameras() = 0;
    virtual QCoro::Task<bool> cameraPermissionGranted() = 0;
    virtual QCoro::Task<bool> requestCameraPermission() = 0;
    virtual QCoro::Task<bool> audioPermissionGranted() = 0;
    virtual QCoro::Task<bool> requestAudioPermission() = 0;
    virtual QCoro::Task<XCameraCreateResult> create(QString cameraId, bool enableAudio) = 0;
    virtual QCoro::Task<void> initialize(std::int64_t handle) = 0;
    virtual QCoro::Task<XCameraPreviewGeometry> setDescription(std::int64_t handle,
                                                               QString cameraId) = 0;
    virtual QCoro::Task<void> lockCaptureOrientation(std::int64_t handle) = 0;
    virtual QCoro::Task<XFile> takePicture(std::int64_t handle, DeviceOrientation orientation) = 0;
    virtual QCoro::Task<void> startVideoRecording(std::int64_t handle,
                                                  DeviceOrientation orientation) = 0;
    virtual QCoro::Task<XFile> stopVideoRecording(std::int64_t handle) = 0;
    virtual QCoro::Task<void> setFlashMode(std::int64_t handle, XFlashMode mode) = 0;
    virtual QCoro::Task<void> disposeInstance(std::int64_t handle) = 0;
    // The decoded events of one handle, until the subscription goes.
    [[nodiscard]] virtual EventSubscription events(std::int64_t handle, EventHandler onEvent,
                                                   FailureHandler onFailure) = 0;

    // The channel backend on the default messenger.
    static XCameraBackend& instance();
};

// One opened camera. Its value is the camera's state; every value set notifies.
class XCameraController : public Emitter, public HasWeak {
public:
    // Where the device is held when a photo or a recording starts.
    using OrientationReader = std::function<DeviceOrientation()>;

    // Without a backend: the channel backend; without a reader: portrait upright.
    XCameraController(XCameraDescription description, bool enableAudio,
                      XCameraBackend* backend = nullptr, OrientationReader orientation = {});
    ~XCameraController() override;

    const XCameraValue& value() const { return _value; }
    void setValue(XCameraValue value);
    const XCameraDescription& description() const { return _value.description; }
    bool enableAudio() const { return _value.enableAudio; }
    std::optional<std::int64_t> handle() const { return _handle; }
    std::optional<std::int64_t> textureId() const { return _textureId; }
    bool isDisposed() const { return _disposed; }

    // Opens the camera, follows its events and starts it. A failure disposes the controller
    // and reaches the caller.
    QCoro::Task<void> initialize();
    QCoro::Task<void> setDescription(XCameraDescription description);
    QCoro::Task<void> lockCaptureOrientation();
    QCoro::Task<XFile> takePicture();
    QCoro::Task<void> startVideoRecording();
    QCoro::Task<XFile> stopVideoRecording();
    QCoro::Task<void> setFlashMode(XFlashMode mode);
    QCoro::Task<void> refreshAudioPermission();

    // Once: the native camera goes (waited for; its failure reaches the caller after the
    // controller is already disposed), then the events, then the listeners.
    QCoro::Task<void> close();
    void dispose() override;

    XCameraPreview* buildPreview(QWidget* parent = nullptr);

    static QCoro::Task<bool> cameraPermissionGranted(XCameraBackend* backend = nullptr);
    static QCoro::Task<bool> requestCameraPermission(XCameraBackend* backend = nullptr);
    static QCoro::Task<bool> audioPermissionGranted(XCameraBackend* backend = nullptr);
    static QCoro::Task<bool> requestAudioPermission(XCameraBackend* backend = nullptr);

private:
    std::int64_t requireHandle(const QString& method) const;
    void throwIfDisposed(const QString& method) const;
    void onEvent(const XCameraEvent& event);

    XCameraBackend* _backend;
    OrientationReader _orientation;
    XCameraValue _value;
    std::optional<std::int64_t> _handle;
    std::optional<std::int64_t> _textureId;
    EventSubscription _events;
    bool _disposed = false;
};

// The cameras of the machine, in the host's order.
QCoro::Task<std::vector<XCameraDescription>>
vexoAvailableCameras(XCameraBackend* backend = nullptr);

} // namespace vexo
