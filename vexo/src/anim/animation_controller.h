#pragma once

#include "vexo/src/anim/curves.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

namespace vexo {

enum class AnimationStatus {
    dismissed, // stopped at the lower bound
    forward,   // running towards the upper bound
    reverse,   // running towards the lower bound
    completed, // stopped at the upper bound
};

// How one run of an animation ended.
enum class AnimationEnd { completed, cancelled };

// A number that moves over time, driven by the process-wide frame ticker. It notifies its
// listeners whenever the number changes, and `statusChanges()` when the status does.
//
// A run starts counting at the first frame after it was started, so that frame shows the start
// value. A run of zero duration ends at once, inside the call that started it.
//
// Every run may carry an end action: it is told once whether the run completed or was cancelled
// (by `stop`, `setValue` or a newer run; a newer run's setup happens first). Destroying the
// controller ends its run silently. An end action may destroy the controller.
class AnimationController : public Emitter {
public:
    using EndAction = std::function<void(AnimationEnd)>;
    static constexpr double unboundedLower = -std::numeric_limits<double>::infinity();
    static constexpr double unboundedUpper = std::numeric_limits<double>::infinity();

    explicit AnimationController(std::chrono::milliseconds duration, double value = 0.0,
                                 double lowerBound = 0.0, double upperBound = 1.0);
    ~AnimationController() override;

    double value() const { return _value; }
    // Stops the running animation and jumps to `value` (kept within the bounds).
    void setValue(double value);

    AnimationStatus status() const { return _status.value(); }
    Emitter& statusChanges() { return _status; }
    bool isAnimating() const { return _run.has_value(); }

    std::chrono::milliseconds duration() const { return _duration; }
    void setDuration(std::chrono::milliseconds duration) { _duration = duration; }
    double lowerBound() const { return _lower; }
    double upperBound() const { return _upper; }

    // Runs to the upper (lower) bound; the duration is scaled by the share of the range left.
    void forward(EndAction onEnd = {});
    void reverse(EndAction onEnd = {});

    // Runs to `target` along `curve`. Without a duration, the controller's duration scaled by
    // the distance over the range (the full duration when the range is unbounded).
    void animateTo(double target, std::optional<std::chrono::microseconds> duration = {},
                   Curve curve = Curves::linear, EndAction onEnd = {});

    // Cancels the running animation, leaving the value where it is.
    void stop();

    // A paused controller keeps its run but does not advance; on resume it goes on from where
    // it stopped.
    void setPaused(bool paused);
    bool paused() const { return _paused; }

private:
    enum class Direction { forward, reverse };
    struct Run {
        double from;
        double to;
        std::chrono::microseconds duration;
        Curve curve;
        EndAction onEnd;
        std::optional<std::chrono::microseconds> startTime;
        std::chrono::microseconds elapsedBeforePause{0};
    };

    void start(double target, std::chrono::microseconds duration, Curve curve, EndAction onEnd,
               Direction direction);
    std::chrono::microseconds scaledDuration(double target) const;
    void tick(std::chrono::microseconds frameTime);
    void finishRun();
    void setValueAndNotify(double value);
    void settleStatus();
    void listenToFrames();

    std::chrono::milliseconds _duration;
    double _value;
    double _lower;
    double _upper;
    Direction _direction = Direction::forward;
    ValueEmitter<AnimationStatus> _status;
    std::optional<Run> _run;
    TimerPtr _frames;
    bool _paused = false;
    std::chrono::microseconds _lastElapsed{0};
};

} // namespace vexo
