#pragma once

#include <chrono>
#include <functional>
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

// Timers on the Qt event loop of the calling thread.
class QtTimers final : public Timers {
public:
    TimerPtr oneShot(Duration delay, std::function<void()> callback) override;
    TimerPtr periodic(Duration interval, std::function<void()> callback) override;
};

} // namespace vexo
