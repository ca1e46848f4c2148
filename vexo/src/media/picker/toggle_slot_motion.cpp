#include "vexo/src/media/picker/toggle_slot_motion.h"

#include "vexo/src/anim/named_curves.h"

#include <algorithm>

namespace vexo {
namespace {

// The outgoing toggle is the incoming one played backwards along the ease-in curve, so seen
// forwards its presence falls along the flipped curve.
double outgoing(double t) {
    return 1 - Curves::easeIn(1 - t);
}

} // namespace

ToggleSlotMotion::ToggleSlotMotion(bool shown, std::function<void()> repaint)
    : _shown(shown), _presence(kSwitch, shown ? 1.0 : 0.0, 0.0, 2.0) {
    _presence.addListener([repaint = std::move(repaint)] { repaint(); });
}

void ToggleSlotMotion::show(bool shown) {
    if (shown == _shown) {
        return;
    }
    _shown = shown;
    if (shown) {
        _presence.animateTo(1.0, kSwitch, Curves::easeOutBack);
    } else {
        _presence.animateTo(0.0, kSwitch, outgoing);
    }
}

ToggleLook ToggleSlotMotion::look() const {
    const double presence = std::max(0.0, _presence.value());
    return {std::min(1.0, presence), presence};
}

} // namespace vexo
