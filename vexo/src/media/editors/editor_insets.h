#pragma once

namespace vexo {

// Where the editor screens keep their chrome clear of the system: the media host's safe-area
// padding and how far the keyboard reaches above the bottom one. Each needs the media host.
double editorSafeAreaTop();
double editorSafeAreaBottom();
// The keyboard's inset above the bottom safe area; never negative (NaN stays NaN, so a broken
// inset shows rather than hides).
double editorKeyboardLift();
double editorKeyboardLift(double keyboardInset, double safeAreaBottom);

} // namespace vexo
