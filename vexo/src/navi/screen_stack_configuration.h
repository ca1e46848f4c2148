#pragma once

#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_slot.h"

#include <vector>

namespace vexo {

// What a screen stack shows: given by its owner at every rebuild.
struct ScreenStackConfiguration {
    // The base screen; always present, never animated.
    ScreenPtr home;
    // The screens above the base, bottom first.
    std::vector<ScreenPtr> stack;
    // Screens that stay mounted but invisible (a shell hosts them but does not show them now).
    std::vector<ScreenPtr> hidden;
    // Screens laid out beside their shell's content instead of covering it.
    std::vector<ScreenPtr> beside;
    // Positions the entry of a screen; null for the whole area.
    PlaceFunction place;
    // Marks the entry widget of a hosted screen for its content; null for none.
    DressFunction dress;
};

} // namespace vexo
