/*
 * Computes polynomial easing curves that run from 0 to 1 for t in 0 to 1; inputs are not clamped.
 */
#include "app/core/design/curves.h"

#include <cmath>

namespace tovik {
namespace curves {

double envelopeInOutCubic(double t) {
    // The halves meet: both give 0.5 at t = 0.5.
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2;
}

double envelopeOutCubic(double t) {
    return 1 - std::pow(1 - t, 3);
}

double envelopeSmoothstep(double t) {
    return t * t * (3 - 2 * t);
}

double envelopeSmootherstep(double t) {
    return t * t * t * (t * (6 * t - 15) + 10);
}

double envelopeInQuad(double t) {
    return t * t;
}

} // namespace curves
} // namespace tovik
