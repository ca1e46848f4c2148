#pragma once

#include "vexo/src/anim/curves.h"

namespace tovik {

using Curve = vexo::Curve;
using vexo::CubicCurve;

namespace curves {
// The named curves of the motion tokens; QEasingCurve's cubic presets are different polynomials.
inline constexpr CubicCurve easeOut{0.0, 0.0, 0.58, 1.0};
inline constexpr CubicCurve easeInOut{0.42, 0.0, 0.58, 1.0};
inline constexpr CubicCurve easeOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr CubicCurve easeInOutCubic{0.645, 0.045, 0.355, 1.0};
inline constexpr CubicCurve standardEase{0.4, 0.0, 0.2, 1.0};
inline double linear(double t) {
    return vexo::Curves::linear(t);
}

// The envelope animations' polynomial curves.
double envelopeInOutCubic(double t);
double envelopeOutCubic(double t);
double envelopeSmoothstep(double t);
double envelopeSmootherstep(double t);
double envelopeInQuad(double t);
} // namespace curves

} // namespace tovik
