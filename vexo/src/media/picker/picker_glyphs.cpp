/*
 * Draws the picker's small line icons and builds its fonts from the host's body font. The two
 * painters replace the pen and brush without restoring them, so callers set their own before
 * drawing on.
 */
#include "vexo/src/media/picker/picker_glyphs.h"

#include "vexo/src/media/media_host.h"

#include <QPainter>
#include <QPolygonF>

namespace vexo {

QFont fontOf(int pixelSize, int weight) {
    QFont font = MediaHost::current().body();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintChevron(QPainter& painter, QPointF centre, double size, const QColor& colour,
                  Qt::ArrowType direction) {
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The stroke spans 2a along its long side and a along its short one: size 14 gives a of about
    // 4.7, so a down chevron is about 9.3 wide and 4.7 high.
    const double a = size / 3;
    QPolygonF points;
    if (direction == Qt::LeftArrow) {
        points << centre + QPointF(a / 2, -a) << centre + QPointF(-a / 2, 0)
               << centre + QPointF(a / 2, a);
    } else {
        // Directions other than left and up are drawn as down.
        const double sign = direction == Qt::UpArrow ? -1 : 1;
        points << centre + QPointF(-a, -sign * a / 2) << centre + QPointF(0, sign * a / 2)
               << centre + QPointF(a, -sign * a / 2);
    }
    painter.drawPolyline(points);
}

void paintCheck(QPainter& painter, QPointF centre, double size, const QColor& colour) {
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // With size 13, a is 5: the stroke runs from (-5, 0) down to (-1.7, 3.5) and up to (5, -3.5)
    // about the centre.
    const double a = size / 2.6;
    QPolygonF points;
    points << centre + QPointF(-a, 0) << centre + QPointF(-a / 3, a * 0.7)
           << centre + QPointF(a, -a * 0.7);
    painter.drawPolyline(points);
}

} // namespace vexo
