#pragma once

#include <functional>

namespace tovik {

// An easing curve: progress in 0..1 to eased progress.
using Curve = std::function<double(double)>;

// A cubic Bézier easing curve from (0,0) to (1,1) with two control points.
class CubicCurve {
public:
    constexpr CubicCurve(double x1, double y1, double x2, double y2)
        : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}

    double operator()(double t) const;

private:
    double _x1, _y1, _x2, _y2;
};

namespace curves {
// The named curves of the motion tokens; QEasingCurve's cubic presets are different polynomials.
inline constexpr CubicCurve easeOut{0.0, 0.0, 0.58, 1.0};
inline constexpr CubicCurve easeInOut{0.42, 0.0, 0.58, 1.0};
inline constexpr CubicCurve easeOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr CubicCurve easeInOutCubic{0.645, 0.045, 0.355, 1.0};
inline constexpr CubicCurve standardEase{0.4, 0.0, 0.2, 1.0};
double linear(double t);

// The envelope animations' polynomial curves.
double envelopeInOutCubic(double t);
double envelopeOutCubic(double t);
double envelopeSmoothstep(double t);
double envelopeSmootherstep(double t);
double envelopeInQuad(double t);
} // namespace curves

} // namespace tovik
