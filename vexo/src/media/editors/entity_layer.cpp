/*
 * Keeps the ordered list of text labels together with the selected and edited ids, and the
 * defaults used while nothing is selected. Changes go through methods that end by notifying
 * listeners, which is what makes the scene repaint. An edit begins with insertAndEdit or beginEdit
 * and closes with endEdit or cancelEdit, and a saved pre-edit copy tells the two beginnings apart.
 * Hit tests map a source point into a label's own unrotated, centred axes and compare it with the
 * scaled bounds.
 */
#include "vexo/src/media/editors/entity_layer.h"

#include "vexo/src/media/editors/text_entity_images.h"
#include "vexo/src/media/editors/text_entity_painter.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexo {

namespace {

// Half-open: left ≤ x < right and top ≤ y < bottom.
bool containsHalfOpen(const QRectF& rect, QPointF p) {
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() &&
           p.y() < rect.bottom();
}

QRectF squareAround(QPointF centre, double side) {
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

} // namespace

// The returned pointer refers into the vector, so adding or removing labels can invalidate it;
// hold the id across such calls.
const TextEntity* EntityLayer::byId(const QString& id) const {
    const auto found = std::find_if(_entities.begin(), _entities.end(),
                                    [&](const TextEntity& e) { return e.id == id; });
    return found == _entities.end() ? nullptr : &*found;
}

TextEntity* EntityLayer::mutableById(const QString& id) {
    return const_cast<TextEntity*>(std::as_const(*this).byId(id));
}

const TextEntity* EntityLayer::selectedEntity() const {
    return _selectedId ? byId(*_selectedId) : nullptr;
}

const TextEntity* EntityLayer::editingEntity() const {
    return _editingId ? byId(*_editingId) : nullptr;
}

// This and the next three getters report the selected label's value, or the layer's default when
// no label is selected.
TextEntityStyle EntityLayer::activeStyle() const {
    const TextEntity* e = selectedEntity();
    return e != nullptr ? e->style : _style;
}

TextEntityAlign EntityLayer::activeAlign() const {
    const TextEntity* e = selectedEntity();
    return e != nullptr ? e->align : _align;
}

QColor EntityLayer::activeColour() const {
    const TextEntity* e = selectedEntity();
    return e != nullptr ? e->colour : _colour;
}

double EntityLayer::activeFontSize() const {
    const TextEntity* e = selectedEntity();
    return e != nullptr ? e->size : _size;
}

// The id is not checked against the list; an unknown one makes selectedEntity return null.
// Selecting the same id again sends no notice.
void EntityLayer::select(const QString& id) {
    if (_selectedId == id) {
        return;
    }
    _selectedId = id;
    notifyListeners();
}

void EntityLayer::deselect() {
    if (!_selectedId) {
        return;
    }
    _selectedId.reset();
    notifyListeners();
}

void EntityLayer::insertAndEdit(TextEntity entity) {
    // Taken before the move below, which may leave the entity's id empty.
    const QString id = entity.id;
    _entities.push_back(std::move(entity));
    _selectedId = id;
    _editingId = id;
    // No pre-edit copy marks the label as new, so cancelEdit removes it instead of restoring it.
    _preEdit.reset();
    notifyListeners();
}

void EntityLayer::beginEdit(const QString& id) {
    const TextEntity* entity = byId(id);
    if (entity == nullptr) {
        return;
    }
    // The whole label is copied, so cancelling also undoes style, colour and pose changes made
    // during the edit.
    _preEdit = *entity;
    _selectedId = id;
    _editingId = id;
    notifyListeners();
}

void EntityLayer::endEdit() {
    if (!_editingId) {
        return;
    }
    const QString id = *std::exchange(_editingId, std::nullopt);
    _preEdit.reset();
    const TextEntity* entity = byId(id);
    // A label left without text is dropped. Spaces count as text, so a label of blanks stays. The
    // early return avoids a second notice, as remove sends its own.
    if (entity != nullptr && entity->text.isEmpty()) {
        remove(id);
        return;
    }
    notifyListeners();
}

void EntityLayer::cancelEdit() {
    if (!_editingId) {
        return;
    }
    const QString id = *std::exchange(_editingId, std::nullopt);
    std::optional<TextEntity> before = std::exchange(_preEdit, std::nullopt);
    // Without a copy the label was inserted for this edit and goes away entirely.
    if (!before) {
        remove(id);
        return;
    }
    if (TextEntity* entity = mutableById(id)) {
        *entity = std::move(*before);
    }
    notifyListeners();
}

void EntityLayer::remove(const QString& id) {
    const auto removed = std::erase_if(_entities, [&](const TextEntity& e) { return e.id == id; });
    if (removed == 0) {
        return;
    }
    // Selection and editing must not keep naming a label that is gone.
    if (_selectedId == id) {
        _selectedId.reset();
    }
    if (_editingId == id) {
        _editingId.reset();
    }
    notifyListeners();
}

// The change runs on the stored label in place, so it must not add or remove labels, which could
// invalidate the reference it was given. An unknown id neither runs it nor notifies.
void EntityLayer::update(const QString& id, const std::function<void(TextEntity&)>& change) {
    TextEntity* entity = mutableById(id);
    if (entity == nullptr) {
        return;
    }
    change(*entity);
    notifyListeners();
}

// Like the three setters below, writes to the selected label, or to the default if there is none,
// and notifies even when the value stays the same. Changing a label leaves the default untouched.
void EntityLayer::setColour(const QColor& colour) {
    if (TextEntity* e = _selectedId ? mutableById(*_selectedId) : nullptr) {
        e->colour = colour;
    } else {
        _colour = colour;
    }
    notifyListeners();
}

void EntityLayer::setFontSize(double size) {
    if (TextEntity* e = _selectedId ? mutableById(*_selectedId) : nullptr) {
        e->size = size;
    } else {
        _size = size;
    }
    notifyListeners();
}

void EntityLayer::toggleAlignment() {
    if (TextEntity* e = _selectedId ? mutableById(*_selectedId) : nullptr) {
        e->align = nextAlign(e->align);
    } else {
        _align = nextAlign(_align);
    }
    notifyListeners();
}

void EntityLayer::cycleStyle() {
    if (TextEntity* e = _selectedId ? mutableById(*_selectedId) : nullptr) {
        e->style = nextStyle(e->style);
    } else {
        _style = nextStyle(_style);
    }
    notifyListeners();
}

void EntityLayer::saveSnapshot() {
    _snapshot = EntitySnapshot{_entities, _selectedId, _editingId, _style, _align, _colour, _size};
}

// The snapshot is copied out and kept, so a later restore can return to the same state. With none
// saved, nothing changes and no notice goes out.
void EntityLayer::restoreSnapshot() {
    if (!_snapshot) {
        return;
    }
    _entities = _snapshot->entities;
    _selectedId = _snapshot->selectedId;
    _editingId = _snapshot->editingId;
    _style = _snapshot->style;
    _align = _snapshot->align;
    _colour = _snapshot->colour;
    _size = _snapshot->size;
    _preEdit.reset();
    notifyListeners();
}

void EntityLayer::paintEntitiesOnly(QPainter& painter, QSizeF imageSize,
                                    TextEntityImages* images) const {
    std::vector<const TextEntity*> shown;
    for (const TextEntity& entity : _entities) {
        // The label being edited is left out of this painting.
        if (entity.id != _editingId) {
            shown.push_back(&entity);
        }
    }
    if (images != nullptr) {
        images->paint(painter, shown, imageSize);
        return;
    }
    for (const TextEntity* entity : shown) {
        paintTextEntity(painter, *entity, imageSize);
    }
}

// Centred on the origin, unrotated, in source pixels. A layout of 100 by 20 at scale 2 spans -100
// to 100 and -20 to 20.
QRectF EntityLayer::boundsOf(const TextEntity& entity) const {
    const QSizeF size = TextEntityLayout(entity, _imageSize).size() * entity.scale;
    return QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height());
}

