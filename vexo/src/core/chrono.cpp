/*
 * Provides a one-shot timer that holds back while the application is away, and a debouncer for
 * bursts of actions. The first keeps a stopwatch running from construction, but has a pending
 * timer only while resumed. Leaving drops that timer and returning schedules what is left.
 */
#include "vexo/src/core/chrono.h"

#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/core/time_context.h"

namespace vexo {

std::unique_ptr<Chrono> Chrono::start(Duration duration, std::function<void()> callback) {
    return std::make_unique<Chrono>(duration, std::move(callback));
}

Chrono::Chrono(Duration duration, std::function<void()> callback)
    : _duration(duration), _callback(std::move(callback)), _stopwatch(clock()) {
    auto& lifecycle = appLifecycle();
    _paused = !lifecycle.isResumed();
    // The listener captures this; cancel, which the destructor also calls, disposes the
    // subscription.
    disposeBy(subscribe(lifecycle, [this, &lifecycle] { lifecycleChanged(lifecycle.isResumed()); }),
              _subscriptions);
    _stopwatch.start();
    if (!_paused) {
        schedule(_duration);
    }
}

Chrono::~Chrono() {
    cancel();
}

void Chrono::cancel() {
    _subscriptions.dispose();
    _cancelled = true;
    _pending.reset();
}

// With a duration of 10 s, leaving at 4 s and returning at 7 s schedules the remaining 3 s.
// Repeated notices of the same state do nothing.
void Chrono::lifecycleChanged(bool resumed) {
    if (resumed) {
        if (_paused) {
            _paused = false;
            // Never early: round the rest up to whole milliseconds.
            schedule(std::chrono::ceil<Duration>(_duration - _stopwatch.elapsed()));
        }
    } else if (!_paused) {
        _paused = true;
        _pending.reset();
    }
}

void Chrono::schedule(Duration delay) {
    _pending = timers().oneShot(delay, [this] { expire(); });
}

void Chrono::expire() {
    // The callback is moved to a local so that it survives the destruction of this object, and
    // cancelling first makes isActive false while it runs.
    auto callback = std::move(_callback);
    cancel();
    callback(); // may destroy this Chrono
}

void Debouncer::run(std::function<void()> action) {
    _pending = timers().oneShot(_duration, std::move(action));
}

std::function<void()> debounce(std::function<void()> action, Duration duration) {
    // Copies of the returned function share this debouncer, so a call through one replaces the
    // pending call of another.
    auto debouncer = std::make_shared<Debouncer>(duration);
    return [debouncer, action = std::move(action)] { debouncer->run(action); };
}

} // namespace vexo
