/*
 * Defines the shared fills and button styles as constant tables of functions, not of colours. Each
 * small function reads the current palette when called, so a style built once at startup follows
 * later theme changes. Button styles point at the fills, which therefore have to live as long as
 * they do.
 */
#include "app/core/design/control_styles.h"

#include "app/core/design/design_colors.h"

namespace tovik {
namespace {

const Palette& palette() {
    return designColors().palette();
}

QColor transparent() {
    return QColor(0, 0, 0, 0);
}
QColor hoverTint() {
    return palette().hover;
}
QColor pressedOverlay() {
    return designColors().pressedOverlay();
}
QColor mutedFill() {
    return palette().fill;
}
QColor mutedPressed() {
    // The pressed colour takes the place of the fill, so the faint overlay is blended onto the
    // muted fill first; on its own it would lose that fill.
    return blendOver(designColors().pressedOverlay(), palette().fill);
}
QColor brand() {
    return palette().brand;
}
QColor brandPressed() {
    return palette().brandPressed;
}
QColor brandSoft() {
    return palette().brandSoft;
}
QColor brandSoftPressed() {
    return palette().brandSoftPressed;
}
QColor dangerColor() {
    return palette().danger;
}
QColor dangerPressed() {
    return palette().dangerPressed;
}
QColor dangerSoft() {
    return palette().dangerSoft;
}
QColor inversePressed() {
    return designColors().inversePressedOverlay();
}
QColor onBrand() {
    return palette().onBrand;
}
QColor halfBrand() {
    return withAlpha(palette().brand, 0.5);
}
QColor textPrimary() {
    return palette().textPrimary;
}

} // namespace

namespace fills {
const PressableStyle surface{transparent, hoverTint, pressedOverlay, transparent};
const PressableStyle danger{transparent, hoverTint, dangerSoft, transparent};
const PressableStyle muted{mutedFill, mutedFill, mutedPressed, mutedFill};
// Values are positional: the two nulls mean no selected colours, then `inFront` is false and
// `alwaysAButton` is true.
const PressableStyle primary{brand, brand, brandPressed, brandSoft, nullptr, nullptr, false, true};
const PressableStyle dangerSolid{dangerColor, dangerColor, dangerPressed, dangerColor};
const PressableStyle primarySoft{brandSoft, brandSoftPressed, brandSoftPressed, brandSoft};
const PressableStyle inverse{transparent, transparent, inversePressed, transparent};
const PressableStyle image{transparent, transparent, pressedOverlay, transparent, nullptr,
                           nullptr,     true};
const PressableStyle selectable{transparent, hoverTint, pressedOverlay,
                                transparent, brandSoft, brandSoftPressed};
} // namespace fills

namespace buttonStyles {
const FilledButtonStyle primary{&fills::primary, onBrand, halfBrand};
// Label colour is the same in both states, and the fourth value supplies the filled variant.
const FilledButtonStyle secondary{&fills::surface, textPrimary, textPrimary, &fills::muted};
const FilledButtonStyle danger{&fills::dangerSolid, onBrand, onBrand};
} // namespace buttonStyles

} // namespace tovik
