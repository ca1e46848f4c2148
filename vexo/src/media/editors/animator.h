#pragma once

#include "vexo/src/anim/named_curves.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

// A tween driver over a value it does not own: it reads the value through `read` and writes each
// step through `write`, on the frame ticker. T needs T + T, T - T and T * double (reals, camera
// fits, user transforms).
//
// Disposing the animator (it is itself a disposal bag; owners tie it to theirs) stops a running
// animation and completes its promise; nothing is written afterwards.
template <typename T> class Animator : public Dispose {
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{190};

    Animator(Curve curve, std::function<T()> read, std::function<void(const T&)> write)
        : _curve(std::move(curve)), _read(std::move(read)), _write(std::move(write)) {
        addDispose([this] { cancel(); });
    }
    ~Animator() override { dispose(); }

    // Animates from the current value to `target`; the promise completes when the animation ends
    // or is cancelled (an awaiting caller compares the value to tell the two apart). A target
    // equal to the current value completes at once and leaves a running animation alone; any
    // other replaces the running one, whose promise completes.
    Promise<void> animate(T target, std::optional<Curve> curve = std::nullopt,
                          std::chrono::microseconds duration = kDefaultDuration) {
        const T start = _read();
        if (start == target) {
            Promise<void> done;
            done.complete();
            return done;
        }
        cancel();
        _start = start;
        _difference = target - start;
        _target = target;
        _runCurve = curve ? std::move(*curve) : _curve;
        _duration = duration;
        _startTime.reset();
        Promise<void> pending;
        _pending = pending;
        _ticker = frameTicker().everyFrame([this](std::chrono::microseconds time) { step(time); });
        return pending;
    }

    // Stops where the last frame left the value and completes the pending promise.
    void cancel() {
        _ticker.reset();
        if (auto pending = std::exchange(_pending, std::nullopt)) {
            pending->complete();
        }
    }

    bool isAnimating() const { return _ticker && _ticker->isActive(); }

private:
    void step(std::chrono::microseconds time) {
        if (disposed()) {
            cancel();
            return;
        }
        // The first frame counts as the start: it shows the start value.
        if (!_startTime) {
            _startTime = time;
        }
        const auto elapsed = time - *_startTime;
        if (elapsed < _duration) {
            const double t =
                std::clamp(static_cast<double>(elapsed.count()) / _duration.count(), 0.0, 1.0);
            _write(*_start + *_difference * _runCurve(t));
            return;
        }
        _write(*_target);
        cancel();
    }

    Curve _curve;
    std::function<T()> _read;
    std::function<void(const T&)> _write;
    Curve _runCurve;
    std::optional<T> _start;
    std::optional<T> _difference;
    std::optional<T> _target;
    std::chrono::microseconds _duration{0};
    std::optional<std::chrono::microseconds> _startTime;
    std::optional<Promise<void>> _pending;
    TimerPtr _ticker;
};

} // namespace vexo
