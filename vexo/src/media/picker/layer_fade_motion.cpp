#include "vexo/src/media/picker/layer_fade_motion.h"

#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/picker/media_picker_model.h"

namespace vexo {
namespace {

double stripOpacityIn(PickerDisplayMode mode) {
    return mode == PickerDisplayMode::selected ? 1.0 : 0.0;
}

} // namespace

LayerFadeMotion::LayerFadeMotion(PickerDisplayMode mode, std::function<void()> repaint)
    : _target(stripOpacityIn(mode)), _strip(kFade, _target) {
    _strip.addListener([repaint = std::move(repaint)] { repaint(); });
}

void LayerFadeMotion::show(PickerDisplayMode mode) {
    const double target = stripOpacityIn(mode);
    if (target == _target) {
        return;
    }
    _target = target;
    // The whole fade's time from wherever it stands, as a fade that was interrupted restarts.
    _strip.animateTo(target, kFade, Curves::easeInOut);
}

} // namespace vexo
