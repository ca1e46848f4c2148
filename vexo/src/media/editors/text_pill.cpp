/*
 * Builds one outline for a label from one rectangle per line. textPillPath works on its own copy
 * of the rectangles: it first evens out neighbouring edges that nearly agree, then adds a rounded
 * rectangle per line and patches the corners where a line meets the one above. Both passes compare
 * neighbours only, so the rectangles must come in order from top to bottom. Snapping has to come
 * first, because the patches need edges that are either equal or clearly apart.
 */
#include "vexo/src/media/editors/text_pill.h"

#include <cmath>
#include <numbers>

namespace vexo {

namespace {

constexpr double kCornerFraction = 0.2;

// Left and right from `from`, top and bottom from `into`.
QRectF xExtentOf(const QRectF& from, const QRectF& into) {
    return QRectF(QPointF(from.left(), into.top()), QPointF(from.right(), into.bottom()));
}

// True when at least one edge of `narrow` lies inside `wide` by more than 0 and less than `c`; the
// other edge may lie anywhere. Equal edges give false, so a snapped pair is not snapped again.
bool narrowerOnOneSide(const QRectF& narrow, const QRectF& wide, double c) {
    const double left = narrow.left() - wide.left();
    const double right = wide.right() - narrow.right();
    return (left > 0 && left < c) || (right > 0 && right < c);
}

double toQtDegrees(double radians) {
    // Clockwise positive with y down becomes Qt's counter-clockwise positive.
    return -radians * 180 / std::numbers::pi;
}

// Without `newPath`, arcTo links the current point to the arc's start by a straight line, so the
// arc continues the same contour.
void addPillArc(QPainterPath& path, QPointF centre, double r, double start, double sweep,
                bool newPath) {
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    if (newPath) {
        path.arcMoveTo(box, toQtDegrees(start));
    }
    path.arcTo(box, toQtDegrees(start), toQtDegrees(sweep));
}

void addJoins(QPainterPath& path, const QRectF& prev, const QRectF& cur, double r) {
    constexpr double pi = std::numbers::pi;
    const double d = 2 * r;
    // The upper line sticks out on the left. With cur.left 90, prev.left 70, cur.top 40 and r 10,
    // the arcs run (80, 40) to (90, 50) and (90, 50) to (100, 40), and the line closes the top.
    if (cur.left() - prev.left() >= d) {
        addPillArc(path, {cur.left() - r, cur.top() + r}, r, 3 * pi / 2, pi / 2, true);
        addPillArc(path, {cur.left() + r, cur.top() + r}, r, pi, pi / 2, true);
        path.lineTo(cur.left() - r, cur.top());
    }
    // Equal edges: this contour fills the notch that the two rounded corners leave beside the
    // shared edge.
    if (cur.left() == prev.left()) {
        path.moveTo(cur.left(), cur.top() - r);
        path.lineTo(cur.left(), cur.top() + r);
        addPillArc(path, {cur.left() + r, cur.top() + r}, r, pi, pi / 2, false);
        addPillArc(path, {cur.left() + r, cur.top() - r}, r, pi / 2, pi / 2, false);
    }
    if (prev.right() - cur.right() >= d) {
        addPillArc(path, {cur.right() + r, cur.top() + r}, r, 3 * pi / 2, -pi / 2, true);
        addPillArc(path, {cur.right() - r, cur.top() + r}, r, 0, -pi / 2, true);
        path.lineTo(cur.right() + r, cur.top());
    }
    if (cur.right() == prev.right()) {
        path.moveTo(cur.right(), cur.top() - r);
        path.lineTo(cur.right(), cur.top() + r);
        addPillArc(path, {cur.right() - r, cur.top() + r}, r, 0, -pi / 2, false);
        addPillArc(path, {cur.right() - r, cur.top() - r}, r, pi / 2, -pi / 2, false);
    }
    // The lower line sticks out, so the patch hangs on the upper line's bottom corner and the
    // sweeps run the other way.
    if (prev.left() - cur.left() >= d) {
        addPillArc(path, {prev.left() - r, prev.bottom() - r}, r, pi / 2, -pi / 2, true);
        addPillArc(path, {prev.left() + r, prev.bottom() - r}, r, pi, -pi / 2, true);
        path.lineTo(prev.left() - r, prev.bottom());
    }
    if (cur.right() - prev.right() >= d) {
        addPillArc(path, {prev.right() + r, prev.bottom() - r}, r, pi / 2, pi / 2, true);
        addPillArc(path, {prev.right() - r, prev.bottom() - r}, r, 0, pi / 2, true);
        path.lineTo(prev.right() + r, prev.bottom());
    }
}

} // namespace

void snapNearEqualPillEdges(std::vector<QRectF>& pills) {
    if (pills.size() < 2) {
        return;
    }
    const int count = static_cast<int>(pills.size());
    // Each visit of a pair first lets the upper line take the lower's extent (and revisits the
    // pair above), then the lower the upper's (and revisits the pair below, up to `limit`).
    struct Visit {
        int depth;
        int stage;
    };
    const long cap = 64L * count * count;
    long steps = 0;
    for (int limit = 1; limit < count; ++limit) {
        std::vector<Visit> stack{{limit, 0}};
        while (!stack.empty() && steps++ < cap) {
            const int depth = stack.back().depth;
            if (depth <= 0 || depth > limit) {
                stack.pop_back();
                continue;
            }
            QRectF& cur = pills[static_cast<std::size_t>(depth)];
            QRectF& prev = pills[static_cast<std::size_t>(depth - 1)];
            // Half the lower line's height exceeds the 0.4 of it that addJoins needs for a fillet.
            // At height 50 a settled pair differs by 0 or by at least 25, against the 20 needed.
            const double c = 0.5 * cur.height();
            if (stack.back().stage == 0) {
                // The stage advances before the push, so this visit resumes at its second half
                // once the pair above is done.
                stack.back().stage = 1;
                if (narrowerOnOneSide(prev, cur, c)) {
                    // Both edges are copied: with c 20, an upper line from 10 to 200 over a lower
                    // one from 0 to 150 becomes 0 to 150.
                    prev = xExtentOf(cur, prev);
                    stack.push_back({depth - 1, 0});
                }
                continue;
            }
            if (stack.back().stage == 1) {
                stack.back().stage = 2;
                if (narrowerOnOneSide(cur, prev, c)) {
                    cur = xExtentOf(prev, cur);
                    stack.push_back({depth + 1, 0});
                }
                continue;
            }
            stack.pop_back();
        }
    }
}

QPainterPath textPillPath(std::vector<QRectF> pills) {
    snapNearEqualPillEdges(pills);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::size_t i = 0; i < pills.size(); ++i) {
        const QRectF& cur = pills[i];
        const double r = kCornerFraction * cur.height();
        path.addRoundedRect(cur, r, r);
        if (i > 0 && std::abs(pills[i - 1].bottom() - cur.top()) < kPillJoinGap) {
            addJoins(path, pills[i - 1], cur, r);
        }
    }
    return path;
}

} // namespace vexo
