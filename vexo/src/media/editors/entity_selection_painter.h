#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/draw_gestures.h"
#include "vexo/src/media/editors/entity_layer.h"

#include <QWidget>

namespace vexo {

// The selected label's frame and its two handles, over the scene (pointers pass through). It
// draws nothing while a label is being edited.
class EntitySelectionPainter final : public QWidget {
public:
    EntitySelectionPainter(EntityLayer& layer, CropCamera& camera, CropImageLayer* crop,
                           ViewerCamera& viewer, QWidget* parent = nullptr);
    ~EntitySelectionPainter() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EntityLayer& _layer;
    CropCamera& _camera;
    CropImageLayer* _crop;
    ViewerCamera& _viewer;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
