#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"

#include <any>
#include <chrono>
#include <optional>

namespace tovik {

// The steps by which a photo page improves.
enum class PhotoQuality { blurred, medium, full };

// One shown version of a photo: its quality and whatever draws it.
struct ProgressiveLayer {
    PhotoQuality quality = PhotoQuality::blurred;
    std::any picture;
};

// A photo that sharpens as better versions arrive: only a strictly better frame than the one on
// top is taken; it fades in over the previous one (150 ms from nothing, 200 ms over a frame),
// which is dropped when the fade ends. At most two frames show at once. `ready` turns true when
// the first fade ends and stays. Under reduced motion a new frame replaces the old one at once.
class ProgressiveImageModel : public vexo::Emitter {
public:
    static constexpr std::chrono::milliseconds kFirstFade{150};
    static constexpr std::chrono::milliseconds kNextFade{200};

    ProgressiveImageModel();
    ~ProgressiveImageModel() override;

    // Whether the frame was taken.
    bool offer(PhotoQuality quality, std::any picture);

    const std::optional<ProgressiveLayer>& under() const { return _under; }
    const std::optional<ProgressiveLayer>& top() const { return _top; }
    double topOpacity() const { return _fade.value(); }
    bool ready() const { return _ready; }
    bool isFading() const { return _fade.isAnimating(); }
    std::chrono::milliseconds lastFadeDuration() const { return _lastFade; }

private:
    std::optional<ProgressiveLayer> _under;
    std::optional<ProgressiveLayer> _top;
    bool _ready = false;
    vexo::AnimationController _fade{kFirstFade};
    std::chrono::milliseconds _lastFade{0};
};

} // namespace tovik
