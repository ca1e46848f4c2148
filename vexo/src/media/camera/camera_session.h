#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/camera/x_camera.h"
#include "vexo/src/core/emitter.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

// Owns at most one open camera and runs every camera operation one after the other, so that
// the picker's live cell and the camera page share one native camera without overlapping
// calls. Listeners hear when the controller is replaced and when the camera was flipped.
class CameraSession : public Emitter, public HasWeak {
public:
    // Without a backend: the channel backend; without a reader: portrait upright.
    explicit CameraSession(XCameraBackend* backend = nullptr,
                           XCameraController::OrientationReader orientation = {});
    ~CameraSession() override;

    XCameraController* controller() const { return _controller.get(); }
    // Empty until the first initialize listed them; then the host's list in its order.
    const std::vector<XCameraDescription>& cameras() const { return _cameras; }
    bool isDisposed() const { return _disposed; }

    // The open camera, or the one facing the user (else the first) opened without sound;
    // null when there is no camera or the session went meanwhile.
    QCoro::Task<XCameraController*> initialize();
    // To the first camera with the other lens; nothing while recording or without one.
    QCoro::Task<void> flipCamera();
    // Before a video: the camera reopened with its microphone. When the microphone cannot be
    // had ("audio camera failed" is logged), the camera comes back without sound.
    QCoro::Task<XCameraController*> ensureAudio();
    // Ends a recording in flight and deletes its file.
    QCoro::Task<void> stopRecording();
    // Runs `action` with the controller after the operations asked for before; nothing when
    // there is none by then.
    using Action = std::function<QCoro::Task<void>(XCameraController&)>;
    QCoro::Task<void> useController(Action action);

    // Once: the session empties at once, and its camera closes after the queued operations;
    // those not started yet do nothing.
    QCoro::Task<void> close();
    void dispose() override;

private:
    // Runs `action` after the operations before it; a failure reaches only its own caller.
    using Operation = std::function<QCoro::Task<XCameraController*>()>;
    QCoro::Task<XCameraController*> enqueue(Operation action);
    QCoro::Task<XCameraController*> open(XCameraDescription description, bool enableAudio);
    void publish(std::unique_ptr<XCameraController> controller);

    XCameraBackend* _backend;
    XCameraController::OrientationReader _orientation;
    std::unique_ptr<XCameraController> _controller;
    std::vector<XCameraDescription> _cameras;
    Promise<void> _tail;
    std::optional<Promise<void>> _closed;
    bool _disposed = false;
};

} // namespace vexo
