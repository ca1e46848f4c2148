#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/camera/x_camera.h"
#include "vexo/src/camera/x_camera_effects.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/camera/camera_session.h"
#include "vexo/src/media/x_media.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// Which media the camera may take: photos only, videos only, or both.
enum class CameraFilter { any, imageOnly, videoOnly };
// What the shutter shows: a white disc, a red disc, a red square.
enum class CameraButtonState { photo, video, recording };

// A photo as the plug-in wrote it, with what turning it upright needs.
struct CaptureRecord {
    XFile file;
    bool isFrontCamera = false;
    DeviceOrientation physical = DeviceOrientation::portraitUp;
    int sensorOrientation = 0;
};

// The camera screen without widgets: its modes, the busy flag that keeps it to one action at a
// time, the error it shows for the rest of its life, and the actions of its controls, run on
// the shared camera session. It ends with a photo or a video handed to `finish`, at most once.
//
// It also keeps the background effect chosen for the open camera (off, blur or dim) while the
// host offers effects. Each command to the host carries the next generation, and only statuses
// of the latest one count: when the host reports that effect failed or dropped, the choice goes
// back to off with a notice. A camera reopened under a new handle gets the effect again, and
// leaving the screen removes it.
class CameraPageModel : public Emitter, public HasWeak {
public:
    struct Texts {
        QString failedToAccessCamera;
        QString noCameraFound;
        QString cameraError;
        QString backgroundStopped;
    };
    struct Setup {
        CameraFilter filter = CameraFilter::any;
        // Whether the flash button shows; no camera here drives a flash.
        bool flashAvailable = false;
        Texts texts;
        // The plug-in's JPEG turned into the upright photo to send; its path.
        std::function<QCoro::Task<QString>(CaptureRecord)> normalize;
        // The screen's result.
        std::function<void(XMediaPtr)> finish;
        // Where the device is held; portrait upright when none.
        XCameraController::OrientationReader orientation;
        // The permission checks; the channel backend when none.
        XCameraBackend* backend = nullptr;
        // The background effects; the channel client when none.
        XCameraEffects* effects = nullptr;
    };

    CameraPageModel(CameraSession& session, Setup setup);
    ~CameraPageModel() override;

    CameraFilter filter() const { return _setup.filter; }
    bool photoMode() const { return _photoMode; }
    bool flashOn() const { return _flashOn; }
    bool busy() const { return _busy; }
    bool micGranted() const { return _micGranted; }
    const std::optional<QString>& errorMessage() const { return _error; }
    bool recording() const;
    CameraButtonState buttonState() const;
    bool showsModeSwitch() const { return _setup.filter == CameraFilter::any; }
    bool showsFlash() const {
        return _setup.flashAvailable && _setup.filter != CameraFilter::videoOnly;
    }
    bool showsMicHint() const { return !_photoMode && !recording() && !_micGranted; }
    // Whether a long press (a right click) on the shutter records.
    bool recordsOnLongPress() const;
    CameraSession& session() const { return _session; }

    // Whether the background control shows: the host offers effects and the camera is open.
    bool showsBackground() const;
    XCameraEffect background() const { return _background; }
    // The generation of the last command sent to the effects.
    std::int64_t effectGeneration() const { return _effectGeneration; }
    // Where the host says that command stands (idle until it says otherwise).
    XCameraEffectPhase effectPhase() const { return _effectPhase; }
    // "Background effect stopped" once an effect stopped on its own, until the next choice.
    const std::optional<QString>& backgroundNotice() const { return _backgroundNotice; }
    // Blurs or dims what is behind the person, or (none) shows the camera's own picture.
    QCoro::Task<void> setBackground(XCameraEffect effect);

    // Opens the camera and, unless only photos are taken, reads the microphone permission.
    QCoro::Task<void> start();
    // The shutter's tap (Space): a photo, or in video mode the start or the end of a recording.
    QCoro::Task<void> takePhoto();
    // The shutter's long press: a recording.
    QCoro::Task<void> takeVideo();
    QCoro::Task<void> endVideo();
    void setPhoto(bool photo);
    void toggleFlash();
    QCoro::Task<void> flipCamera();
    // Asks for the microphone, then reads whether it was granted.
    QCoro::Task<void> requestMicrophone();
    QCoro::Task<void> refreshMicPermission();
    // The page is leaving: a recording in flight is stopped and its file dropped.
    QCoro::Task<void> close();
    bool closed() const { return _closed; }

private:
    void captureError(std::exception_ptr error);
    void setBusy(bool busy);
    // Whether the screen took the capture: not once it closed or already ended.
    bool complete(XMediaPtr media);
    // The screen's capture, or once nobody takes it any more, gone from the disk.
    static void deliver(const Weak<CameraPageModel>& self, XMediaPtr capture);
    void changed();
    QCoro::Task<void> readEffects();
    QCoro::Task<void> applyBackground();
    void followController();
    void statusArrived(const XCameraEffectStatus& status);
    void stopBackground();

    CameraSession& _session;
    Weak<CameraSession> _sessionAlive;
    Setup _setup;
    bool _photoMode;
    bool _flashOn = false;
    bool _busy = false;
    bool _micGranted = true;
    bool _closed = false;
    bool _finished = false;
    std::optional<QString> _error;
    std::optional<ListenerId> _sessionListener;
    XCameraEffects& _effects;
    bool _effectsAvailable = false;
    XCameraEffect _background = XCameraEffect::none;
    std::int64_t _effectGeneration = 0;
    XCameraEffectPhase _effectPhase = XCameraEffectPhase::idle;
    // The camera handle the current effect was sent for.
    std::optional<std::int64_t> _effectHandle;
    std::optional<QString> _backgroundNotice;
    EventSubscription _effectStatuses;
};

} // namespace vexo
