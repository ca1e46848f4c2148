#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <chrono>
#include <functional>

namespace vexo {

// How the selected toggle shows in one frame: its opacity and its scale about its centre.
struct ToggleLook {
    double opacity = 0;
    double scale = 0;
};

// The top bar's toggle slot switching between the selected toggle and an empty slot over 200 ms:
// the toggle comes in on an ease-out-back curve (growing a little past its size before it
// settles) and goes out on an ease-in, fading and scaling together. A switch back midway goes on
// from where the toggle stands, so it never jumps.
class ToggleSlotMotion {
public:
    static constexpr std::chrono::milliseconds kSwitch{200};

    // At rest, showing the toggle when `shown`; `repaint` runs on every frame of a switch.
    ToggleSlotMotion(bool shown, std::function<void()> repaint);

    // Switches to the toggle (true) or the empty slot; nothing when it already shows that.
    void show(bool shown);
    // Where the slot is heading.
    bool shown() const { return _shown; }
    ToggleLook look() const;
    // Whether any of the toggle shows now (it may be on its way out).
    bool visible() const { return _presence.value() > 0; }
    bool resting() const { return !_presence.isAnimating(); }

private:
    bool _shown;
    // 0 for the empty slot, 1 for the toggle, a little past 1 while it overshoots.
    AnimationController _presence;
};

} // namespace vexo
