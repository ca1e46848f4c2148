/*
 * Defines shared curve constants, each from its two Bézier control points in the order x1, y1, x2,
 * y2.
 */
#include "vexo/src/anim/named_curves.h"

namespace vexo::Curves {

const CubicCurve easeIn{0.42, 0.0, 1.0, 1.0};
const CubicCurve easeInOut{0.42, 0.0, 0.58, 1.0};
const CubicCurve easeOutCubic{0.215, 0.61, 0.355, 1.0};
const CubicCurve easeOutBack{0.175, 0.885, 0.32, 1.275};
const CubicCurve glide{0.38, 0.7, 0.125, 1.0};

} // namespace vexo::Curves
