#pragma once

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

namespace vexo {

// A scheduled callback. Destroying the handle cancels it, so a timer never outlives its owner.
// Cancelling (or destroying) a timer from inside its own callback is allowed.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

using TimerPtr = std::unique_ptr<Timer>;
using Duration = std::chrono::milliseconds;

// Starts timers on the event loop. Production code uses `vexo::timers()`; tests install a fake
// whose time only moves when the test advances it.
class Timers {
public:
    virtual ~Timers() = default;

    // Runs `callback` once, `delay` from now (a delay of zero or less: as soon as the loop is
    // free).
    virtual TimerPtr oneShot(Duration delay, std::function<void()> callback) = 0;

    // Runs `callback` every `interval` (must be positive) until cancelled.
    virtual TimerPtr periodic(Duration interval, std::function<void()> callback) = 0;
};

class Clock;

// Timers on the Qt event loop of the calling thread. A QTimer holds at most an int of
// milliseconds (about 24.8 days); a longer wait is a chain of shorter ones, each of which reads
// the clock for the time still left, so an envelope that ends in 30 days turns then.
class QtTimers final : public Timers {
public:
    static constexpr Duration kLongestWait{std::numeric_limits<int>::max()};

    // Waits on the steady clock, chained past `kLongestWait`.
    QtTimers();
    // Waits longer than `longestWait` are chained on `clock`, which must outlive the timers
    // (tests pass a fake clock and a short link).
    QtTimers(const Clock& clock, Duration longestWait);

    TimerPtr oneShot(Duration delay, std::function<void()> callback) override;
    TimerPtr periodic(Duration interval, std::function<void()> callback) override;

private:
    const Clock* _clock;
    Duration _longestWait;
};

} // namespace vexo
