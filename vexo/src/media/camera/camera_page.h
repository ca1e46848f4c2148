#pragma once

#include "vexo/src/media/camera/camera_page_model.h"
#include "vexo/src/media/x_media.h"
#include "vexo/src/navi/screen.h"

#include <functional>
#include <memory>

namespace vexo {

// The camera screen: the live preview of the shared camera session, the shutter (a tap takes a
// photo, or in video mode starts and ends a recording; a right click records; Space is a tap),
// the photo/video switch, the microphone banner, flip and close (Escape closes and drops a
// recording). On a wide window it is a card at most 540 wide over a scrim; narrow, a page. It
// ends with the photo or the video, handed to `onResult` as well.
class CameraPage final : public ResultScreen<XMediaPtr>, public Emitter {
public:
    struct Setup {
        CameraFilter filter = CameraFilter::any;
        // The picker's session, so that the page reuses its camera; the page makes and owns one
        // when none is given.
        CameraSession* session = nullptr;
        std::function<QCoro::Task<QString>(CaptureRecord)> normalize;
        std::function<void(XMediaPtr)> onResult;
        XCameraController::OrientationReader orientation;
        XCameraBackend* backend = nullptr;
    };

    explicit CameraPage(Setup setup);
    ~CameraPage() override;

    CameraPageModel& model() { return *_model; }

    void onPush() override;
    void onDetach() override;
    bool closesOnEscape() const override { return true; }
    DeviceOrientations supportedOrientations() const override {
        return {DeviceOrientation::portraitUp};
    }
    QWidget* buildPresenter(QWidget* parent) override;
    void rebuildPresenter(QWidget& presenter) override;
    void dispose() override;

private:
    void finish(XMediaPtr media);

    Setup _setup;
    std::shared_ptr<CameraSession> _ownSession;
    CameraSession* _session;
    std::unique_ptr<CameraPageModel> _model;
};

} // namespace vexo
