/*
 * Maps a slot's eased progress to the offset and opacity its content is drawn with.
 */
#include "vexo/src/navi/screen_transitions.h"

#include "vexo/src/anim/curves.h"
#include "vexo/src/navi/screen_slot.h"

namespace vexo::ScreenTransitions {

TransitionFrame platformSlide(const ScreenSlot& slot) {
    const double shown = slot.curved(Curves::easeOut);
    return TransitionFrame{1.0 - shown, 0.0, 1.0};
}

TransitionFrame responsive(const ScreenSlot& slot) {
    const double shown = slot.curved(Curves::easeOut);
    const bool wide = slot.area().width() >= wideLayoutMinWidth;
    TransitionFrame frame;
    frame.offsetX = wide ? 0.0 : 1.0 - shown;
    // With a width of 700 and a progress of 0.4, an entering screen gets opacity 0.4, a reversing
    // one 1.0.
    frame.opacity = wide && !slot.isReversing() ? shown : 1.0;
    return frame;
}

} // namespace vexo::ScreenTransitions
