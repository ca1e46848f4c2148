#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/crop_image_layer.h"

#include <QRectF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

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

// The dial's band below the crop: a horizontal drag turns the image freely (about 3.61 px a
// degree, to the right anticlockwise) and a double tap springs it back to upright.
class CropRotationDial final : public QWidget {
public:
    // The height the crop screen keeps free under the crop for the dial.
    static constexpr double kBandHeight = 82.0;
    // 207 × π ÷ 180 view pixels of drag per degree.
    static constexpr double kPixelsPerDegree = 3.6128315516282616;
    static constexpr std::chrono::milliseconds kDoubleTapWindow{300};

    CropRotationDial(CropImageLayer& layer, CropCamera& camera, QWidget* parent = nullptr);
    ~CropRotationDial() override;

    // The band in view pixels: from the crop's bottom edge down to the bottom of the editor;
    // empty while the camera is not laid out or the crop reaches the bottom.
    QRectF band() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void pointer(const PointerEvent& event);
    void start(PointerKind kind, QPointF at);
    void move(QPointF at);
    void finish();
    void countTap();

    CropImageLayer& _layer;
    CropCamera& _camera;
    GestureArea _area;
    DragRecognizer _claim;
    bool _active = false;
    bool _dragging = false;
    double _startAngle = 0.0;
    double _dragDistance = 0.0;
    QPointF _travel;
    QPointF _last;
    PointerKind _kind = PointerKind::touch;
    int _tapCount = 0;
    TimerPtr _tapTimer;
    Unsubscribe _unsubscribe;
};

// One dot of the dial's scale in frame space, with its label on the tens.
struct CropDialMark {
    QPointF position;
    // The dot's own turn (radians), which its label follows.
    double angle = 0.0;
    bool major = false;
    QString label;
};

// The dots of the dial for a crop, its turn `angle` (radians) and the visible frame area: every
// even degree either side of the lowest point of a circle as wide as the view, whose lowest
// point lies 42 view pixels (`p` frame pixels each) below the crop.
std::vector<CropDialMark> cropDialMarks(const QRectF& crop, const QRectF& visible, double angle,
                                        double p);
// Paints the dial's dots, labels and needle under the crop (canvas in frame space).
void paintCropRotationDial(QPainter& painter, const QRectF& crop, const QRectF& visible,
                           double angle, double p);

} // namespace vexo
