#include "vexo/src/media/editors/stroke_geometry.h"

#include <QLineF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr std::array<BrushSpec, 5> kBrushSpecs{{
    {0xFFFF3B30, 0.25, 1, 22, 8, true},  // pen
    {0xFFFF9500, 0.25, 1, 22, 8, true},  // arrow
    {0xFFFFCC00, 0.5, 4, 28, 10, false}, // marker
    {0xFFAF52DE, 0.5, 1, 22, 10, false}, // neon
    {0xFFFF3B30, 0.5, 1, 22, 8, true},   // eraser
}};

constexpr double kMinWidthFraction = 0.08;
constexpr int kTailPoints = 8;

double cubicBlend(double a, double b, double c, double d, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

QPointF cubicBezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) {
    return {cubicBlend(p0.x(), p1.x(), p2.x(), p3.x(), t),
            cubicBlend(p0.y(), p1.y(), p2.y(), p3.y(), t)};
}

} // namespace

const BrushSpec& brushSpec(BrushType brush) {
    return kBrushSpecs[static_cast<std::size_t>(brush)];
}

std::vector<StrokePoint> resampleStrokePoints(const std::vector<StrokePoint>& points) {
    if (points.size() < 4) {
        return points;
    }
    std::vector<StrokePoint> out;
    for (std::size_t i = 0; i + 3 < points.size(); ++i) {
        const StrokePoint& p0 = points[i];
        const StrokePoint& p1 = points[i + 1];
        const StrokePoint& p2 = points[i + 2];
        const StrokePoint& p3 = points[i + 3];
        const double middle = QLineF(p1.position, p2.position).length();
        const int steps = std::clamp(static_cast<int>(std::floor(middle / 6)), 24, 48);
        const double step = 1.0 / steps;
        // Repeated addition, not i / steps: the count of samples follows the rounding of the sum.
        for (double t = 0; t < 1; t += step) {
            out.push_back({cubicBezier(p0.position, p1.position, p2.position, p3.position, t),
                           p0.speed + (p3.speed - p0.speed) * t,
                           cubicBlend(p0.width, p1.width, p2.width, p3.width, t)});
        }
    }
    out.push_back(points.back());
    return out;
}

std::vector<double> taperedWidths(const std::vector<StrokePoint>& points, double thickness,
                                  double tailFactor) {
    const std::size_t n = points.size();
    std::vector<double> widths(n);
    for (std::size_t i = 0; i < n; ++i) {
        double w = points[i].width > 0 ? points[i].width : thickness;
        const std::size_t fromEnd = n - 1 - i;
        if (tailFactor < 1 && fromEnd < kTailPoints) {
            w *= (static_cast<double>(fromEnd) / kTailPoints) * (1 - tailFactor) + tailFactor;
        }
        widths[i] = std::max(w, kMinWidthFraction * thickness);
    }
    return widths;
}

QPainterPath taperedStrokePath(const std::vector<StrokePoint>& raw, double thickness,
                               double tailFactor) {
    const std::vector<StrokePoint> points = resampleStrokePoints(raw);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (points.size() < 2) {
        return path;
    }
    const std::vector<double> widths = taperedWidths(points, thickness, tailFactor);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i].position;
        const QPointF b = points[i + 1].position;
        const double length = QLineF(a, b).length();
        if (length == 0) {
            continue;
        }
        const QPointF normal = QPointF(-(b.y() - a.y()), b.x() - a.x()) / length;
        const QPointF na = normal * (widths[i] / 2);
        const QPointF nb = normal * (widths[i + 1] / 2);
        path.addPolygon(QPolygonF{a + na, a - na, b - nb, b + nb, a + na});
        path.closeSubpath();
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double r = widths[i] / 2;
        path.addEllipse(points[i].position, r, r);
    }
    return path;
}

QPainterPath smoothCenterPath(const std::vector<StrokePoint>& points) {
    QPainterPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front().position);
    const auto n = static_cast<std::ptrdiff_t>(points.size());
    const auto at = [&](std::ptrdiff_t i) {
        return points[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, n - 1))].position;
    };
    for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) / 6;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) / 6;
        path.cubicTo(c1, c2, at(i + 1));
    }
    return path;
}

double arrowArmLength(double thickness, QSizeF imageSize) {
    const double longer = std::max(imageSize.width(), imageSize.height());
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
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        if (QLineF(points[i].position, tip).length() > arm * 0.5) {
            reference = points[i].position;
            break;
        }
    }
    stroke.arrowTip = tip;
    stroke.arrowAngle = std::atan2(reference.y() - tip.y(), reference.x() - tip.x());
}

NeonColors neonColors(const QColor& color) {
    if (color.lightnessF() < 0.01) {
        return {color, QColor::fromRgba(kBlackNeonGlow)};
    }
    return {QColor(Qt::white), color};
}

NeonLengths neonRenderConstants(QSizeF imageSize) {
    const double shorter = std::min(imageSize.width(), imageSize.height());
    return {0.008 * shorter, 0.02 * shorter};
}

} // namespace vexo
