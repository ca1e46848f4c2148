/*
 * Turns touches into moves, zooms and turns of the layer's transform. The pointer handler counts
 * fingers and opens or closes the layer's interaction, while the scale recognizer's callbacks
 * write the transform in between. A running gesture lives in the transform's gesture scale and
 * rotation, and its end folds them into the lasting values.
 */
#include "vexo/src/media/editors/crop_gestures.h"

#include "vexo/src/core/time_context.h"
#include "vexo/src/media/media_host.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo {

namespace {

constexpr double kCropCameraLaidOut = 1e-9;

// Guards the divisions in toFrame; one axis is enough because the camera scales both alike.
bool cameraLaidOut(const QTransform& camera) {
    return std::abs(camera.m11()) >= kCropCameraLaidOut;
}

} // namespace

std::optional<QRectF> cropAreaInView(const CropImageLayer& layer, const QTransform& camera) {
    if (!cameraLaidOut(camera)) {
        return std::nullopt;
    }
    const double s = camera.m11();
    const QRectF crop = layer.crop();
    return QRectF(QPointF(crop.left() * s + camera.dx(), crop.top() * s + camera.dy()),
                  QPointF(crop.right() * s + camera.dx(), crop.bottom() * s + camera.dy()));
}

CropGestures::CropGestures(CropImageLayer& layer, CropCamera& camera, QWidget* parent)
    : QWidget(parent)
    , _layer(layer)
    , _camera(camera)
    , _area(*this, GestureArea::Behavior::translucent) {
    _area.onPointer = [this](const PointerEvent& event) {
        if (event.isStart()) {
            if (_pointers++ == 0 && !_layer.draggingHandle() && !_layer.turningDial()) {
                _layer.setPinching(true);
                _layer.beginInteraction();
            }
        } else if (event.isEnd()) {
            _pointers = std::max(0, _pointers - 1);
            // A touch refused because a handle or the dial was active did not set pinching, so its
            // end leaves their interaction open.
            if (_pointers == 0 && _layer.pinching()) {
                _layer.setPinching(false);
                _layer.endInteraction();
            }
        }
    };
    _scale.onStart = [this](const ScaleStartDetails& d) { scaleStart(d); };
    _scale.onUpdate = [this](const ScaleUpdateDetails& d) { scaleUpdate(d); };
    _scale.onEnd = [this](const ScaleEndDetails&) { scaleEnd(); };
    _area.add(_scale);
}

CropGestures::~CropGestures() {
    // The recognizer is declared after the area and so destroyed first; it has to leave the area
    // while both still exist.
    _area.remove(_scale);
}

double CropGestures::limitedGestureScale(double scale, double factor, double fillScale,
                                         double imageWidth) {
    // With fill scale 1 and scale 1, a factor of 20 stops at 10, while 0.5 gives about 0.73
    // through the rubber band. The division by `scale` at the end turns the total back into a
    // gesture factor.
    const double bounded = std::min(scale * factor, CropImageLayer::kMaxZoom * fillScale);
    double total = bounded;
    if (bounded < fillScale) {
        const double u = (fillScale - bounded) * imageWidth;
        const double d = 9 * fillScale * imageWidth;
        total = fillScale - (0.55 * u * d / (d + 0.55 * u)) / imageWidth;
    }
    return total / scale;
}

QPointF CropGestures::toFrame(QPointF focal) const {
    const QTransform& camera = _camera.value();
    const QSizeF size = _layer.imageSize();
    return QPointF((focal.x() - camera.dx()) / camera.m11() - size.width() / 2,
                   (focal.y() - camera.dy()) / camera.m22() - size.height() / 2);
}

void CropGestures::scaleStart(const ScaleStartDetails& details) {
    _scaled = false;
    _ignoring = _layer.draggingHandle() || !_layer.pinching() || !cameraLaidOut(_camera.value());
    if (_ignoring) {
        return;
    }
    // The image point under the fingers, in the image's own coordinates, which scaleUpdate holds
    // in place.
    _anchor = _layer.imageTransform().matrix().inverted().map(toFrame(details.focalPoint));
}

void CropGestures::scaleUpdate(const ScaleUpdateDetails& details) {
    if (_ignoring) {
        return;
    }
    if (details.scale != 1.0) {
        _scaled = true;
    }
    UserTransform t = _layer.imageTransform();
    // A mirrored image turns the other way on screen, so the sign is reversed to follow the
    // fingers.
    t.gestureRotation = t.flip >= 0 ? details.rotation : -details.rotation;
    t.gestureScale =
        limitedGestureScale(t.scale, details.scale, _layer.fillScale(), _layer.imageSize().width());
    // The anchored image point stays under the fingers.
    t.translation = toFrame(details.focalPoint) - t.linear().map(_anchor);
    _layer.setImageTransform(t);
}

void CropGestures::scaleEnd() {
    if (_ignoring) {
        _ignoring = false;
        return;
    }
    UserTransform t = _layer.imageTransform();
    t.scale *= t.gestureScale;
    t.gestureScale = 1.0;
    t.rotation += t.gestureRotation;
    t.gestureRotation = 0.0;
    _layer.setImageTransform(t);
    // A zoom is a deliberate choice of scale and becomes the floor at once; a mere move or turn
    // leaves that to the layer's own test.
    if (_scaled) {
        _layer.setRotationFloor(t.scale);
    } else {
        _layer.captureRotationFloor();
    }
}

} // namespace vexo
