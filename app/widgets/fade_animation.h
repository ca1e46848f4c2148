#pragma once

#include "vexo/src/core/timers.h"

#include <QColor>

#include <chrono>
#include <functional>

namespace tovik {

// The colour between `a` and `b` at `t`, interpolated with premultiplied alpha: a fade from
// transparent to a colour keeps that colour's hue all the way.
QColor crossFade(const QColor& a, const QColor& b, double t);

// A progress value that runs from 0 to 1 over a duration on the frame ticker, timed by the
// clock. At rest it is settled at 1. `onTick` runs on every frame of a run (and once when a
// run of zero duration completes at its start).
class FadeAnimation {
public:
    explicit FadeAnimation(std::function<void()> onTick);
    ~FadeAnimation();
    FadeAnimation(const FadeAnimation&) = delete;
    FadeAnimation& operator=(const FadeAnimation&) = delete;

    // Restarts from 0. A zero duration completes at once.
    void start(std::chrono::microseconds duration);
    double value() const { return _value; }
    bool isRunning() const { return _ticking != nullptr; }

private:
    void tick(std::chrono::microseconds frameTime);

    std::function<void()> _onTick;
    vexo::TimerPtr _ticking;
    std::chrono::microseconds _startedAt{0};
    std::chrono::microseconds _duration{0};
    double _value = 1;
};

} // namespace tovik
