/*
 * Moves a number to a target, one step per frame. The calls that begin a run all go through
 * start(), which fills `_run` and subscribes tick(); tick() interpolates until the time is up and
 * finishRun() closes the run. `_run` alone tells whether an animation is in progress, also while
 * it is paused and gets no frames. Within stop(), start() and finishRun() the end actions are
 * called last, from local copies, because they may begin another run or destroy the controller.
 */
#include "vexo/src/anim/animation_controller.h"

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexo {

using std::chrono::microseconds;

AnimationController::AnimationController(std::chrono::milliseconds duration, double value,
                                         double lowerBound, double upperBound)
    : _duration(duration)
    , _value(std::clamp(value, lowerBound, upperBound))
    , _lower(lowerBound)
    , _upper(upperBound) {
    settleStatus();
}

AnimationController::~AnimationController() {
    // The frame callback holds `this`, so it goes first. Dropping the run directly, not through
    // stop(), keeps its end action from being called.
    _frames.reset();
    _run.reset();
    dispose();
}

void AnimationController::setValue(double value) {
    stop();
    setValueAndNotify(std::clamp(value, _lower, _upper));
    settleStatus();
}

void AnimationController::forward(EndAction onEnd) {
    start(_upper, scaledDuration(_upper), Curves::linear, std::move(onEnd), Direction::forward);
}

void AnimationController::reverse(EndAction onEnd) {
    start(_lower, scaledDuration(_lower), Curves::linear, std::move(onEnd), Direction::reverse);
}

void AnimationController::animateTo(double target, std::optional<microseconds> duration,
                                    Curve curve, EndAction onEnd) {
    const double clamped = std::clamp(target, _lower, _upper);
    start(clamped, duration.value_or(scaledDuration(clamped)), std::move(curve), std::move(onEnd),
          Direction::forward);
}

microseconds AnimationController::scaledDuration(double target) const {
    const double range = _upper - _lower;
    // With bounds 0 and 1 and 300 ms, going from 0.75 to 1 takes 75 ms. Dividing by an infinite
    // range would give a share of 0 and turn every run into a jump.
    const double share = std::isfinite(range) ? std::abs(target - _value) / range : 1.0;
    return microseconds(static_cast<std::int64_t>(
        std::llround(static_cast<double>(microseconds(_duration).count()) * share)));
}

void AnimationController::stop() {
    if (!_run) {
        return;
    }
    _frames.reset();
    auto onEnd = std::move(_run->onEnd);
    _run.reset();
    settleStatus();
    if (onEnd) {
        onEnd(AnimationEnd::cancelled);
    }
}

void AnimationController::start(double target, microseconds duration, Curve curve, EndAction onEnd,
                                Direction direction) {
    // Taken out so that the old run's end action can be called after the new run is in place. If
    // that action starts yet another run, it replaces this one properly.
    std::optional<Run> previous = std::exchange(_run, std::nullopt);
    _frames.reset();
    _direction = direction;
    // A target equal to the current value also completes at once, whatever the duration, without
    // waiting for a frame.
    if (duration.count() <= 0 || target == _value) {
        setValueAndNotify(target);
        _status.setValue(direction == Direction::forward ? AnimationStatus::completed
                                                         : AnimationStatus::dismissed);
        if (previous && previous->onEnd) {
            previous->onEnd(AnimationEnd::cancelled);
        }
        if (onEnd) {
            onEnd(AnimationEnd::completed);
        }
        return;
    }
    _run = Run{_value, target, duration, std::move(curve), std::move(onEnd), std::nullopt};
    _lastElapsed = microseconds{0};
    _status.setValue(direction == Direction::forward ? AnimationStatus::forward
                                                     : AnimationStatus::reverse);
    // While paused, the new run is only stored; setPaused(false) subscribes it to the frames.
    if (!_paused) {
        listenToFrames();
    }
    if (previous && previous->onEnd) {
        previous->onEnd(AnimationEnd::cancelled);
    }
}

void AnimationController::listenToFrames() {
    _frames = frameTicker().everyFrame([this](microseconds frameTime) { tick(frameTime); });
}

void AnimationController::setPaused(bool paused) {
    if (_paused == paused) {
        return;
    }
    _paused = paused;
    if (!_run) {
        return;
    }
    if (paused) {
        _frames.reset();
        // Keeps the time already run and forgets the start, so the first frame after resuming
        // becomes the new start. A run paused at 120 ms goes on from 120 ms, however long the
        // pause was.
        _run->elapsedBeforePause = _lastElapsed;
        _run->startTime.reset();
    } else {
        listenToFrames();
    }
}

void AnimationController::tick(microseconds frameTime) {
    if (!_run) {
        return;
    }
    if (!_run->startTime) {
        _run->startTime = frameTime;
    }
    _lastElapsed = frameTime - *_run->startTime + _run->elapsedBeforePause;
    const double t = std::min(1.0, static_cast<double>(_lastElapsed.count()) /
                                       static_cast<double>(_run->duration.count()));
    if (t >= 1.0) {
        finishRun();
        return;
    }
    setValueAndNotify(_run->from + (_run->to - _run->from) * _run->curve(t));
}

void AnimationController::finishRun() {
    _frames.reset();
    // Moved to a local so that the end action outlives both the reset and the controller.
    Run run = std::move(*_run);
    _run.reset();
    // Sets the exact target, free of rounding from the interpolation.
    setValueAndNotify(run.to);
    _status.setValue(_direction == Direction::forward ? AnimationStatus::completed
                                                      : AnimationStatus::dismissed);
    if (run.onEnd) {
        run.onEnd(AnimationEnd::completed); // may destroy this controller
    }
}

void AnimationController::setValueAndNotify(double value) {
    if (value == _value) {
        return;
    }
    _value = value;
    notifyListeners();
}

// A value between the bounds takes its status from the last direction: stopped at 0.4 after
// reverse(), it still reads reverse although nothing is running.
void AnimationController::settleStatus() {
    if (_value == _lower) {
        _status.setValue(AnimationStatus::dismissed);
    } else if (_value == _upper) {
        _status.setValue(AnimationStatus::completed);
    } else {
        _status.setValue(_direction == Direction::forward ? AnimationStatus::forward
                                                          : AnimationStatus::reverse);
    }
}

} // namespace vexo
