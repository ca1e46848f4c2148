#pragma once

#include "vexo/src/media/camera/camera_page_model.h"

#include <QRectF>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vexo {

class CameraBackgroundPicker;
class CameraButton;
class CameraCircleButton;
class CameraPage;
class CameraThumb;
class MicPermissionBanner;
class PhotoVideoSwap;

// The page's content: the preview slot, the controls docked to the bottom, or the error view.
// It lays its children out itself, since their places follow the card or page frame.
class CameraPageView final : public QWidget {
public:
    CameraPageView(CameraPage& page, CameraPageModel& model, QWidget* parent);

    void refresh();

    bool wide() const;

    // A step of the flight: the preview, the frame and the controls move on.
    void flightMoved();

    // The card on a wide window, the whole page otherwise.
    QRectF frame() const;

protected:
    void paintEvent(QPaintEvent*) override;

    // A camera with a slash, 44 across, above the message.
    void paintErrorGlyph(QPainter& painter) const;

    void resizeEvent(QResizeEvent*) override;

    void mousePressEvent(QMouseEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;

private:
    // The preview in its slot, or on its way there from the cell.
    void placePreview(const QRectF& slot);

    void setControlsOpacity(double opacity);

    void layOut();

    CameraPage& _page;
    CameraPageModel& _model;
    CameraThumb* _thumb;
    QWidget* _controls;
    PhotoVideoSwap* _swap;
    CameraButton* _shutter;
    CameraCircleButton* _close;
    CameraCircleButton* _flip;
    CameraBackgroundPicker* _background;
    QLabel* _notice;
    MicPermissionBanner* _banner = nullptr;
    QLabel* _errorText;
    QPushButton* _errorClose;
};

} // namespace vexo
