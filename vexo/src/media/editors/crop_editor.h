#pragma once

#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/editor.h"
#include "vexo/src/media/editors/entity_layer.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vexo {

// The crop editor's row of buttons: cancel, quarter turn, mirror (tinted with the brand colour
// while the image is mirrored), aspect preset and done.
class CropControls final : public QWidget {
public:
    struct Actions {
        std::function<void()> cancel;
        std::function<void()> rotate;
        std::function<void()> mirror;
        std::function<void()> aspect;
        std::function<void()> done;
    };

    explicit CropControls(Actions actions, QWidget* parent = nullptr);

    void setMirrored(bool mirrored);
    bool mirrored() const { return _mirrored; }
    // The ratio the crop keeps (width per height), which the aspect button's name says; none
    // while the crop is free.
    void setAspect(std::optional<double> widthPerHeight) { _aspect = widthPerHeight; }

private:
    void paintIcons();

    Actions _actions;
    bool _mirrored = false;
    std::optional<double> _aspect;
    std::array<QLabel*, 5> _icons{};
};

// Paints the crop editor's scene: the layer's viewport, then the rotation dial under the crop,
// then any strokes and labels made earlier, following the committed image transform and not
// clipped by the crop frame.
class CropScenePainter final : public ScenePainter {
public:
    CropScenePainter(CropCamera& camera, CropImageLayer& layer, DrawImageLayer* drawing = nullptr,
                     EntityLayer* entities = nullptr);
    void paint(QPainter& painter, QSizeF size) override;

private:
    void paintEdits(QPainter& painter, const QTransform& camera);

    CropCamera& _camera;
    CropImageLayer& _layer;
    DrawImageLayer* _drawing;
    EntityLayer* _entities;
};

// The aspect presets in the order the aspect button steps through them: free, 1:1, 4:5, 16:9
// (width per height).
inline constexpr std::array<std::optional<double>, 4> kCropAspectPresets{std::nullopt, 1.0, 0.8,
                                                                         16.0 / 9.0};

// The crop editor over a borrowed layer and camera: scene, pinch and pan, the rotation dial and
// the crop handles above it, and the button row. Every editor starts its preset cycle at free,
// whatever lock the layer kept. `cancel` and `apply` come from the hosting screen; a drawing and
// labels made earlier show over the picture.
std::unique_ptr<Editor> makeCropEditor(CropCamera& camera, CropImageLayer& layer,
                                       std::function<void()> cancel, std::function<void()> apply,
                                       DrawImageLayer* drawing = nullptr,
                                       EntityLayer* entities = nullptr);

} // namespace vexo
