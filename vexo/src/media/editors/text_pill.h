#pragma once

#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace vexo {

// Lines whose pill rectangles lie this close (or closer) vertically are joined.
inline constexpr double kPillJoinGap = 15.0;

// Gives near-equal neighbouring edges the same x extent, lower lines pulling upper ones along:
// two consecutive lines whose left (or right) edges differ by less than half the lower line's
// height snap together, and a snap propagates through earlier lines while they qualify too. The
// propagation is bounded, so adversarial widths cannot make it run away.
void snapNearEqualPillEdges(std::vector<QRectF>& pills);

// The joined pill outline of a label's lines (one rectangle per line, top to bottom): rounded
// rectangles (radius 0.2 × height), joined where consecutive lines touch: a shared edge runs
// straight, and where one line is wider by at least twice the radius the narrower line's corner
// is squared off and a concave fillet joins the two. Filled with the winding rule.
QPainterPath textPillPath(std::vector<QRectF> pills);

} // namespace vexo
