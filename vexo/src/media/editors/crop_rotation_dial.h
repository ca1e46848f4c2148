#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/crop_image_layer.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <vector>

class QPainter;

namespace vexo {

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
