#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/draw_gestures.h"
#include "vexo/src/media/editors/entity_layer.h"
#include "vexo/src/media/editors/entity_menu.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

namespace vexo {

// View pixels per source pixel of a label's chrome: the viewer's zoom, the camera's scale and,
// after a crop, the crop's own zoom (its scale and the running gesture's), so the 44 px handles
// keep their drawn size after a crop zoom.
double entityViewScale(const QTransform& camera, const QTransform& viewer,
                       const CropImageLayer* crop);

// The editor area's point for a source point (the inverse of `toSourcePoint`).
QTransform sourceToView(const CropImageLayer* crop, const QTransform& camera,
                        const QTransform& viewer);

// Where a label stood when a gesture on it began.
struct EntityGestureStart {
    QPointF anchor; // the source point the gesture began at
    QPointF position;
    double scale = 1.0;
    double rotation = 0.0;
    double width = 1.0; // of its bounds
};

struct EntityPose {
    QPointF position;
    double scale = 1.0;
    double rotation = 0.0;
};

// A move: follows the focal point `p`, scales by the pinch (never below 0.01) and turns with it.
EntityPose movedEntityPose(const EntityGestureStart& start, QPointF p, double gestureScale,
                           double gestureRotation);
// A handle drag: the label grows uniformly about its centre so that the dragged side follows
// the pointer along the label's own x axis, and turns with the pointer about the centre.
EntityPose handleEntityPose(const EntityGestureStart& start, QPointF p, bool leftHandle);

// Selects, moves, pinches, turns and resizes labels, starts their editing on a double tap and
// opens their menu on a long press or right click. Its area on `surface` lies above the drawing
// gestures and takes a pointer only when a label is selected or the pointer is on a label;
// others fall through to the drawing below.
class EntityGestures {
public:
    EntityGestures(QWidget& surface, EntityLayer& layer, CropCamera& camera, CropImageLayer* crop,
                   ViewerCamera& viewer, std::function<void()> onSelect,
                   std::function<void()> onDeselect);
    ~EntityGestures();
    EntityGestures(const EntityGestures&) = delete;
    EntityGestures& operator=(const EntityGestures&) = delete;

    enum class Drag { none, move, handle };
    std::optional<Drag> drag() const { return _drag; }
    EntityMenu* menu() const { return _menu; }
    void closeMenu();

private:
    QPointF toSource(QPointF local) const;
    double viewScale() const;
    void pointer(const PointerEvent& event);
    void beginDrag(QPointF source);
    void scaleStart(const ScaleStartDetails& details);
    void scaleUpdate(const ScaleUpdateDetails& details);
    void doubleTap(QPointF local);
    void longPress(QPointF local);

    QWidget& _surface;
    EntityLayer& _layer;
    CropCamera& _camera;
    CropImageLayer* _crop;
    ViewerCamera& _viewer;
    std::function<void()> _onSelect;
    std::function<void()> _onDeselect;
    GestureArea _area;
    ScaleRecognizer _scale;
    TapRecognizer _tap;
    LongPressRecognizer _longPress;
    std::set<int> _down;
    std::optional<Drag> _drag;
    bool _leftHandle = false;
    EntityGestureStart _start;
    QPointer<EntityMenu> _menu;
};

} // namespace vexo
