#include "app/core/design/curves.h"

#include <cmath>

namespace tovik {
namespace {

double bezier(double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}

} // namespace

double CubicCurve::operator()(double t) const {
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    // Find the parameter whose x is t by bisection; x is monotonic for easing curves.
    double start = 0;
    double end = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (start + end) / 2;
        const double x = bezier(_x1, _x2, mid);
        if (std::abs(t - x) < 1e-9) {
            return bezier(_y1, _y2, mid);
        }
        (x < t ? start : end) = mid;
    }
    return bezier(_y1, _y2, (start + end) / 2);
}

namespace curves {

double linear(double t) {
    return t;
}

double envelopeInOutCubic(double t) {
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
