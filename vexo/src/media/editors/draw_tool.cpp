/*
 * Runs one session of drawing and labelling on a picture and renders the result. The constructor
 * takes snapshots of both layers and builds the editor, whose callbacks lead back to insertText,
 * cancel and apply; handleKey reaches the last two from the keyboard. Both ways of closing pass
 * through the _closed flag, reset the viewer and report to the host, but only cancel goes back to
 * the snapshots. The layers belong to PictureDrawing, so they outlast the tool.
 */
#include "vexo/src/media/editors/draw_tool.h"

#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/editor_insets.h"

#include <QPainter>

#include <cmath>

namespace vexo {

namespace {
constexpr double kNewLabelWidth = 0.9;
} // namespace

PictureDrawing::PictureDrawing(QImage source)
    : _source(std::move(source)), _drawing(_source), _entities(QSizeF(_source.size())) {}

QImage renderEditedPicture(const QImage& source, DrawImageLayer* drawing, EntityLayer* entities,
                           const CropImageLayer* crop) {
    QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSizeF size = source.size();
    {
        // The painter lives in its own scope because it must finish before the picture is returned
        // or read by the crop.
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        if (drawing != nullptr) {
            drawing->paintStrokesOnly(painter, size);
        }
        if (entities != nullptr) {
            entities->paintEntitiesOnly(painter, size);
        }
    }
    if (crop == nullptr || !crop->hasAppliedEdits()) {
        return picture;
    }
    const QSizeF exportSize = crop->exportSize();
    QImage out(static_cast<int>(exportSize.width()), static_cast<int>(exportSize.height()),
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so whatever the crop leaves uncovered would otherwise
    // be garbage.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    crop->paintExportOf(painter, picture);
    return out;
}

DrawTool::DrawTool(PictureDrawing& picture, CropCamera& camera, CropImageLayer* crop,
                   std::function<void(bool)> onClose)
    : _picture(picture), _camera(camera), _crop(crop), _onClose(std::move(onClose)) {
    // The snapshots come before the editor exists, so cancel returns to the state before any input
    // of this session.
    picture.drawing().saveSnapshot();
    picture.entities().saveSnapshot();
    _editor = makeDrawEditor(DrawEditorParts{camera, _chromeHeight, crop, &picture.entities(),
                                             [this] { insertText(); }, picture.drawing(),
                                             [this] { cancel(); }, [this] { apply(); }, _viewer});
}

DrawTool::~DrawTool() {
    // The editor holds callbacks into this tool, so it goes while the other members are still
    // alive.
    _editor.reset();
}

void DrawTool::insertText() {
    EntityLayer& entities = _picture.entities();
    if (_fitRect.isEmpty()) {
        return;
    }
    const TextViewPose pose = textEntityViewPose(_crop, _viewer.value());
    const double widthBasis = _crop != nullptr && _crop->hasAppliedEdits()
                                  ? _crop->crop().width()
                                  : entities.imageSize().width();
    const double lift = editorKeyboardLift();
    const QPointF middle(_fitRect.center().x(),
                         (_fitRect.top() + _fitRect.bottom() - (std::isnan(lift) ? 0 : lift)) / 2);
    TextEntity entity;
    entity.id = TextEntity::nextId();
    entity.align = entities.align();
    entity.colour = entities.colour();
    entity.style = entities.style();
    entity.size = entities.size();
    entity.position = toSourcePoint(middle, _crop, _camera.value(), _viewer.value());
    entity.rotation = pose.rotation;
    entity.scale = pose.scale;
    entity.width = std::floor(kNewLabelWidth * widthBasis);
    entities.insertAndEdit(std::move(entity));
}

void DrawTool::apply() {
    if (_closed) {
        return;
    }
    // Set before anything is called, so a second Enter or a call back into the tool from onClose
    // does nothing.
    _closed = true;
    _picture.entities().deselect();
    _viewer.setValue(QTransform());
    if (_onClose) {
        _onClose(true);
    }
}

void DrawTool::cancel() {
    if (_closed) {
        return;
    }
    _closed = true;
    // The fade runs on after this call, so onClose is heard while new strokes may still be
    // visible. The labels are restored without waiting for it.
    _picture.drawing().restoreSnapshotAnimated();
    _picture.entities().restoreSnapshot();
    _viewer.setValue(QTransform());
    if (_onClose) {
        _onClose(false);
    }
}

bool DrawTool::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    EntityLayer& entities = _picture.entities();
    const bool editing = entities.editingId().has_value();
    switch (key) {
    case Qt::Key_Escape:
        editing ? entities.cancelEdit() : cancel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While a label is edited, plain Enter is left to the text and Ctrl+Enter ends the edit.
        if (editing && !(modifiers & Qt::ControlModifier)) {
            return false; // a new line in the label
        }
        editing ? entities.endEdit() : apply();
        return true;
    case Qt::Key_Z:
        // During a label's edit the key is reported as unused, so Ctrl+Z does not take away a
        // stroke behind the label.
        if ((modifiers & Qt::ControlModifier) && !editing) {
            _picture.drawing().undo();
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (!editing && entities.selectedId()) {
            entities.remove(*entities.selectedId());
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace vexo
