/*
 * Puts the draw editor together from borrowed layers and cameras. makeDrawEditor wraps each widget
 * in a factory that takes its parent later, and a shared mode emitter links them: label gestures
 * and the panel write it, and the panel shows draw or text controls by it. The scene painter reads
 * the layers and cameras directly on each paint, so the editor is set to repaint when a camera
 * changes.
 */
#include "vexo/src/media/editors/draw_editor.h"

#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/draw_editor_controls.h"
#include "vexo/src/media/editors/entity_selection_painter.h"
#include "vexo/src/media/editors/size_slider_overlay.h"
#include "vexo/src/media/editors/text_edit_overlay.h"

#include <QPainter>

namespace vexo {

DrawScenePainter::DrawScenePainter(CropCamera& camera, CropImageLayer* crop,
                                   DrawImageLayer& drawing, EntityLayer* entities,
                                   ViewerCamera& viewer)
    : _camera(camera), _crop(crop), _drawing(drawing), _entities(entities), _viewer(viewer) {}

void DrawScenePainter::paint(QPainter& painter, QSizeF) {
    const QTransform& camera = _camera.value();
    // The negated test also turns away NaN, which a plain `<= 0` would let through; returning
    // before save() keeps the painter's state stack balanced.
    if (!(camera.m11() > 0)) {
        return;
    }
    painter.save();
    // A combined transform acts on points before those already set, so a source point goes through
    // the camera first and the viewer's zoom last.
    painter.setTransform(_viewer.value(), true);
    painter.setTransform(camera, true);
    if (_crop == nullptr || !_crop->hasAppliedEdits()) {
        _drawing.paintSourceAndStrokes(painter);
        if (_entities != nullptr) {
            _entities->paintEntitiesOnly(painter, _drawing.imageSize(), &_labels);
        }
    } else {
        // The clip is set before the image's own transform, so the crop rectangle stays put while
        // the matrix moves the picture beneath it.
        painter.setClipRect(_crop->crop(), Qt::IntersectClip);
        // The two translations make the matrix act about the image's centre: for an 800 by 600
        // image, the point (400, 300) reaches it as (0, 0).
        const QSizeF half = _crop->imageSize() / 2;
        painter.translate(half.width(), half.height());
        painter.setTransform(_crop->imageTransform().matrix(), true);
        painter.translate(-half.width(), -half.height());
        _drawing.paintSourceAndStrokes(painter);
        if (_entities != nullptr) {
            _entities->paintEntitiesOnly(painter, _crop->imageSize(), &_labels);
        }
    }
    painter.restore();
}

DrawEditorSurface::DrawEditorSurface(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                                     QWidget* parent)
    : QWidget(parent) {
    _draw = std::make_unique<DrawGestures>(*this, parts.drawing, parts.camera, parts.crop,
                                           parts.viewer);
    if (parts.entities != nullptr) {
        _entities = std::make_unique<EntityGestures>(
            *this, *parts.entities, parts.camera, parts.crop, parts.viewer,
            [&mode] { mode.setValue(EditorMode::text); },
            [&mode] { mode.setValue(EditorMode::draw); });
    }
}

DrawEditorSurface::~DrawEditorSurface() = default;

std::unique_ptr<Editor> makeDrawEditor(const DrawEditorParts& parts) {
    // The widgets get the mode by reference only; the lambdas that capture this pointer keep it
    // alive for them.
    auto mode = std::make_shared<ValueEmitter<EditorMode>>(EditorMode::draw);
    EditorPart controls = [parts, mode](QWidget* parent) -> QWidget* {
        return new DrawEditorControls(parts, *mode, parent);
    };
    EditorPart gestures = [parts, mode](QWidget* parent) -> QWidget* {
        return new DrawEditorSurface(parts, *mode, parent);
    };
    std::vector<EditorPart> overlays{
        [parts](QWidget* parent) -> QWidget* {
            EntityLayer* entities = parts.entities;
            return new TextEditOverlay(
                entities, parts.chromeHeight, parts.camera, parts.viewer, parts.crop,
                [entities] {
                    if (entities != nullptr) {
                        entities->endEdit();
                    }
                },
                parent);
        },
        [parts, mode](QWidget* parent) -> QWidget* {
            return new SizeSliderOverlay(parts, *mode, parent);
        },
    };
    // The selection painter takes a reference, so it needs a label layer; the text overlay takes a
    // pointer and is built either way.
    if (parts.entities != nullptr) {
        overlays.push_back([parts](QWidget* parent) -> QWidget* {
            return new EntitySelectionPainter(*parts.entities, parts.camera, parts.crop,
                                              parts.viewer, parent);
        });
    }
    auto editor = std::make_unique<Editor>(
        std::move(controls), std::move(gestures), std::move(overlays),
        std::make_shared<DrawScenePainter>(parts.camera, parts.crop, parts.drawing, parts.entities,
                                           parts.viewer));
    editor->add(parts.drawing);
    if (parts.crop != nullptr) {
        editor->add(*parts.crop);
    }
    if (parts.entities != nullptr) {
        editor->add(*parts.entities);
    }
    editor->repaintOn(parts.camera);
    editor->repaintOn(parts.viewer);
    editor->addDispose([mode] { mode->dispose(); });
    return editor;
}

} // namespace vexo
