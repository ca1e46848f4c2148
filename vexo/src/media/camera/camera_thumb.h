#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/media/camera/camera_flight.h"
#include "vexo/src/media/camera/camera_session.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vexo {

// How a live preview is dressed: its corner radius and how much of the page's corner brackets
// and of the cell's camera icon show over it (0 to 1 each).
struct CameraThumbLook {
    double cornerRadius = 0;
    double guideline = 0;
    double cellIcon = 0;

    // In the camera page's preview slot, and in the picker's live cell.
    static CameraThumbLook page() { return {0, 1, 0}; }
    static CameraThumbLook cell() { return {kCameraCellRadius, 0, 1}; }
    // On its way between the two.
    static CameraThumbLook flight(const CameraFlightFrame& frame) {
        return {frame.cornerRadius, frame.pageOpacity, frame.cellIconOpacity};
    }
    bool operator==(const CameraThumbLook&) const = default;
};

// The session's live preview, fitted whole into its box on black, following the session's
// controller, dressed by its look. It takes no pointer events.
class CameraThumb final : public QWidget {
public:
    CameraThumb(CameraSession& session, CameraThumbLook look, QWidget* parent = nullptr);
    ~CameraThumb() override;
    XCameraPreview* preview() const { return _preview; }
    const CameraThumbLook& look() const { return _look; }
    void setLook(const CameraThumbLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;

    void follow();
    void place();

    Weak<CameraSession> _session;
    CameraThumbLook _look;
    std::optional<ListenerId> _sessionListener;
    std::optional<ListenerId> _cameraListener;
    XCameraController* _camera = nullptr;
    QPointer<XCameraPreview> _preview;
    Overlay* _overlay = nullptr;
};

} // namespace vexo
