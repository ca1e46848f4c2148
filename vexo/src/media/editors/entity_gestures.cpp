/*
 * Turns pointer input over the editor area into changes of text labels. The first pointer down
 * picks the drag kind and the selection, the scale recognizer then records the label's starting
 * pose, and each update computes a new pose from that start and writes it to the layer. Points are
 * converted to source pixels first, so camera, viewer and crop are accounted for before hit tests
 * and pose maths. Double taps and long presses go to the layer and the menu on their own paths.
 */
#include "vexo/src/media/editors/entity_gestures.h"

#include "vexo/src/media/editors/crop_image_layer.h"

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

double angleOf(QPointF v) {
    return std::atan2(v.y(), v.x());
}

} // namespace

double entityViewScale(const QTransform& camera, const QTransform& viewer,
                       const CropImageLayer* crop) {
    // Reading m11 as the scale holds while neither transform rotates. A viewer zoom of 2, a camera
    // scale of 0.5 and a crop scale of 3 give 3.
    double scale = std::abs(viewer.m11() * camera.m11());
    if (crop != nullptr && crop->hasAppliedEdits()) {
        scale *= std::abs(crop->imageTransform().effectiveScale());
    }
    return scale;
}

QTransform sourceToView(const CropImageLayer* crop, const QTransform& camera,
                        const QTransform& viewer) {
    QTransform toFrame;
    if (crop != nullptr && crop->hasAppliedEdits()) {
        // The crop's matrix acts about the image centre, so the centre is moved to the origin and
        // back around it. QTransform products apply the left factor first; without applied edits
        // this step stays the identity.
        const QSizeF half = crop->imageSize() / 2;
        toFrame = QTransform::fromTranslate(-half.width(), -half.height()) *
                  crop->imageTransform().matrix() *
                  QTransform::fromTranslate(half.width(), half.height());
    }
    return toFrame * camera * viewer;
}

// Works from the starting pose and the gesture's totals, not from the previous update, so rounding
// does not build up. A label at (50, 50) grabbed at (60, 60) and dragged to (70, 65) lands at (60,
// 55).
EntityPose movedEntityPose(const EntityGestureStart& start, QPointF p, double gestureScale,
                           double gestureRotation) {
    return {start.position + (p - start.anchor),
            std::max(EntityLayer::kMinScale, start.scale * gestureScale),
            start.rotation + gestureRotation};
}

EntityPose handleEntityPose(const EntityGestureStart& start, QPointF p, bool leftHandle) {
    // The pointer's travel is turned into the label's own axes, so that x runs along its width.
    const QPointF moved = QTransform().rotateRadians(-start.rotation).map(p - start.anchor);
    const double side = leftHandle ? -1.0 : 1.0;
    // The label grows about its centre, so the width changes by twice the travel: 10 outward on a
    // width of 100 gives 1.2, and the side moves from 50 to 60. The sign makes outward positive
    // for the left handle too. A zero width keeps the scale, and a factor driven negative past the
    // centre ends at the minimum scale.
    const double factor = start.width != 0 ? (2 * moved.x() * side + start.width) / start.width : 1;
    return {start.position, std::max(EntityLayer::kMinScale, start.scale * factor),
            start.rotation + angleOf(p - start.position) - angleOf(start.anchor - start.position)};
}

EntityGestures::EntityGestures(QWidget& surface, EntityLayer& layer, CropCamera& camera,
                               CropImageLayer* crop, ViewerCamera& viewer,
                               std::function<void()> onSelect, std::function<void()> onDeselect)
    : _surface(surface)
    , _layer(layer)
    , _camera(camera)
    , _crop(crop)
    , _viewer(viewer)
    , _onSelect(std::move(onSelect))
    , _onDeselect(std::move(onDeselect))
    , _area(surface) {
    // The gate: a label selected takes every pointer; otherwise only pointers on a label.
    _area.hitTest = [this](QPointF at) {
        return _layer.selectedEntity() != nullptr || _layer.hitTest(toSource(at)) != nullptr;
    };
    _area.onPointer = [this](const PointerEvent& event) { pointer(event); };
    _scale.onStart = [this](const ScaleStartDetails& d) { scaleStart(d); };
    _scale.onUpdate = [this](const ScaleUpdateDetails& d) { scaleUpdate(d); };
    _tap.onDoubleTap = [this](QPointF at) { doubleTap(at); };
    _longPress.onLongPress = [this](QPointF at) { longPress(at); };
    _area.add(_scale);
    _area.add(_tap);
    _area.add(_longPress);
}

