/*
 * Builds the shadow lists, reading colours from the current palette on each call. A caller that
 * keeps a list therefore keeps the old colours after a palette change and has to ask again.
 */
#include "app/core/design/design_shadows.h"

#include "app/core/design/design_colors.h"

namespace tovik::shadows {
namespace {

Shadows ofShadowColour(double alpha, double dy, double blur) {
    return {BoxShadow{withAlpha(designColors().palette().shadow, alpha), QPointF(0, dy), blur, 0}};
}

} // namespace

Shadows bubble() {
    return ofShadowColour(0.06, 1, 2);
}

Shadows floating() {
    return ofShadowColour(0.12, 8, 24);
}

Shadows panelTop() {
    return ofShadowColour(0.05, 4, 16);
}

// The negative offset throws the shadow upwards, mirroring the top panel.
Shadows panelBottom() {
    return ofShadowColour(0.05, -4, 16);
}

Shadows dialog() {
    return ofShadowColour(0.18, 20, 48);
}

Shadows dropCoverDisc() {
    return {BoxShadow{withAlpha(designColors().palette().brand, 0.35), QPointF(0, 6), 18, 0}};
}

Shadows fieldFocus() {
    return {BoxShadow{designColors().palette().brandSoft, QPointF(0, 0), 0, 4}};
}

Shadows composerFocus() {
    return {BoxShadow{designColors().palette().brandSoft, QPointF(0, 0), 0, 3}};
}

// Scales existing alpha, so 0.12 at factor 0.5 becomes 0.06.
Shadows faded(const Shadows& list, double factor) {
    Shadows out = list;
    for (auto& shadow : out) {
        shadow.color = withAlpha(shadow.color, shadow.color.alphaF() * factor);
    }
    return out;
}

} // namespace tovik::shadows
