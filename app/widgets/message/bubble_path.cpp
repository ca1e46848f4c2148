/*
 * Traces a closed, clockwise outline whose sides each stop where the next corner's quarter arc
 * begins.
 */
#include "app/widgets/message/bubble_path.h"

#include <algorithm>

namespace tovik {

QPainterPath bubblePath(const QRectF& rect, const BubbleCorners& corners) {
    // Half the shorter side caps every radius, so that two arcs on one side cannot overlap: in a
    // rectangle of 100 by 30 a radius of 18 becomes 15, and one of 12 stays. A radius of 0 gives a
    // square corner.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const auto fit = [limit](double radius) { return std::clamp(radius, 0.0, limit); };
    const double tl = fit(corners.topLeft);
    const double tr = fit(corners.topRight);
    const double bl = fit(corners.bottomLeft);
    const double br = fit(corners.bottomRight);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace tovik
