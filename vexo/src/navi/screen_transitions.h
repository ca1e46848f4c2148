#pragma once

namespace vexo {

class ScreenSlot;

// Where a screen's content stands at one point of its entry's animation: an offset in
// fractions of the entry's size (1.0 horizontally is one full width to the right), an opacity,
// and whether the content takes no pointer input at this point (the pointer events stop at the
// entry instead of reaching what lies beneath it).
struct TransitionFrame {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double opacity = 1.0;
    bool absorbsPointers = false;

    bool operator==(const TransitionFrame&) const = default;
};

// The library's stock transitions. Both follow the back gesture through `ScreenSlot::curved`.
namespace ScreenTransitions {

// Slides in from one full width to the right, eased out. The default of every screen.
TransitionFrame platformSlide(const ScreenSlot& slot);

// Below 600 logical pixels of width: the platform slide without fading. From 600 on: no
// movement; fades in on entry and stays fully visible during the exit.
TransitionFrame responsive(const ScreenSlot& slot);

inline constexpr int wideLayoutMinWidth = 600;

} // namespace ScreenTransitions

} // namespace vexo
