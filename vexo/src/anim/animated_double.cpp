/*
 * Keeps the target in `_value` and leaves the movement to an unbounded controller, whose changes
 * are passed on to this object's listeners. The subscription comes before the first animateTo(),
 * so no change is missed.
 */
#include "vexo/src/anim/animated_double.h"

namespace vexo {

AnimatedDouble::AnimatedDouble(double initialValue, double value,
                               std::chrono::milliseconds duration)
    : _value(value)
    , _controller(duration, initialValue, AnimationController::unboundedLower,
                  AnimationController::unboundedUpper) {
    addDispose(vexo::subscribe(_controller, [this] { notifyListeners(); }));
    if (value != initialValue) {
        _controller.animateTo(value);
    }
}

AnimatedDouble::~AnimatedDouble() {
    dispose();
}

void AnimatedDouble::setValue(double value) {
    if (value == _value) {
        return;
    }
    _value = value;
    _controller.animateTo(value);
}

} // namespace vexo
