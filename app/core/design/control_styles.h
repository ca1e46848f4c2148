#pragma once

#include "app/core/design/design_colors.h"

namespace tovik {

// The look of a tappable surface's fill: a colour for each interaction state, each read from the
// current palette when the control paints, so a theme switch needs only a repaint. Styles are
// static values that outlive the controls that use them: a new look is a new value, defined with
// the feature that needs it, never a new case in the kit.
//
// Precedence: selected (when the style has selected colours), then disabled, pressed, hovered,
// rest.
struct PressableStyle {
    ThemeColor rest;
    ThemeColor hover;
    ThemeColor pressed;
    ThemeColor disabled;
    // Selectable surfaces: the fill while selected, at rest and while hovered or pressed.
    ThemeColor selected = nullptr;
    ThemeColor selectedActive = nullptr;
    // The fill lies in front of composed content (its overlay darkens a picture), not behind.
    bool inFront = false;
    // Announced as a button, with the arrow cursor, even without a tap: a main action that is
    // not available yet.
    bool alwaysAButton = false;
};

// The kit's fills.
namespace fills {
// Transparent at rest; the hover tint, and the pressed overlay.
extern const PressableStyle surface;
// As `surface`, pressed in the soft danger colour.
extern const PressableStyle danger;
// The muted fill, darkened while pressed.
extern const PressableStyle muted;
// The brand colour; its soft tint while disabled.
extern const PressableStyle primary;
extern const PressableStyle dangerSolid;
extern const PressableStyle primarySoft;
// Over inverse surfaces (toasts): only a press shows.
extern const PressableStyle inverse;
// Over pictures, in front of them: only a press shows.
extern const PressableStyle image;
// As `surface`, in the soft brand colour while selected.
extern const PressableStyle selectable;
} // namespace fills

// The look of a filled button: its fill, and the colour of its label and glyph while it takes
// taps (or is busy) and while it does not.
struct FilledButtonStyle {
    const PressableStyle* fill;
    ThemeColor foreground;
    ThemeColor inertForeground;
    // The fill of the filled variant; the plain one then paints the surface colour behind it.
    const PressableStyle* filledFill = nullptr;
};

namespace buttonStyles {
extern const FilledButtonStyle primary;
extern const FilledButtonStyle secondary;
extern const FilledButtonStyle danger;
} // namespace buttonStyles

} // namespace tovik
