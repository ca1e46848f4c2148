#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"

#include <chrono>

namespace vexo {

// A number that moves smoothly to its target whenever the target changes: linearly, over the
// full duration whatever the distance, starting from wherever it is (also in mid-flight). The
// owner repaints from `current()` whenever it notifies:
//
//   AnimatedDouble _flash{0.0, flashOn ? 1.0 : 0.0, 200ms};
//   disposeBy(subscribe(_flash, [this] { update(); }), _bag);
class AnimatedDouble : public Emitter {
public:
    // Starts at `initialValue` and, when `value` differs, moves to it at once.
    AnimatedDouble(double initialValue, double value, std::chrono::milliseconds duration);
    ~AnimatedDouble() override;

    // The value now.
    double current() const { return _controller.value(); }
    // The target.
    double value() const { return _value; }
    // A new target starts a transition from the current value; an equal one leaves a running
    // transition alone.
    void setValue(double value);

    bool isAnimating() const { return _controller.isAnimating(); }

private:
    double _value;
    AnimationController _controller;
};

} // namespace vexo
