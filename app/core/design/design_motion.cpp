/*
 * Supplies the shared animation timings and the switch that turns them off. Tokens keep a pointer
 * to their owner and consult its flag at each read, so a change takes effect without rebuilding
 * them.
 */
#include "app/core/design/design_motion.h"

namespace tovik {

using std::chrono::milliseconds;

std::chrono::milliseconds MotionToken::duration() const {
    return _owner->reducedMotion() ? milliseconds{0} : _duration;
}

DesignMotion::DesignMotion()
    : hover(*this, milliseconds{100}, curves::easeOut)
    , state(*this, milliseconds{160}, curves::easeInOut)
    , push(*this, milliseconds{240}, curves::easeInOutCubic)
    , sheet(*this, milliseconds{220}, curves::easeOutCubic)
    , fade(*this, milliseconds{120}, curves::easeOut)
    , banner(*this, milliseconds{180}, curves::easeOutCubic)
    , scroll(*this, milliseconds{300}, curves::easeInOut)
    , shimmer(*this, milliseconds{1200}, curves::linear)
    , shake(*this, milliseconds{240}, curves::linear) {}

void DesignMotion::setReducedMotion(bool reduced) {
    // Listeners hear of real changes only, and the flag is stored first so they read the new
    // value.
    if (reduced != _reducedMotion) {
        _reducedMotion = reduced;
        notifyListeners();
    }
}

DesignMotion& motion() {
    static DesignMotion instance;
    return instance;
}

} // namespace tovik
