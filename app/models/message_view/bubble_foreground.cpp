/*
 * Builds the six foreground colours of a bubble from the current design palette, one set for own
 * messages and one for incoming ones, and blends two sets field by field.
 */
#include "app/models/message_view/bubble_foreground.h"

#include "app/core/design/design_colors.h"

namespace tovik {

BubbleForeground BubbleForeground::own() {
    const QColor onBrand = designColors().palette().onBrand;
    // The braces fill the struct by position, so this order must follow the declaration: text,
    // link, stamp, tint, icon, fill.
    return {onBrand,
            onBrand,
            withAlpha(onBrand, 0.75),
            withAlpha(onBrand, 0.2),
            onBrand,
            withAlpha(onBrand, 0.22)};
}

BubbleForeground BubbleForeground::incoming() {
    const Palette& p = designColors().palette();
    return {p.textPrimary, p.brand,       p.textSecondary,
            p.brandSoft,   p.onBrandSoft, withAlpha(p.textPrimary, 0.06)};
}

BubbleForeground BubbleForeground::lerp(const BubbleForeground& from, const BubbleForeground& to,
                                        double t) {
    return {lerpColor(from.text, to.text, t),   lerpColor(from.link, to.link, t),
            lerpColor(from.stamp, to.stamp, t), lerpColor(from.tint, to.tint, t),
            lerpColor(from.icon, to.icon, t),   lerpColor(from.fill, to.fill, t)};
}

} // namespace tovik
