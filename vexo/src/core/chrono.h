#pragma once

#include "vexo/src/core/clock.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <functional>
#include <memory>

namespace vexo {

// A one-shot timer that does not fire while the application is away. Its time counts from
// creation, including the time away: on return it fires once the rest of its duration has
// passed, or at once when that is already over. Destroying it cancels it.
class Chrono final : public Timer {
public:
    static std::unique_ptr<Chrono> start(Duration duration, std::function<void()> callback);

    Chrono(Duration duration, std::function<void()> callback);
    ~Chrono() override;
    Chrono(const Chrono&) = delete;
    Chrono& operator=(const Chrono&) = delete;

    // Stops watching the application and drops the pending timer.
    void cancel() override;
    // Until it fired or was cancelled.
    bool isActive() const override { return !_cancelled; }

private:
    void lifecycleChanged(bool resumed);
    void schedule(Duration delay);
    void expire();

    Duration _duration;
    std::function<void()> _callback;
    bool _paused = false;
    bool _cancelled = false;
    TimerPtr _pending;
    Stopwatch _stopwatch;
    Dispose _subscriptions;
};

// Runs the last of a burst of actions once the burst has been quiet for its duration. Each
// `run` replaces the pending action and restarts the wait. Destroying it drops the pending one.
class Debouncer {
public:
    explicit Debouncer(Duration duration) : _duration(duration) {}

    void run(std::function<void()> action);

private:
    Duration _duration;
    TimerPtr _pending;
};

// An action that runs `action` through one shared Debouncer of `duration`. The pending call
// lives as long as some copy of the returned action does.
std::function<void()> debounce(std::function<void()> action, Duration duration);

} // namespace vexo
