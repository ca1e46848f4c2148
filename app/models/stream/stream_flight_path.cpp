/*
 * Computes a flight's pixels from an easing curve that can be re-planned on the way. Each advance
 * evaluates the current piece between its start and end, and adds the skipped stretch once the
 * jump has happened. When the landing moves, a new piece starts at the current pixels: a tail of
 * the curve, a power slowdown or a cubic. Advance also records the progress and rate that a later
 * retarget builds on.
 */
#include "app/models/stream/stream_flight_path.h"

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {
constexpr double kFlightSlopeStep = 1e-6;
constexpr double kFlightSameLanding = 1e-10;
constexpr int kFlightBisectionSteps = 52;
constexpr int kFlightCrestSteps = 60;
constexpr double kFlightLongestProgress = 2.0;
} // namespace

StreamFlightPath::StreamFlightPath(Curve curve, double start, double target, double far)
    : _curve(std::move(curve)), _start(start) {
    const double distance = target - start;
    if (std::abs(distance) > far) {
        // From 0 to -5000 with far 1200, the skip is -3800 and the animated end -1200.
        _skip = distance - far * (distance > 0 ? 1.0 : -1.0);
    }
    _end = target - _skip;
}

double StreamFlightPath::value(double x) const {
    return _curve(std::clamp(x, 0.0, 1.0));
}

double StreamFlightPath::rate(double x) const {
    const double lo = std::clamp(x - kFlightSlopeStep, 0.0, 1.0);
    const double hi = std::clamp(x + kFlightSlopeStep, 0.0, 1.0);
    return hi > lo ? (value(hi) - value(lo)) / (hi - lo) : 0.0;
}

// Narrows in on the steepest point by thirds, which needs a slope that rises once and then falls.
// The result is kept for later calls.
double StreamFlightPath::crest() const {
    if (!_crest) {
        double lo = 0.0;
        double hi = 1.0;
        for (int i = 0; i < kFlightCrestSteps; ++i) {
            const double third = (hi - lo) / 3.0;
            if (rate(lo + third) >= rate(hi - third)) {
                hi -= third;
            } else {
                lo += third;
            }
        }
        _crest = (lo + hi) / 2.0;
    }
    return *_crest;
}

// The slope at e relative to the curve's average slope from e to 1.
double StreamFlightPath::fit(double e) const {
    const double rest = 1.0 - value(e);
    return rest > 0.0 ? rate(e) * (1.0 - e) / rest : 0.0;
}

// Bisects for the curve point whose fit is r, which relies on fit growing from 0 up to the crest.
double StreamFlightPath::rising(double r) const {
    double lo = 0.0;
    double hi = crest();
    for (int i = 0; i < kFlightBisectionSteps; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (fit(mid) >= r) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return (lo + hi) / 2.0;
}

double StreamFlightPath::eased(double t) const {
    if (t >= _endTime) {
        return _end;
    }
    const double x = (t - _t0) / (_endTime - _t0);
    const double s = _start;
    const double e = _end;
    if (const auto* ease = std::get_if<EaseRest>(&_rest)) {
        const double rest = 1.0 - value(ease->e);
        if (rest <= 0.0) {
            return e;
        }
        return e - (e - s) * (1.0 - value(x * (1.0 - ease->e) + ease->e)) / rest;
    }
    if (const auto* slow = std::get_if<SlowRest>(&_rest)) {
        return e - (e - s) * std::pow(1.0 - x, slow->n);
    }
    const double v = std::get<TurnRest>(_rest).v;
    // A cubic that leaves the start with slope v and reaches the end with slope 0.
    return e - ((2.0 * x + 1.0) * (e - s) - v * x) * (1.0 - x) * (1.0 - x);
}

double StreamFlightPath::peak() const {
    if (const auto* ease = std::get_if<EaseRest>(&_rest); ease && ease->e < crest()) {
        return _t0 + (crest() - ease->e) / (1.0 - ease->e) * (_endTime - _t0);
    }
    return _t0;
}

double StreamFlightPath::advance(double progress) {
    const double a = _t;
    const double atA = eased(a);
    _t = std::min(progress, _endTime);
    // The jump goes to the frame nearest the peak: stepping from 0.4 to 0.5, a peak at 0.44 lies
    // before the midpoint 0.45 and jumps now, one at 0.47 waits a frame.
    _skipped = _skipped || _t >= _endTime || peak() <= (a + _t) / 2.0;
    const double atT = eased(_t);
    if (_t > a) {
        _rate = (atT - atA) / (_t - a);
    }
    return atT + (_skipped ? _skip : 0.0);
}

void StreamFlightPath::shift(double delta) {
    _start += delta;
    _end += delta;
}

void StreamFlightPath::retarget(double landing) {
    const double end = landing - _skip;
    if (std::abs(end - _end) <= kFlightSameLanding) {
        return;
    }
    if (_t < _endTime) {
        rebase(end);
    }
    _end = end;
}

void StreamFlightPath::rebase(double newEnd) {
    // Read before the start and its time change, because eased depends on both.
    const double here = eased(_t);
    const bool peakAhead = _t < peak();
    const double speed =
        peakAhead ? (eased(_t + kFlightSlopeStep) - here) / kFlightSlopeStep : _rate;
    const double remaining = _endTime - _t;
    _start = here;
    _t0 = _t;
    if (std::abs(newEnd - here) < kFlightSameLanding) {
        // Already where the target now lands: carry the current speed out and come back to rest
        // here, with no jump and no division by the (zero) distance left.
        _rest = TurnRest{speed * remaining};
        return;
    }
    // Current speed over the average speed needed to arrive on time; negative when the target now
    // lies behind the motion.
    const double r = speed * remaining / (newEnd - here);
    if (peakAhead && r >= 0.0 && r <= fit(crest())) {
        _rest = EaseRest{rising(r)};
        return;
    }
    // Past the peak at 0.7, with 0.3 left and r 0.5, next becomes 2 * 0.3 / 0.5 = 1.2 and scaled
    // becomes 2, so the power slowdown keeps the speed over a longer rest.
    double next = kFlightLongestProgress - _t;
    if (r > 0.0) {
        next = std::min(std::max({remaining, 2.0 * remaining / r, remaining * r / 3.0}),
                        kFlightLongestProgress - _t);
    }
    _endTime = std::min(_t + next, kFlightLongestProgress);
    const double scaled = r * next / remaining;
    if (scaled >= 1.0 && scaled <= 3.0) {
        _rest = SlowRest{scaled};
    } else if (scaled > 0.0 && scaled < 1.0) {
        _rest = EaseRest{rising(scaled)};
    } else {
        _rest = TurnRest{speed * next};
    }
}

} // namespace tovik
