#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/crop_image_layer.h"

#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vexo {

// The eight invisible handles on the crop's corners and edges, whose drags reshape the crop, and
// the white edge highlights while the shape is locked or an edge is dragged. Pointers on a
// handle reach nothing below it.
class CropAreaOverlay final : public QWidget {
public:
    enum class Handle { topLeft, topRight, bottomLeft, bottomRight, top, left, bottom, right };

    static constexpr double kMinimumSide = 44.0;

    CropAreaOverlay(CropImageLayer& layer, CropCamera& camera, QWidget* parent = nullptr);
    ~CropAreaOverlay() override;

    // Where a handle takes pointers around the crop's area `area` (view pixels). The bottom ones
    // reach only 22 px below the crop, leaving the band under it to the rotation dial.
    static QRectF hitRect(Handle handle, const QRectF& area);
    // The area after dragging `handle` by `delta`: the handle's edges move, a locked shape
    // (height per unit of width) is restored, the sides stay at least 44 px and the area stays
    // inside `bounds`.
    static QRectF dragged(Handle handle, const QRectF& area, QPointF delta,
                          std::optional<double> lock, const QRectF& bounds);

    std::optional<Handle> activeHandle() const { return _active; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct HandleArea {
        Handle handle;
        std::unique_ptr<GestureArea> area;
        std::unique_ptr<DragRecognizer> drag;
    };

    void rebuild();
    void dragStart(Handle handle);
    void dragUpdate(Handle handle, QPointF delta);
    void dragEnd(Handle handle);

    CropImageLayer& _layer;
    CropCamera& _camera;
    std::optional<QRectF> _areaRect;
    std::optional<Handle> _active;
    std::set<Handle> _ignored;
    std::vector<HandleArea> _handles;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
