/*
 * Paints the play, pause and transfer glyphs as antialiased paths. Each painter works out its
 * shape from the size it is given; the play and pause shapes keep their own size, while the ring
 * grows with the shorter side of the box. The painter's state is saved and restored around the
 * drawing, so the caller's pen, brush and hints survive.
 */
#include "vexo/src/media/video_painters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo {

void PlayTrianglePainter::paint(QPainter& painter, QSizeF size) const {
    // In a 48 by 48 box x0 = 16.5 + 1.5 = 18 and y0 = 15.
    const double x0 = (size.width() - 15.0) / 2.0 + 1.5;
    const double y0 = (size.height() - 18.0) / 2.0;
    QPainterPath triangle;
    triangle.moveTo(x0, y0);
    triangle.lineTo(x0 + 15.0, y0 + 9.0);
    triangle.lineTo(x0, y0 + 18.0);
    triangle.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, color);
    painter.restore();
}

void PauseBarsPainter::paint(QPainter& painter, QSizeF size) const {
    const double x0 = (size.width() - 13.5) / 2.0;
    const double y0 = (size.height() - 18.0) / 2.0;
    QPainterPath bars;
    bars.addRoundedRect(QRectF(x0, y0, 4.5, 18.0), 2.25, 2.25);
    bars.addRoundedRect(QRectF(x0 + 9.0, y0, 4.5, 18.0), 2.25, 2.25);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bars, color);
    painter.restore();
}

void RadialRingPainter::paint(QPainter& painter, QSizeF size) const {
    const double radius = std::min(size.width(), size.height()) / 2.0 - kInset;
    // A box whose shorter side is 9.5 or less has no room for a ring.
    if (radius <= 0) {
        return;
    }
    // Qt measures angles counter-clockwise from three o'clock; the ring's are clockwise from
    // the same place, so both signs flip.
    double startRadians = 0;
    double sweepRadians = 0;
    if (progress) {
        startRadians = -std::numbers::pi / 2;
        sweepRadians = std::clamp(*progress, 0.0, 1.0) * 2 * std::numbers::pi;
    } else {
        startRadians = spin - std::numbers::pi / 2;
        sweepRadians = std::numbers::pi / 2;
    }
    if (sweepRadians <= 0) {
        return;
    }
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const QRectF circle(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPainterPath arc;
    // The full circle is a closed ellipse, so it has no ends for the round caps to mark.
    if (sweepRadians >= 2 * std::numbers::pi) {
        arc.addEllipse(circle);
    } else {
        const double toDegrees = 180.0 / std::numbers::pi;
        // Without this move arcTo would first draw a line from the path's origin. A progress of
        // 0.25 starts at 90 degrees in Qt's terms and spans -90: from the top to three o'clock.
        arc.arcMoveTo(circle, -startRadians * toDegrees);
        arc.arcTo(circle, -startRadians * toDegrees, -sweepRadians * toDegrees);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // drawPath fills as well as strokes, so a brush set by the caller would fill the ring.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
    painter.restore();
}

} // namespace vexo
