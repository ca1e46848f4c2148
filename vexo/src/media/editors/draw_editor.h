#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/draw_gestures.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/editor.h"
#include "vexo/src/media/editors/entity_gestures.h"
#include "vexo/src/media/editors/entity_layer.h"
#include "vexo/src/media/editors/text_entity_images.h"
#include "vexo/src/media/editors/text_entity_painter.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

// Paints the draw editor's scene: the source with its strokes and labels under the viewer's zoom
// and the camera; after a crop, only what lies inside the crop shows (strokes outside it stay in
// the layer and show again if the crop is undone).
class DrawScenePainter final : public ScenePainter {
public:
    DrawScenePainter(CropCamera& camera, CropImageLayer* crop, DrawImageLayer& drawing,
                     EntityLayer* entities, ViewerCamera& viewer);
    void paint(QPainter& painter, QSizeF size) override;

private:
    CropCamera& _camera;
    CropImageLayer* _crop;
    DrawImageLayer& _drawing;
    EntityLayer* _entities;
    ViewerCamera& _viewer;
    TextEntityImages _labels;
};

// What the draw editor is built over: borrowed layers and cameras (the caller keeps them alive
// and owns them) and the hosting screen's actions.
struct DrawEditorParts {
    CropCamera& camera;
    // The height of the hosting screen's bottom tool chrome.
    ValueEmitter<double>& chromeHeight;
    CropImageLayer* crop = nullptr;
    EntityLayer* entities = nullptr;
    // Adds a new label and starts editing it.
    std::function<void()> insertText;
    DrawImageLayer& drawing;
    std::function<void()> cancel;
    std::function<void()> apply;
    ViewerCamera& viewer;
};

// The pointer surface of the draw editor: drawing below, labels above (when there is a label
// layer), in one widget so the labels' gate decides which of the two takes each pointer.
class DrawEditorSurface final : public QWidget {
public:
    DrawEditorSurface(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                      QWidget* parent = nullptr);
    ~DrawEditorSurface() override;

    DrawGestures& drawGestures() const { return *_draw; }
    EntityGestures* entityGestures() const { return _entities.get(); }

private:
    std::unique_ptr<DrawGestures> _draw;
    std::unique_ptr<EntityGestures> _entities;
};

// The draw editor over borrowed layers: the scene, the drawing and label gestures, the edit
// field, the size slider and the selection chrome, and the panel that follows the mode. It
// starts in draw mode with the brush, colours and thicknesses the drawing layer kept.
std::unique_ptr<Editor> makeDrawEditor(const DrawEditorParts& parts);

} // namespace vexo
