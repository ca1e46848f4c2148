/*
 * Turns a scale gesture into either a stroke or a pan and zoom of the viewer. start picks the mode
 * by pointer count, update feeds the stroke or recomputes the viewer from the stored origin, and
 * end clears the mode so the next gesture can choose again.
 */
#include "vexo/src/media/editors/draw_gestures.h"

#include <algorithm>

namespace vexo {

namespace {
constexpr double kMaxZoomPerGesture = 4.0;
} // namespace

QTransform pannedViewer(const QTransform& origin, QPointF originFocal, QPointF focal, double k) {
    // Zooming holds the focal point still. From an identity origin with originFocal (100, 50),
    // focal (120, 50) and k 2, the point (110, 50) goes to (120, 50) and then to (140, 50). The
    // lower bound of 1 keeps a pinch from shrinking the view below its origin.
    const double zoom = std::clamp(k, 1.0, kMaxZoomPerGesture);
    // Qt's matrices apply left to right: the origin matrix first, the pan last.
    return origin * QTransform::fromTranslate(-originFocal.x(), -originFocal.y()) *
           QTransform::fromScale(zoom, zoom) *
           QTransform::fromTranslate(originFocal.x(), originFocal.y()) *
           QTransform::fromTranslate(focal.x() - originFocal.x(), focal.y() - originFocal.y());
}

DrawGestures::DrawGestures(QWidget& surface, DrawImageLayer& layer, CropCamera& camera,
                           CropImageLayer* crop, ViewerCamera& viewer)
    : _layer(layer), _camera(camera), _crop(crop), _viewer(viewer), _area(surface) {
    _scale.onStart = [this](const ScaleStartDetails& d) { start(d); };
    _scale.onUpdate = [this](const ScaleUpdateDetails& d) { update(d); };
    _scale.onEnd = [this](const ScaleEndDetails&) { end(); };
    _area.add(_scale);
}

DrawGestures::~DrawGestures() {
    _area.remove(_scale);
}

QPointF DrawGestures::toSource(QPointF local) const {
    return toSourcePoint(local, _crop, _camera.value(), _viewer.value());
}

void DrawGestures::resetOrigin(QPointF focal, double scale) {
    _originFocal = focal;
    _originScale = scale;
    _originViewer = _viewer.value();
}

void DrawGestures::start(const ScaleStartDetails& details) {
    _pointerCount = details.pointerCount;
    if (!_mode) {
        if (details.pointerCount == 1) {
            _mode = Mode::drawing;
            // The camera's scale without the viewer's zoom: zooming in never thins the brush in
            // source pixels.
            _layer.beginStroke(toSource(details.focalPoint), _camera.value().m11());
        } else {
            _mode = Mode::panning;
        }
    }
    resetOrigin(details.focalPoint, 1.0);
}

void DrawGestures::update(const ScaleUpdateDetails& details) {
    if (!_mode) {
        return;
    }
    if (details.pointerCount != _pointerCount) {
        _pointerCount = details.pointerCount;
        if (_mode == Mode::drawing && details.pointerCount > 1) {
            // A second finger discards the stroke, and panning then lasts until end, even back at
            // one finger.
            _layer.cancelStroke();
            _mode = Mode::panning;
        }
        // The focal point jumps when a finger is added or lifted; a new origin keeps that from
        // moving the view.
        resetOrigin(details.focalPoint, details.scale);
    }
    if (_mode == Mode::drawing) {
        _layer.addPoint(toSource(details.focalPoint));
        return;
    }
    // Scale is counted from the origin: 1.5 there and 3.0 now give 2.
    const double k = _originScale != 0 ? details.scale / _originScale : 1.0;
    _viewer.setValue(pannedViewer(_originViewer, _originFocal, details.focalPoint, k));
}

void DrawGestures::end() {
    if (_mode == Mode::drawing) {
        _layer.endStroke();
    }
    _mode.reset();
}

} // namespace vexo
