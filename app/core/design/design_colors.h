#pragma once

#include "app/core/design/palette.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tovik {

// A colour of the current theme, read when asked (when a control paints).
using ThemeColor = QColor (*)();

// The palette that is current, and the colours derived from it.
class DesignColors {
public:
    const Palette& palette() const { return _palette; }
    void setPalette(Palette palette) { _palette = std::move(palette); }

    QColor pressedOverlay() const { return withAlpha(_palette.brand, 0.06); }
    QColor inversePressedOverlay() const { return withAlpha(_palette.onInverse, 0.12); }
    QColor toast() const { return withAlpha(_palette.textPrimary, 0.92); }
    QColor bubbleAppearing() const;
    EnvelopeLook envelopeMissed() const;

    // (background, foreground) of a user's avatar placeholder.
    std::pair<QColor, QColor> avatar(std::optional<std::int64_t> uid, bool brand = false) const;

private:
    Palette _palette = Palette::light();
};

DesignColors& designColors();

// The palette's colours most controls take, as `ThemeColor`s.
namespace themeColor {
inline QColor textPrimary() {
    return designColors().palette().textPrimary;
}
inline QColor textSecondary() {
    return designColors().palette().textSecondary;
}
inline QColor scaffold() {
    return designColors().palette().scaffold;
}
} // namespace themeColor

} // namespace tovik
