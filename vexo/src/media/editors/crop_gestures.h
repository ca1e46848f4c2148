#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/crop_image_layer.h"

#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace vexo {

// The crop editor's camera: frame pixels to view pixels, one uniform scale and a translation.
using CropCamera = ValueEmitter<QTransform>;

// The crop in view space, or none while the camera is not laid out.
std::optional<QRectF> cropAreaInView(const CropImageLayer& layer, const QTransform& camera);

// Moves, zooms and turns the image with one or two fingers, a touchpad pinch or turn, or
// Ctrl+wheel, over the whole editor area. It takes an interaction only while neither a crop
// handle nor the rotation dial holds one.
class CropGestures final : public QWidget {
public:
    CropGestures(CropImageLayer& layer, CropCamera& camera, QWidget* parent = nullptr);
    ~CropGestures() override;

    // The gesture scale for a pinch by `factor` from `scale`: a hard stop at ten times the fill
    // scale, and below the fill scale a rubber band that resists more the further it goes.
    static double limitedGestureScale(double scale, double factor, double fillScale,
                                      double imageWidth);

private:
    QPointF toFrame(QPointF focal) const;
    void scaleStart(const ScaleStartDetails& details);
    void scaleUpdate(const ScaleUpdateDetails& details);
    void scaleEnd();

    CropImageLayer& _layer;
    CropCamera& _camera;
    GestureArea _area;
    ScaleRecognizer _scale;
    QPointF _anchor;
    int _pointers = 0;
    bool _ignoring = false;
    bool _scaled = false;
};

} // namespace vexo
