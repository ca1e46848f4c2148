#pragma once

#include "vexo/src/media/editors/stroke_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <vector>

namespace vexo {

// The stroke in progress of an opaque pen or arrow, painted as it grows. Its outline is filled
// piece after piece; the pieces that newer points no longer change stay painted in an image over
// the scene, so a frame fills only the newest few. Each frame checks that the kept pieces are
// still the stroke's first ones and starts over when they are not, so the pixels are those of
// filling every piece afresh.
class GrowingStroke {
public:
    // Whether `look` is one it paints: an opaque pen or arrow without a head.
    static bool paints(const StrokeLook& look);

    // Paints `points` over `painter`, within `deviceRect` (device pixels).
    void paint(QPainter& painter, const QRect& deviceRect, const std::vector<StrokePoint>& points,
               const StrokeLook& look);
    // Forgets the kept pieces and their image.
    void reset();

private:
    bool keeps(const QPainter& painter, const QRect& deviceRect, const StrokeLook& look,
               const std::vector<QPainterPath>& pieces) const;
    void restart(const QPainter& painter, const QRect& deviceRect, const StrokeLook& look);

    QTransform _device;
    QRect _deviceRect;
    QColor _color;
    QPainter::RenderHints _hints;
    std::vector<QPainterPath> _kept;
    // The kept pieces filled, over `_deviceRect`; `_inked` is the part they touch.
    QImage _image;
    QRect _inked;
};

} // namespace vexo
