#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <chrono>
#include <functional>

namespace vexo {

enum class PickerDisplayMode;

// The picker's two layers, the grid and the strip of the chosen items, cross-fading as the
// display mode switches: the grid is opaque in mode `all` and clear otherwise, the strip the
// other way round, over 250 ms on an ease-in-out curve from wherever the fade stands.
class LayerFadeMotion {
public:
    static constexpr std::chrono::milliseconds kFade{250};

    // At rest in `mode`; `repaint` runs on every frame of a fade.
    LayerFadeMotion(PickerDisplayMode mode, std::function<void()> repaint);

    // Fades towards `mode`'s layer; nothing when it is already heading there.
    void show(PickerDisplayMode mode);
    double gridOpacity() const { return 1 - _strip.value(); }
    double stripOpacity() const { return _strip.value(); }
    bool resting() const { return !_strip.isAnimating(); }

private:
    double _target;
    // The strip's opacity; the grid's is what is left.
    AnimationController _strip;
};

} // namespace vexo
