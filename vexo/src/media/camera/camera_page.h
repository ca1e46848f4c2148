#pragma once

#include "vexo/src/media/camera/camera_cell.h"
#include "vexo/src/media/camera/camera_flight.h"
#include "vexo/src/media/camera/camera_page_model.h"
#include "vexo/src/media/x_media.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// The camera screen: the live preview of the shared camera session, the shutter (a tap takes a
// photo, or in video mode starts and ends a recording; a right click records; Space is a tap),
// the photo/video switch, the background choice (off, blur or dim behind the person, while the
// host offers it), the microphone banner, flip and close (Escape closes and drops a
// recording). On a wide window it is a card at most 540 wide over a scrim; narrow, a page. It
// ends with the photo or the video, handed to `onResult` as well.
//
// Opened from the picker's live cell, the cell's preview flies up into the page's preview slot
// while the frame and the controls fade in, and flies back into the cell on closing; the cell
// shows nothing meanwhile. Opened otherwise, or showing an error, the page just fades or slides.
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
        // The background effects; the channel client when none.
        XCameraEffects* effects = nullptr;
        // The picker's live cell that the page is opened from, if any.
        CameraCellSource* cell = nullptr;
    };

    explicit CameraPage(Setup setup);
    ~CameraPage() override;

    CameraPageModel& model() { return *_model; }
    // Whether the preview flies between the cell and the page: opened from a laid-out cell and
    // showing no error.
    bool flies() const { return _cellRect && !_model->errorMessage(); }
    // The flight's eased progress: 0 at the cell, 1 at the page (1 when nothing flies).
    double flightProgress() const { return _flight; }
    // Where the flight starts and ends on the cell's side, in global coordinates: the cell's
    // current place, or where it was at the opening when it is no longer on screen.
    std::optional<QRectF> flightSource() const;

    void onPush() override;
    void onDetach() override;
    void onRemoved() override;
    bool closesOnEscape() const override { return true; }
    DeviceOrientations supportedOrientations() const override {
        return {DeviceOrientation::portraitUp};
    }
    QWidget* buildPresenter(QWidget* parent) override;
    void rebuildPresenter(QWidget& presenter) override;
    TransitionFrame buildTransition(const ScreenSlot& slot) const override;
    void dispose() override;

private:
    void finish(XMediaPtr media);
    TransitionFrame stepFlight(const ScreenSlot& slot);
    void uncoverCell();

    Setup _setup;
    std::shared_ptr<CameraSession> _ownSession;
    CameraSession* _session;
    std::unique_ptr<CameraPageModel> _model;
    Weak<CameraCellSource> _cell;
    std::optional<QRectF> _cellRect;
    CameraFlightCurve _flightCurve;
    double _flight = 1;
    QPointer<QWidget> _view;
};

} // namespace vexo
