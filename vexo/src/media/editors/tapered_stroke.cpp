#include "vexo/src/media/editors/tapered_stroke.h"

#include <QLineF>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace vexo {

namespace {

constexpr double kMinWidthFraction = 0.08;
constexpr int kTailPoints = 8;
// Turns sharper than 20 degrees (its cosine) get a round join.
constexpr double kRoundJoinCos = 0.93969262078590838;
// How far, in source pixels, one piece of a tapered outline reaches.
constexpr double kPieceExtent = 256;

double cubicBlend(double a, double b, double c, double d, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

QPointF cubicBezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) {
    return {cubicBlend(p0.x(), p1.x(), p2.x(), p3.x(), t),
            cubicBlend(p0.y(), p1.y(), p2.y(), p3.y(), t)};
}

// The outline of a tapered stroke over distinct centres.
//
// Filling one quadrilateral per step and a disc per centre, each a subpath of its own, gave a
// path whose every scanline crossed thousands of edges: 200 strokes took seconds to fill. Here
// the steps are chained into runs, each one closed polygon: the left offsets forward and the
// right ones back. That polygon's winding number is the sum of its quadrilaterals' (their shared
// edges cancel), so as long as each quadrilateral is simple and turns the stroke's way, the run
// fills exactly what they would. A step whose quadrilateral twists (the inner side of a turn
// tighter than the stroke is wide) gets its own trapezoid and ends the run; ends and sharp
// turns get discs, softer turns are closed by the averaged normals, less than a pixel from
// round.
//
// The rasteriser keeps each row's cells in a sorted list, so one path across a wide picture
// costs about the square of its width. The runs are therefore grouped into pieces no wider than
// kPieceExtent, filled one by one; every place two pieces meet lies under a disc.
class TaperedOutline {
public:
    TaperedOutline(const std::vector<QPointF>& centres, const std::vector<double>& radii)
        : _centres(centres), _radii(radii) {
        startPiece();
    }

    std::vector<QPainterPath> build() && {
        addDisc(_centres.front(), _radii.front());
        if (_centres.size() < 2) {
            return std::move(_pieces);
        }
        computeNormals();
        for (std::size_t i = 0; i + 1 < _centres.size(); ++i) {
            addStep(i);
        }
        closeRun();
        addDisc(_centres.back(), _radii.back());
        return std::move(_pieces);
    }

private:
    static QPointF unit(QPointF v) { return v / std::hypot(v.x(), v.y()); }
    static double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

    QPainterPath& piece() { return _pieces.back(); }
    void startPiece() {
        _pieces.emplace_back();
        piece().setFillRule(Qt::WindingFill);
    }
    void addDisc(QPointF centre, double radius) { piece().addEllipse(centre, radius, radius); }

