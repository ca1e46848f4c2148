/*
 * Evaluates the spring in closed form; the early return at t = 1 is needed because the formula
 * alone ends about 0.0024 above 1.
 */
#include "vexo/src/media/editors/overshoot_spring_curve.h"

#include <cmath>

namespace vexo {

double OvershootSpringCurve::operator()(double t) const {
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    const double u = t * kSpanSeconds;
    return 1 - std::exp(-kDecay * u) *
                   (std::cos(kFrequency * u) + kSineWeight * std::sin(kFrequency * u));
}

} // namespace vexo
