#pragma once

#include "vexo/src/navi/screen_transitions.h"

#include <functional>

namespace vexo {

class ScreenSlot;

// The transition of every screen that brings none of its own (`Screen::buildTransition`'s
// default); empty restores the platform slide.
void setDefaultScreenTransition(std::function<TransitionFrame(const ScreenSlot&)> transition);

} // namespace vexo
