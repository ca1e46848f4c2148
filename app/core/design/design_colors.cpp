/*
 * Derives colours from the current palette and holds the one DesignColors instance, created on
 * first use, that the styles read.
 */
#include "app/core/design/design_colors.h"

namespace tovik {

QColor DesignColors::bubbleAppearing() const {
    return blendOver(withAlpha(_palette.surface, 0.5), _palette.scaffold);
}

EnvelopeLook DesignColors::envelopeMissed() const {
    const auto& p = _palette;
    return EnvelopeLook{p.border,  p.textTertiary, p.textTertiary, p.textTertiary, p.fill,
                        p.divider, p.textTertiary, p.textPrimary,  p.textStrong,   p.textStrong};
}

std::pair<QColor, QColor> DesignColors::avatar(std::optional<std::int64_t> uid, bool brand) const {
    if (brand || !uid) {
        return {_palette.brand, _palette.onBrand};
    }
    const auto count = static_cast<std::int64_t>(_palette.avatarColors.size());
    // The double remainder keeps negative ids in range: with 8 colours, -3 gives -3, then 5, a
    // valid index.
    const QColor color =
        _palette.avatarColors[static_cast<std::size_t>(((*uid % count) + count) % count)];
    return {blendOver(withAlpha(color, 0.15), _palette.surface), color};
}

DesignColors& designColors() {
    static DesignColors instance;
    return instance;
}

} // namespace tovik
