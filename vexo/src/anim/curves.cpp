#include "vexo/src/anim/curves.h"

#include <algorithm>
#include <cmath>

namespace vexo {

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
    // x(m) is monotonic for control points inside [0, 1]; find m with x(m) = t by bisection.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 64; ++i) {
        const double middle = (low + high) / 2;
        const double x = bezier(_x1, _x2, middle);
        if (std::abs(t - x) < 1e-9) {
            return bezier(_y1, _y2, middle);
        }
        if (x < t) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return bezier(_y1, _y2, (low + high) / 2);
}

namespace Curves {

double linear(double t) {
    return std::clamp(t, 0.0, 1.0);
}

const CubicCurve easeOut{0.0, 0.0, 0.58, 1.0};

} // namespace Curves

} // namespace vexo
