/*
 * Supplies the numbers behind stroke drawing: per-brush settings, a smooth curve through the
 * sampled points, the arrow head's size and direction, and the neon colours and lengths. The
 * functions keep no state; computeArrowAnchor() alone writes to its argument, storing the tip and
 * angle in the stroke.
 */
#include "vexo/src/media/editors/stroke_geometry.h"

#include <QLineF>

#include <algorithm>
#include <array>
#include <cmath>

namespace vexo {

namespace {

// Looked up by the enumerator's number without a range check, so the rows must stay in BrushType's
// order.
constexpr std::array<BrushSpec, 5> kBrushSpecs{{
    {0xFFFF3B30, 0.25, 1, 22, 8, true},  // pen
    {0xFFFF9500, 0.25, 1, 22, 8, true},  // arrow
    {0xFFFFCC00, 0.5, 4, 28, 10, false}, // marker
    {0xFFAF52DE, 0.5, 1, 22, 10, false}, // neon
    {0xFFFF3B30, 0.5, 1, 22, 8, true},   // eraser
}};

} // namespace

const BrushSpec& brushSpec(BrushType brush) {
    return kBrushSpecs[static_cast<std::size_t>(brush)];
}

QPainterPath smoothCenterPath(const std::vector<StrokePoint>& points) {
    QPainterPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front().position);
    const auto n = static_cast<std::ptrdiff_t>(points.size());
    const auto at = [&](std::ptrdiff_t i) {
        // Clamping repeats the end points as their own neighbours; the index is signed because the
        // first segment asks for -1.
        return points[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, n - 1))].position;
    };
    for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
        // Catmull-Rom tangents as Bézier controls, so the curve passes through every point. For x
        // = 0, 6, 12 the first segment gets controls at 1 and 4.
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) / 6;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) / 6;
        path.cubicTo(c1, c2, at(i + 1));
    }
    return path;
}

double arrowArmLength(double thickness, QSizeF imageSize) {
    const double longer = std::max(imageSize.width(), imageSize.height());
    // At thickness 5 on a 2000 by 1000 image, the candidates are 15, 40 and 10, so the arm is 40.
    return std::max(3 * thickness, std::max(0.02 * longer, 10.0));
}

void computeArrowAnchor(Stroke& stroke, QSizeF imageSize) {
    const auto& points = stroke.points;
    if (points.size() < 2) {
        return;
    }
    const QPointF tip = points.back().position;
    const double arm = arrowArmLength(stroke.thickness, imageSize);
    QPointF reference = points[points.size() - 2].position;
    // Walks back to the first point more than half an arm from the tip, so jitter in the last
    // samples does not turn the head. If none is that far, the second-to-last point stands.
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        if (QLineF(points[i].position, tip).length() > arm * 0.5) {
            reference = points[i].position;
            break;
        }
    }
    stroke.arrowTip = tip;
    // The angle points from the tip back along the stroke: one drawn to the right gives pi, not 0.
    stroke.arrowAngle = std::atan2(reference.y() - tip.y(), reference.x() - tip.x());
}

NeonColors neonColors(const QColor& color) {
    // White with a near-black second colour is avoided: such a colour goes first, paired with a
    // fixed glow.
    if (color.lightnessF() < 0.01) {
        return {color, QColor::fromRgba(kBlackNeonGlow)};
    }
    return {QColor(Qt::white), color};
}

NeonLengths neonRenderConstants(QSizeF imageSize) {
    const double shorter = std::min(imageSize.width(), imageSize.height());
    // Lengths follow the shorter side: 1000 by 2000 gives 8 and 20.
    return {0.008 * shorter, 0.02 * shorter};
}

} // namespace vexo
