#pragma once

#include <functional>

namespace vexo {

// An easing curve: maps animation progress in [0, 1] to an eased fraction, with 0 -> 0 and 1 -> 1.
using Curve = std::function<double(double t)>;

// The cubic Bézier from (0, 0) to (1, 1) with the control points (x1, y1) and (x2, y2).
class CubicCurve {
public:
    constexpr CubicCurve(double x1, double y1, double x2, double y2)
        : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}

    double operator()(double t) const;

private:
    double _x1;
    double _y1;
    double _x2;
    double _y2;
};

namespace Curves {
double linear(double t);
// Cubic Bézier 0.0, 0.0, 0.58, 1.0: the default of screen transitions and inset animations.
extern const CubicCurve easeOut;
} // namespace Curves

} // namespace vexo
