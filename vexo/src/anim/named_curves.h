#pragma once

#include "vexo/src/anim/curves.h"

namespace vexo::Curves {

// The curves the media screens name, as the exact cubic Béziers (never QEasingCurve's
// look-alikes, which are other polynomials).

// Cubic Bézier 0.42, 0.0, 1.0, 1.0.
extern const CubicCurve easeIn;
// Cubic Bézier 0.42, 0.0, 0.58, 1.0.
extern const CubicCurve easeInOut;
// Cubic Bézier 0.215, 0.61, 0.355, 1.0: not the polynomial 1 - (1 - t)^3 of QEasingCurve.
extern const CubicCurve easeOutCubic;
// Cubic Bézier 0.175, 0.885, 0.32, 1.275: overshoots a little before it settles.
extern const CubicCurve easeOutBack;
// Cubic Bézier 0.38, 0.7, 0.125, 1.0: the gallery's quick start and long glide (chrome slides,
// zoom to a point, the scrubber's collapse).
extern const CubicCurve glide;

} // namespace vexo::Curves
