/*
 * Keeps two child widgets over a black rounded background: the live preview, and an overlay that
 * paints the brackets and the icon. A notification from the session runs follow(), which swaps the
 * preview widget when the controller is another one. Notifications from the camera, resizes and
 * look changes run place(), which fits the preview into the box, clips it and keeps the overlay on
 * top. The session is held weakly, so the thumb can outlive it.
 */
#include "vexo/src/media/camera/camera_thumb.h"

#include "vexo/src/media/camera/camera_controls.h"
#include "vexo/src/media/design.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo {
namespace {

// The picker's camera cell's mark: a camera in the top-right corner of the box, 8 from its
// edges.
void paintCameraCellIcon(QPainter& painter, QSizeF box, const QColor& color) {
    constexpr double kSide = 24;
    constexpr double kPadding = 8;
    // In a box 100 wide the icon spans 68 to 92 across and 8 to 32 down.
    const QRectF icon(box.width() - kPadding - kSide, kPadding, kSide, kSide);
    // A camera body with its viewfinder hump and lens, on a 24-unit grid.
    const double unit = kSide / 24;
    const QPointF origin = icon.topLeft();
    const auto at = [&](double x, double y) { return origin + QPointF(x * unit, y * unit); };
    QPainterPath body;
    body.addRoundedRect(QRectF(at(2, 6), at(22, 20)), 2.5 * unit, 2.5 * unit);
    body.addRect(QRectF(at(8, 4), at(16, 7)));
    QPainterPath lens;
    lens.addEllipse(at(12, 13), 4 * unit, 4 * unit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The hump (4 to 7) overlaps the body (6 to 20), and the path's odd-even fill would leave that
    // overlap as a hole; simplified() merges the two outlines first. Cutting out radius 4 and
    // painting a disc of 2.5 leaves a clear ring 1.5 wide.
    painter.fillPath(body.simplified().subtracted(lens), color);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(at(12, 13), 2.5 * unit, 2.5 * unit);
    painter.restore();
}

} // namespace

// The corner brackets and the cell's camera icon over the preview, at the thumb's look.
class CameraThumb::Overlay final : public QWidget {
public:
    explicit Overlay(CameraThumb& thumb) : QWidget(&thumb), _thumb(thumb) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const CameraThumbLook& look = _thumb.look();
        QPainter painter(this);
        if (look.guideline > 0) {
            painter.setOpacity(look.guideline);
            CameraGuidelinePainter{colors().onMedia()}.paint(painter, size());
        }
        if (look.cellIcon > 0) {
            // setOpacity() replaces the value set for the brackets rather than multiplying it, so
            // mid-flight each mark gets its own opacity.
            painter.setOpacity(look.cellIcon);
            paintCameraCellIcon(painter, size(), colors().onMedia());
        }
    }

private:
    CameraThumb& _thumb;
};

CameraThumb::CameraThumb(CameraSession& session, CameraThumbLook look, QWidget* parent)
    : QWidget(parent), _session(weak(&session)), _look(look) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _sessionListener = session.addListener([this] { follow(); });
    // Made before the first follow(), because place() raises the overlay without checking it.
    _overlay = new Overlay(*this);
    follow();
}

CameraThumb::~CameraThumb() {
    if (_camera && _cameraListener) {
        _camera->removeListener(*_cameraListener);
    }
    if (auto* session = _session.get(); session && _sessionListener) {
        session->removeListener(*_sessionListener);
    }
}

void CameraThumb::setLook(const CameraThumbLook& look) {
    if (look == _look) {
        return;
    }
    _look = look;
    place();
    update();
    _overlay->update();
}

void CameraThumb::follow() {
    CameraSession* session = _session.get();
    XCameraController* camera = session ? session->controller() : nullptr;
    // The session also notifies on a flip, where the controller can be the same; its preview then
    // stays and is only placed again.
    if (camera == _camera) {
        place();
        return;
    }
    if (_camera && _cameraListener) {
        _camera->removeListener(*_cameraListener);
    }
    _cameraListener.reset();
    // The QPointer clears itself on this delete, so without a new camera place() stops after
    // raising the overlay.
    delete _preview;
    _camera = camera;
    if (camera) {
        _preview = camera->buildPreview(this);
        _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        _cameraListener = camera->addListener([this] { place(); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        _preview->show();
    }
    place();
    update();
}

void CameraThumb::place() {
    _overlay->raise();
    if (!_preview || !_camera) {
        return;
    }
    // The whole preview shows, fitted and centred.
    QSizeF fitted = size();
    if (const auto& preview = _camera->value().previewSize;
        preview && preview->width() > 0 && preview->height() > 0) {
        // A 1280x720 preview in a 100x100 box becomes 100x56.25 with its top at 21.875 before
        // rounding; with no usable size yet it fills the box.
        fitted = preview->scaled(size(), Qt::KeepAspectRatio);
    }
    const QRect placed =
        QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted)
            .toRect();
    _preview->setGeometry(placed);
    // The preview keeps inside the box's rounded corners where it reaches them.
    QPainterPath corners;
    if (_look.cornerRadius > 0) {
        // The clip is in the preview's own coordinates: for a preview placed at y 22, the box's
        // outline starts at -22. A radius of 0 leaves the path empty.
        corners.addRoundedRect(QRectF(rect()).translated(-placed.topLeft()), _look.cornerRadius,
                               _look.cornerRadius);
    }
    _preview->setClipPath(corners);
}

void CameraThumb::resizeEvent(QResizeEvent*) {
    _overlay->setGeometry(rect());
    place();
}

void CameraThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(rect()), _look.cornerRadius, _look.cornerRadius);
}

} // namespace vexo
