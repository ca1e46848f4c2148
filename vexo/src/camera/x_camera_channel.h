#pragma once

#include "vexo/src/camera/x_camera.h"

namespace vexo {

// The backend over "vexo/camera" and the one stream of "vexo/camera/events" that every
// controller shares (followed while a controller follows its handle). The host's own
// diagnostics (handle -1) are logged under "camera" and reach no controller.
class MethodChannelXCameraBackend final : public XCameraBackend {
public:
    // Without a messenger: the default one at each call.
    explicit MethodChannelXCameraBackend(BinaryMessenger* messenger = nullptr);
    ~MethodChannelXCameraBackend() override;

    QCoro::Task<std::vector<XCameraDescription>> availableCameras() override;
    QCoro::Task<bool> cameraPermissionGranted() override;
    QCoro::Task<bool> requestCameraPermission() override;
    QCoro::Task<bool> audioPermissionGranted() override;
    QCoro::Task<bool> requestAudioPermission() override;
    QCoro::Task<XCameraCreateResult> create(QString cameraId, bool enableAudio) override;
    QCoro::Task<void> initialize(std::int64_t handle) override;
    QCoro::Task<XCameraPreviewGeometry> setDescription(std::int64_t handle,
                                                       QString cameraId) override;
    QCoro::Task<void> lockCaptureOrientation(std::int64_t handle) override;
    QCoro::Task<XFile> takePicture(std::int64_t handle, DeviceOrientation orientation) override;
    QCoro::Task<void> startVideoRecording(std::int64_t handle,
                                          DeviceOrientation orientation) override;
    QCoro::Task<XFile> stopVideoRecording(std::int64_t handle) override;
    QCoro::Task<void> setFlashMode(std::int64_t handle, XFlashMode mode) override;
    QCoro::Task<void> disposeInstance(std::int64_t handle) override;
    EventSubscription events(std::int64_t handle, EventHandler onEvent,
                             FailureHandler onFailure) override;

    // One event map: its handle and the event, or the failure's text.
    static std::variant<std::pair<std::int64_t, XCameraEvent>, QString>
    decodeEvent(const Value& event);

private:
    QCoro::Task<Value> invoke(QString method, Value arguments = {}) const;
    QCoro::Task<bool> invokeBool(QString method) const;

    BinaryMessenger* _messenger;
    HandleEventStream<XCameraEvent> _events;
};

} // namespace vexo