    void computeNormals() {
        const std::size_t n = _centres.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const QPointF d = unit(_centres[i + 1] - _centres[i]);
            _stepNormals.emplace_back(-d.y(), d.x());
        }
        _vertexNormals.push_back(_stepNormals.front());
        _sharp.push_back(false);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const QPointF in = _stepNormals[i - 1];
            const QPointF out = _stepNormals[i];
            const QPointF sum = in + out;
            const bool sharp = QPointF::dotProduct(in, out) < kRoundJoinCos;
            _sharp.push_back(sharp);
            _vertexNormals.push_back(sharp ? out : unit(sum));
        }
        _vertexNormals.push_back(_stepNormals.back());
        _sharp.push_back(false);
    }

    // Where step `i` meets its ends: across the averaged normal at a soft turn, across the
    // step's own at a sharp one (the averaged normal would thin the step there).
    QPointF normalAt(std::size_t vertex, std::size_t step) const {
        return _sharp[vertex] ? _stepNormals[step] : _vertexNormals[vertex];
    }
    std::array<QPointF, 4> corners(std::size_t i) const {
        const QPointF na = normalAt(i, i) * _radii[i];
        const QPointF nb = normalAt(i + 1, i) * _radii[i + 1];
        const QPointF a = _centres[i];
        const QPointF b = _centres[i + 1];
        return {a + na, a - na, b - nb, b + nb};
    }

    // Whether the step's quadrilateral (left start, right start, right end, left end) is convex
    // and wound the way every untwisted step is.
    static bool isSimple(const std::array<QPointF, 4>& q) {
        for (std::size_t k = 0; k < 4; ++k) {
            const QPointF a = q[(k + 1) % 4] - q[k];
            const QPointF b = q[(k + 2) % 4] - q[(k + 1) % 4];
            if (!(cross(a, b) > 0)) {
                return false;
            }
        }
        return true;
    }

    void addStep(std::size_t i) {
        if (_sharp[i]) {
            closeRun();
            addDisc(_centres[i], _radii[i]);
        }
        const std::array<QPointF, 4> q = corners(i);
        if (!isSimple(q)) {
            closeRun();
            addTrapezoid(i);
            return;
        }
        if (!_left.empty() && !_runExtent.contains(q[2])) {
            // A long run ends here; the disc covers the seam with the next.
            closeRun();
            addDisc(_centres[i], _radii[i]);
        }
        if (_left.empty()) {
            _left.push_back(q[0]);
            _right.push_back(q[1]);
            _runExtent = QRectF(_centres[i], QSizeF())
                             .adjusted(-kPieceExtent, -kPieceExtent, kPieceExtent, kPieceExtent);
        }
        _right.push_back(q[2]);
        _left.push_back(q[3]);
    }

    // A step on its own: its own normal at both ends, and discs so it joins its neighbours.
    void addTrapezoid(std::size_t i) {
        const QPointF n = _stepNormals[i];
        const QPointF a = _centres[i];
        const QPointF b = _centres[i + 1];
        const QPointF na = n * _radii[i];
        const QPointF nb = n * _radii[i + 1];
        piece().addPolygon(QPolygonF{a + na, a - na, b - nb, b + nb, a + na});
        piece().closeSubpath();
        addDisc(a, _radii[i]);
        addDisc(b, _radii[i + 1]);
    }

    void closeRun() {
        if (_left.empty()) {
            return;
        }
        // Wound like the discs, so where they overlap the winding adds up instead of cancelling.
        QPolygonF polygon(_right.begin(), _right.end());
        polygon.append(QPolygonF(_left.rbegin(), _left.rend()));
        polygon.append(_right.front());
        piece().addPolygon(polygon);
        piece().closeSubpath();
        _left.clear();
        _right.clear();
        const QRectF bounds = piece().controlPointRect();
        if (std::max(bounds.width(), bounds.height()) > kPieceExtent) {
            startPiece();
        }
    }

    std::vector<QPainterPath> _pieces;
    const std::vector<QPointF>& _centres;
    const std::vector<double>& _radii;
    std::vector<QPointF> _stepNormals;
    std::vector<QPointF> _vertexNormals;
    std::vector<bool> _sharp;
    std::vector<QPointF> _left;
    std::vector<QPointF> _right;
    QRectF _runExtent;
};

} // namespace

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

std::vector<QPainterPath> taperedStrokePieces(const std::vector<StrokePoint>& raw, double thickness,
                                              double tailFactor) {
    const std::vector<StrokePoint> points = resampleStrokePoints(raw);
    if (points.size() < 2) {
        return {};
    }
    const std::vector<double> widths = taperedWidths(points, thickness, tailFactor);
    std::vector<QPointF> centres;
    std::vector<double> radii;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (centres.empty() || points[i].position != centres.back()) {
            centres.push_back(points[i].position);
            radii.push_back(widths[i] / 2);
        }
    }
    std::vector<QPainterPath> pieces = TaperedOutline(centres, radii).build();
    std::erase_if(pieces, [](const QPainterPath& piece) { return piece.isEmpty(); });
    return pieces;
}

} // namespace vexo
