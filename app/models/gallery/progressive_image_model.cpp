/*
 * Holds at most two layers of a photo and crossfades between them: an accepted frame becomes the
 * top layer, the former top moves beneath it, and the fade's end drops the lower one.
 */
#include "app/models/gallery/progressive_image_model.h"

#include "app/core/design/design_motion.h"

namespace tovik {

ProgressiveImageModel::ProgressiveImageModel() {
    _fade.addListener([this] { notifyListeners(); });
}

ProgressiveImageModel::~ProgressiveImageModel() = default;

bool ProgressiveImageModel::offer(PhotoQuality quality, std::any picture) {
    const std::optional<ProgressiveLayer>& best = _top ? _top : _under;
    if (best && best->quality >= quality) {
        return false;
    }
    // A frame caught mid-fade shows fully beneath the new one.
    if (_top) {
        _under = std::move(_top);
    }
    _top = ProgressiveLayer{quality, std::move(picture)};
    _lastFade = motion().reducedMotion() ? std::chrono::milliseconds{0}
                : _under                 ? kNextFade
                                         : kFirstFade;
    _fade.setValue(0.0);
    _fade.animateTo(1.0, _lastFade, vexo::Curves::linear, [this](vexo::AnimationEnd end) {
        // A fade cut short by a newer frame must not clean up, because the lower layer by then
        // belongs to the newer fade.
        if (end != vexo::AnimationEnd::completed) {
            return;
        }
        _under.reset();
        _ready = true;
        notifyListeners();
    });
    notifyListeners();
    return true;
}

} // namespace tovik
