/*
 * Reads the media host's current insets on each call and derives the keyboard lift from them.
 */
#include "vexo/src/media/editors/editor_insets.h"

#include "vexo/src/media/media_host.h"

namespace vexo {

double editorSafeAreaTop() {
    return MediaHost::current().insets().viewPadding().top;
}

double editorSafeAreaBottom() {
    return MediaHost::current().insets().viewPadding().bottom;
}

double editorKeyboardLift() {
    return editorKeyboardLift(MediaHost::current().insets().keyboardInset(),
                              editorSafeAreaBottom());
}

double editorKeyboardLift(double keyboardInset, double safeAreaBottom) {
    const double lift = keyboardInset - safeAreaBottom;
    // An inset of 300 over a safe area of 34 lifts by 266; a closed keyboard gives -34, hence 0.
    return lift < 0 ? 0.0 : lift;
}

} // namespace vexo