// Undoes the position first and the rotation second. For a label at (100, 100) turned by 90
// degrees, the point (100, 110) becomes (10, 0).
QPointF EntityLayer::toLocal(const TextEntity& entity, QPointF point) {
    return QTransform().rotateRadians(-entity.rotation).map(point - entity.position);
}

const TextEntity* EntityLayer::hitTest(QPointF point) const {
    // Goes from the last label to the first, since later ones are painted over earlier ones and
    // the topmost should win.
    for (auto it = _entities.rbegin(); it != _entities.rend(); ++it) {
        if (containsHalfOpen(boundsOf(*it), toLocal(*it, point))) {
            return &*it;
        }
    }
    return nullptr;
}

std::optional<EntitySelectionHit> EntityLayer::hitTestSelection(QPointF point,
                                                                double viewScale) const {
    const TextEntity* selected = selectedEntity();
    // Written as a negated comparison so that NaN is refused along with zero and negative scales,
    // before the division below.
    if (selected == nullptr || !(viewScale > 0)) {
        return std::nullopt;
    }
    const QPointF local = toLocal(*selected, point);
    const QRectF bounds = boundsOf(*selected);
    // Dividing by the view scale keeps the handles' size on screen constant: 44 view pixels at a
    // scale of 2 are 22 source pixels.
    const double side = kHandleSide / viewScale;
    // Handles come before the frame because their squares overlap it; on a label so narrow that
    // both squares meet, the left one wins.
    if (containsHalfOpen(squareAround(QPointF(bounds.left(), 0), side), local)) {
        return EntitySelectionHit::leftHandle;
    }
    if (containsHalfOpen(squareAround(QPointF(bounds.right(), 0), side), local)) {
        return EntitySelectionHit::rightHandle;
    }
    // The frame reaches half a handle beyond the bounds on each side, so with a side of 22 a 100
    // by 20 label answers over 122 by 42.
    const double reach = side / 2;
    if (containsHalfOpen(bounds.adjusted(-reach, -reach, reach, reach), local)) {
        return EntitySelectionHit::frame;
    }
    return std::nullopt;
}

} // namespace vexo
