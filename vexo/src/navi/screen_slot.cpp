/*
 * Holds one displayed screen's animation; while a gesture is set, the gesture turns the
 * controller's value into the shown one.
 */
#include "vexo/src/navi/screen_slot.h"

namespace vexo {

ScreenSlot::ScreenSlot(ScreenPtr screen, std::chrono::milliseconds duration, double value)
    : _screen(std::move(screen)), _controller(duration, value) {}

double ScreenSlot::curved(const Curve& curve) const {
    const double value = _controller.value();
    return _gesture ? _gesture->at(curve, value) : curve(value);
}

} // namespace vexo
