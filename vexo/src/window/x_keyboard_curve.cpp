// How the keyboard tracker learns the system's keyboard animation: the curve it predicts the
// height along, and how far ahead of the reported height the animation runs, both adjusted after
// each animation from what the reported heights showed.
#include "vexo/src/core/log.h"
#include "vexo/src/window/x_keyboard.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo {

namespace {

constexpr int kMinObservations = 10;
constexpr double kLearningRate = 0.3;
// In seconds, like the animation duration.
constexpr double kMaxHeadStart = 0.05;
constexpr double kConvergedError = 0.02;

} // namespace

// Share of the travel covered at 21 evenly spaced times, 0.05 of the duration apart: entry 4 says
// 0.4147 is covered at t = 0.2.
const XKeyboard::Curve XKeyboard::kDefaultCurve = {
    0.0,    0.0056, 0.0702, 0.2332, 0.4147, 0.5414, 0.6413, 0.713, 0.7722, 0.8181, 0.8576,
    0.8885, 0.9146, 0.9372, 0.9538, 0.9675, 0.9788, 0.9882, 0.993, 0.9974, 1.0};

double XKeyboard::lerpSamples(const Curve& curve, double t) {
    const double x = t * (kCurvePoints - 1);
    // Stopping at the last but one point keeps `i + 1` in range at t = 1. For t = 0.22, x is 4.4
    // and the result lies 0.4 of the way from point 4 to point 5.
    const int i = std::clamp(static_cast<int>(std::floor(x)), 0, kCurvePoints - 2);
    return curve[i] + (x - i) * (curve[i + 1] - curve[i]);
}

double XKeyboard::inverseLerp(const Curve& curve, double p) {
    if (p <= curve[0]) {
        return 0.0;
    }
    if (p >= curve[kCurvePoints - 1]) {
        return 1.0;
    }
    // The first segment whose upper end reaches p gives the time: on the default curve p = 0.5
    // falls between points 4 and 5, at about t = 0.234. A flat segment yields its start instead of
    // dividing by zero.
    for (int i = 0; i < kCurvePoints - 1; ++i) {
        if (p <= curve[i + 1]) {
            const double span = curve[i + 1] - curve[i];
            const double f = span > 0 ? (p - curve[i]) / span : 0.0;
            return (i + f) / (kCurvePoints - 1);
        }
    }
    return 1.0;
}

// Adjusts the head start first, then the curve with the new head start taken out. Every exit
// clears the observations, so animations do not mix.
void XKeyboard::finishLearning() {
    if (_converged || static_cast<int>(_observed.size()) < kMinObservations) {
        _observed.clear();
        return;
    }
    if (++_adaptCount < 2) {
        _observed.clear(); // the first qualifying animation only warms up
        return;
    }
    std::vector<double> errors;
    for (const auto& [p, t] : _observed) {
        if (p >= 0.15 && p <= 0.85) {
            // Positive when the host reached p later than the curve says. Near its ends the curve
            // is flatter, so a small height error there would become a large time error.
            errors.push_back(t - inverseLerp(_samples, p));
        }
    }
    if (errors.size() >= 3) {
        std::sort(errors.begin(), errors.end());
        const double median = errors[errors.size() / 2];
        // The recorded times include the head start, so the median delay is itself the new
        // estimate. A median of 0.1 over 0.25 s means 0.025 s, moving 0.016 to 0.0187.
        _headStart += (median * _duration - _headStart) * kLearningRate;
        _headStart = std::clamp(_headStart, 0.0, kMaxHeadStart);
    }
    // Takes the lead back out, as a share of the duration, so the curve learns the host's own
    // timing.
    const double shift = _headStart / _duration;
    std::vector<std::pair<double, double>> shifted;
    for (const auto& [p, t] : _observed) {
        const double at = t - shift;
        if (at >= 0 && at <= 0.95) {
            shifted.emplace_back(p, at);
        }
    }
    std::stable_sort(shifted.begin(), shifted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    // Too few points to redraw the curve, but the head start learned above stays.
    if (shifted.size() < 5) {
        _observed.clear();
        return;
    }
    std::array<double, kCurvePoints> observedCurve;
    // -1 marks a curve point without a reading; such points keep their learned value.
    observedCurve.fill(-1.0);
    const std::size_t count = shifted.size();
    for (int j = 0; j * 0.05 <= 0.95; ++j) {
        const double at = j * 0.05;
        std::size_t k = 0;
        while (k < count - 1 && shifted[k + 1].second <= at) {
            ++k;
        }
        if (k == count - 1) {
            continue;
        }
        const auto& [p0, t0] = shifted[k];
        const auto& [p1, t1] = shifted[k + 1];
        if (t1 - t0 >= 0.001) {
            observedCurve[j] = p0 + (at - t0) / (t1 - t0) * (p1 - p0);
        }
    }
    double maxError = 0.0;
    for (int j = 1; j <= 19; ++j) {
        if (observedCurve[j] >= 0) {
            // The error is taken before the point moves: 0.4147 against an observed 0.5147 counts
            // as 0.1, then the point becomes 0.4447.
            maxError = std::max(maxError, std::abs(observedCurve[j] - _samples[j]));
            _samples[j] += (observedCurve[j] - _samples[j]) * kLearningRate;
        }
    }
    _samples[0] = 0.0;
    _samples[kCurvePoints - 1] = std::clamp(_samples[kCurvePoints - 1], 0.99, 1.0);
    // Once set, this stays set: onFrame stops recording and later calls return at the top.
    _converged = maxError < kConvergedError;
    static const Logger logger = Log::tag(QStringLiteral("KB"));
    logger.d(QStringLiteral("adapt #%1 headStart=%2ms maxErr=%3% %4")
                 .arg(_adaptCount)
                 .arg(_headStart * 1000, 0, 'f', 1)
                 .arg(maxError * 100, 0, 'f', 1)
                 .arg(_converged ? QStringLiteral("CONVERGED") : QStringLiteral("learning")));
    _observed.clear();
}

} // namespace vexo
