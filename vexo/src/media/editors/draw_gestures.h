#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/draw_image_layer.h"

#include <QPointF>
#include <QTransform>

#include <optional>

namespace vexo {

// The draw editor's pan and zoom on top of the camera.
using ViewerCamera = ValueEmitter<QTransform>;

// The viewer matrix of a pan-zoom gesture: `origin` zoomed by `k` (held to 1..4, so one gesture
// only zooms in, at most four times) about the gesture's first focal point, then moved with the
// focal point.
QTransform pannedViewer(const QTransform& origin, QPointF originFocal, QPointF focal, double k);

// Draws with one finger (or the mouse) and pans and zooms the viewer with two, a touchpad pinch
// or scroll, or Ctrl+wheel, which never draw. A second finger during a stroke discards the
// stroke and pans instead. Takes pointers in an area of `surface` (areas made later lie above).
class DrawGestures {
public:
    DrawGestures(QWidget& surface, DrawImageLayer& layer, CropCamera& camera, CropImageLayer* crop,
                 ViewerCamera& viewer);
    ~DrawGestures();
    DrawGestures(const DrawGestures&) = delete;
    DrawGestures& operator=(const DrawGestures&) = delete;

    enum class Mode { drawing, panning };
    std::optional<Mode> mode() const { return _mode; }

private:
    QPointF toSource(QPointF local) const;
    void start(const ScaleStartDetails& details);
    void update(const ScaleUpdateDetails& details);
    void end();
    void resetOrigin(QPointF focal, double scale);

    DrawImageLayer& _layer;
    CropCamera& _camera;
    CropImageLayer* _crop;
    ViewerCamera& _viewer;
    GestureArea _area;
    ScaleRecognizer _scale;
    std::optional<Mode> _mode;
    int _pointerCount = 0;
    QPointF _originFocal;
    double _originScale = 1.0;
    QTransform _originViewer;
};

} // namespace vexo
