#pragma once

#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/text_entity.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace vexo {

class TextEntityImages;

// What a cancelled draw tool returns the labels to.
struct EntitySnapshot {
    std::vector<TextEntity> entities;
    std::optional<QString> selectedId;
    std::optional<QString> editingId;
    TextEntityStyle style = TextEntityStyle::filled;
    TextEntityAlign align = TextEntityAlign::center;
    QColor colour = Qt::white;
    double size = 0.08;
};

// Which part of the selected label's chrome a point is on.
enum class EntitySelectionHit { leftHandle, rightHandle, frame };

// The text labels of one image: their order (later ones on top), the selected one, the one being
// edited, the look new labels take, and the state a cancelled draw tool returns to. It notifies
// after every change, so the scene, the selection chrome, the controls and the edit field follow.
class EntityLayer final : public EditLayer {
public:
    static constexpr double kMinScale = 0.01;
    // Handles are this wide on screen, and the frame reaches half of it beyond the bounds.
    static constexpr double kHandleSide = 44.0;

    explicit EntityLayer(QSizeF imageSize) : _imageSize(imageSize) {}

    QSizeF imageSize() const { return _imageSize; }
    const std::vector<TextEntity>& entities() const { return _entities; }
    bool isEmpty() const { return _entities.empty(); }

    const TextEntity* byId(const QString& id) const;
    const TextEntity* selectedEntity() const;
    const TextEntity* editingEntity() const;
    std::optional<QString> selectedId() const { return _selectedId; }
    std::optional<QString> editingId() const { return _editingId; }

    // What the controls show: the selected label's value, else the one for new labels.
    TextEntityStyle activeStyle() const;
    TextEntityAlign activeAlign() const;
    QColor activeColour() const;
    double activeFontSize() const;
    // The values new labels take.
    TextEntityStyle style() const { return _style; }
    TextEntityAlign align() const { return _align; }
    QColor colour() const { return _colour; }
    double size() const { return _size; }

    void select(const QString& id);
    void deselect();
    // Appends `entity` and starts editing it; cancelling that edit removes it again.
    void insertAndEdit(TextEntity entity);
    void beginEdit(const QString& id);
    // Ends the edit; a label left without text is removed.
    void endEdit();
    // Ends the edit: an inserted label goes, an existing one returns to how it was.
    void cancelEdit();
    void remove(const QString& id);
    void update(const QString& id, const std::function<void(TextEntity&)>& change);

    // These change the selected label, or without one the look of new labels.
    void setColour(const QColor& colour);
    void setFontSize(double size);
    void toggleAlignment();
    void cycleStyle();

    void saveSnapshot() override;
    void restoreSnapshot();
    bool hasSnapshot() const { return _snapshot.has_value(); }

    // Every label but the one being edited, in order; through `images` when given, so labels
    // that did not change are only composited.
    void paintEntitiesOnly(QPainter& painter, QSizeF imageSize,
                           TextEntityImages* images = nullptr) const;

    // A label's bounds about its centre (layout size × scale).
    QRectF boundsOf(const TextEntity& entity) const;
    // `point` (source pixels) in the label's own axes.
    static QPointF toLocal(const TextEntity& entity, QPointF point);
    // The topmost label containing `point`.
    const TextEntity* hitTest(QPointF point) const;
    // The part of the selected label's chrome at `point`; `viewScale` is view pixels per source
    // pixel (the camera's, the crop's and the viewer's scales together), so handles keep their
    // size on screen at any zoom.
    std::optional<EntitySelectionHit> hitTestSelection(QPointF point, double viewScale) const;

private:
    TextEntity* mutableById(const QString& id);

    QSizeF _imageSize;
    std::vector<TextEntity> _entities;
    std::optional<QString> _selectedId;
    std::optional<QString> _editingId;
    TextEntityStyle _style = TextEntityStyle::filled;
    TextEntityAlign _align = TextEntityAlign::center;
    QColor _colour = Qt::white;
    double _size = 0.08;
    std::optional<EntitySnapshot> _snapshot;
    std::optional<TextEntity> _preEdit;
};

} // namespace vexo
