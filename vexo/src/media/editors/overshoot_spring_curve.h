#pragma once

namespace vexo {

// The step response of an underdamped spring (natural frequency 16.88 per second, decay rate
// 14.49992 per second) over 460 ms, as an easing curve: exactly 0 and 1 at the ends, past 1 at
// about t = 0.655, a peak near 1.005 around t = 0.8 and still about 1.0024 just before the end.
// Its users run it for 460 ms: the crop's settle and spin and the compose viewer's refit.
class OvershootSpringCurve {
public:
    static constexpr double kSpanSeconds = 0.46;
    static constexpr double kDecay = 14.49992;
    static constexpr double kFrequency = 8.642147880799078;
    static constexpr double kSineWeight = 1.6778143813317037;

    double operator()(double t) const;
};

} // namespace vexo
