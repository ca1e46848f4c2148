#pragma once

#include "app/core/design/curves.h"

#include <optional>
#include <variant>

namespace tovik {

// The path of one flight of the stream's scroll position, in pixels over progress (elapsed time
// over the flight's duration). A flight longer than `far` animates only `far` of it and jumps
// the rest at the first frame past the curve's steepest point, where the eye cannot follow. The
// target may move while it flies (sections above it get measured): the path then re-plans from
// where it is with the speed it has, so the motion never jumps except for that one skip.
class StreamFlightPath {
public:
    StreamFlightPath(Curve curve, double start, double target, double far);

    // One frame at `progress`: the new pixels.
    double advance(double progress);
    // A layout corrected the pixels by `delta` (content moved under the flight).
    void shift(double delta);
    // The target now lands at `landing` pixels.
    void retarget(double landing);

    bool finished() const { return _t >= _endTime; }
    bool skipped() const { return _skipped; }
    double skip() const { return _skip; }
    double progress() const { return _t; }
    double endTime() const { return _endTime; }
    // Where the path ends, jump included.
    double landing() const { return _end + _skip; }

    // The curve's helpers, exposed for tests.
    double value(double x) const;
    double rate(double x) const;
    double crest() const;
    double fit(double e) const;
    double rising(double r) const;
    double eased(double t) const;
    double peak() const;

private:
    struct EaseRest {
        double e;
    };
    struct SlowRest {
        double n;
    };
    struct TurnRest {
        double v;
    };

    void rebase(double newEnd);

    Curve _curve;
    double _skip = 0.0;
    bool _skipped = false;
    double _start;
    double _t0 = 0.0;
    double _end;
    double _endTime = 1.0;
    std::variant<EaseRest, SlowRest, TurnRest> _rest = EaseRest{0.0};
    double _t = 0.0;
    double _rate = 0.0;
    mutable std::optional<double> _crest;
};

} // namespace tovik