EntityGestures::~EntityGestures() {
    // The menu's remove action captures this object, so the menu must not outlive it.
    closeMenu();
    _area.remove(_longPress);
    _area.remove(_tap);
    _area.remove(_scale);
}

void EntityGestures::closeMenu() {
    // The QPointer reads null if the menu has already been deleted elsewhere, for example with its
    // parent widget.
    if (_menu) {
        delete _menu.data();
    }
}

QPointF EntityGestures::toSource(QPointF local) const {
    return toSourcePoint(local, _crop, _camera.value(), _viewer.value());
}

double EntityGestures::viewScale() const {
    return entityViewScale(_camera.value(), _viewer.value(), _crop);
}

void EntityGestures::pointer(const PointerEvent& event) {
    if (event.isStart()) {
        // Only the first pointer chooses the drag; a second finger joins it as a pinch. The choice
        // stands until the last pointer lifts.
        if (_down.empty()) {
            beginDrag(toSource(event.position));
        }
        _down.insert(event.pointer);
    } else if (event.isEnd()) {
        _down.erase(event.pointer);
        if (_down.empty()) {
            _drag.reset();
        }
    }
}

void EntityGestures::beginDrag(QPointF source) {
    if (_layer.selectedEntity() != nullptr) {
        // The current selection is tested before other labels, so its handles and frame win where
        // another label overlaps them.
        if (const auto hit = _layer.hitTestSelection(source, viewScale())) {
            if (*hit == EntitySelectionHit::frame) {
                _drag = Drag::move;
            } else {
                _drag = Drag::handle;
                _leftHandle = *hit == EntitySelectionHit::leftHandle;
            }
            return;
        }
    }
    if (const TextEntity* entity = _layer.hitTest(source)) {
        _layer.select(entity->id);
        if (_onSelect) {
            _onSelect();
        }
        _drag = Drag::move;
        return;
    }
    if (_layer.selectedEntity() != nullptr) {
        _layer.deselect();
        if (_onDeselect) {
            _onDeselect();
        }
    }
    // A press on no label still records a drag, of kind none, which makes scaleUpdate ignore the
    // rest of the gesture.
    _drag = Drag::none;
}

void EntityGestures::scaleStart(const ScaleStartDetails& details) {
    _start.anchor = toSource(details.focalPoint);
    if (const TextEntity* e = _layer.selectedEntity()) {
        _start.position = e->position;
        _start.scale = e->scale;
        _start.rotation = e->rotation;
        // The bounds already include the label's scale, so this width is in source pixels like the
        // pointer travel it is compared with.
        _start.width = _layer.boundsOf(*e).width();
    }
}

void EntityGestures::scaleUpdate(const ScaleUpdateDetails& details) {
    const TextEntity* selected = _layer.selectedEntity();
    // The selection is looked up again on each update, since the label may have been removed or
    // deselected during the gesture.
    if (selected == nullptr || (_drag != Drag::move && _drag != Drag::handle)) {
        return;
    }
    const QPointF p = toSource(details.focalPoint);
    const EntityPose pose = _drag == Drag::move
                                ? movedEntityPose(_start, p, details.scale, details.rotation)
                                : handleEntityPose(_start, p, _leftHandle);
    _layer.update(selected->id, [&](TextEntity& e) {
        e.position = pose.position;
        e.scale = pose.scale;
        e.rotation = pose.rotation;
    });
}

void EntityGestures::doubleTap(QPointF local) {
    if (const TextEntity* entity = _layer.hitTest(toSource(local))) {
        _layer.beginEdit(entity->id);
        if (_onSelect) {
            _onSelect();
        }
    }
}

void EntityGestures::longPress(QPointF local) {
    const TextEntity* selected = _layer.selectedEntity();
    // Only the selected label opens a menu, and its handles and the margin around its frame count
    // as well.
    if (selected == nullptr || !_layer.hitTestSelection(toSource(local), viewScale())) {
        return;
    }
    closeMenu();
    QWidget* host = _surface.parentWidget() != nullptr ? _surface.parentWidget() : &_surface;
    // The id is copied because the menu acts later, when the entity pointer may no longer be
    // valid.
    const QString id = selected->id;
    auto* menu = new EntityMenu(
        _surface.mapTo(host, local),
        [this, id] {
            _layer.remove(id);
            if (_onDeselect) {
                _onDeselect();
            }
        },
        host);
    menu->show();
    menu->raise();
    _menu = menu;
}

} // namespace vexo
