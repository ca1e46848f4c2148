/*
 * Supplies the application's two fixed colour sets and the arithmetic that mixes, fades and layers
 * colours. Palette::light and Palette::dark hand out constant instances, and Palette::lerp builds
 * a new palette between two given ones. It walks tables of member pointers instead of naming each
 * field and passes the envelope looks on to EnvelopeLook::lerp; both end in lerpColor. The tables
 * must therefore keep step with the fields of Palette and EnvelopeLook.
 */
#include "app/core/design/palette.h"

#include <cmath>

namespace tovik {
namespace {

// The value reads 0xAARRGGBB and its alpha byte counts: 0x660F172A has alpha 0x66, which is 102 of
// 255, or 0.4. Constructing a QColor straight from the number would ignore that byte and make the
// scrim opaque.
QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

// Palette::lerp interpolates exactly the plain colours listed here. A new QColor field of Palette
// needs an entry too: without one the code still compiles, but the field keeps the starting
// palette's value through the whole fade. avatarColors is an array, so it has its own loop in
// Palette::lerp.
constexpr QColor Palette::*kColorSlots[] = {
    &Palette::brand,
    &Palette::brandPressed,
    &Palette::onBrand,
    &Palette::brandSoft,
    &Palette::brandSoftPressed,
    &Palette::onBrandSoft,
    &Palette::scaffold,
    &Palette::surface,
    &Palette::hover,
    &Palette::fill,
    &Palette::divider,
    &Palette::border,
    &Palette::textPrimary,
    &Palette::textSecondary,
    &Palette::textMuted,
    &Palette::textStrong,
    &Palette::textTertiary,
    &Palette::danger,
    &Palette::dangerPressed,
    &Palette::dangerSoft,
    &Palette::badge,
    &Palette::success,
    &Palette::ownerTagFill,
    &Palette::ownerTagText,
    &Palette::matchHighlight,
    &Palette::noticeFill,
    &Palette::noticeBorder,
    &Palette::noticeText,
    &Palette::chatSubtitle,
    &Palette::onInverse,
    &Palette::inverseBrand,
    &Palette::scrim,
    &Palette::shadow,
    &Palette::glassBorder,
    &Palette::letterPaper,
    &Palette::letterInk,
    &Palette::letterPaperEmpty,
    &Palette::letterInkEmpty,
    &Palette::segmentFill,
    &Palette::segmentText,
    &Palette::media,
    &Palette::onMedia,
    &Palette::mediaHint,
    &Palette::mediaGlass,
    &Palette::mediaTrack,
    &Palette::mediaBuffered,
    &Palette::onMediaDestructive,
    &Palette::mediaScrim,
    &Palette::mediaBadge,
    &Palette::dotDisconnected,
    &Palette::dotConnecting,
    &Palette::dotLive,
    &Palette::dotSending,
    &Palette::dotReady,
};

// The envelope looks of Palette, each interpolated as a unit. A look without an entry would keep
// the colours of the starting palette.
constexpr EnvelopeLook Palette::*kLookSlots[] = {
    &Palette::envelope,      &Palette::envelopeClaimed, &Palette::envelopeShade,
    &Palette::envelopeSheet, &Palette::envelopeSending,
};

// EnvelopeLook::lerp starts from an empty look, so a colour without an entry here would come out
// as an invalid QColor, not as the starting one.
constexpr QColor EnvelopeLook::*kLookColors[] = {
    &EnvelopeLook::face,        &EnvelopeLook::flap,      &EnvelopeLook::inside,
    &EnvelopeLook::flapShade,   &EnvelopeLook::paper,     &EnvelopeLook::paperEdge,
    &EnvelopeLook::ink,         &EnvelopeLook::titleText, &EnvelopeLook::detailText,
    &EnvelopeLook::captionText,
};

} // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // Each channel, alpha included, moves in a straight line on values not multiplied by alpha; t
    // = 0 gives a and t = 1 gives b. Red going from 227 to 35 at t = 0.25 gives 227 - 48 = 179. t
    // is not clamped, so keeping it within 0 to 1 is up to the caller.
    const auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                            mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF()));
}

// The given alpha does not scale the old one: a colour at 0.4 asked for 0.5 comes out at 0.5, not
// 0.2.
QColor withAlpha(const QColor& color, double alpha) {
    QColor out = color;
    out.setAlphaF(static_cast<float>(alpha));
    return out;
}

QColor blendOver(const QColor& top, const QColor& bottom) {
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    // The part that top leaves uncovered, 1 - ta, lets bottom through. White at 0.5 over black at
    // 0.5 gives a = 0.5 + 0.5 * 0.5 = 0.75.
    const double a = ta + ba * (1 - ta);
    // With both colours fully transparent, channel would divide by zero, so the result is
    // transparent black.
    if (a <= 0) {
        return QColor::fromRgbF(0, 0, 0, 0);
    }
    // The weighted sum is still multiplied by the result's alpha; dividing by a turns it back into
    // the straight value that QColor expects. For the white over black above, each channel is 0.5
    // / 0.75, about 0.67. Over an opaque bottom a is 1 and the division changes nothing.
    const auto channel = [&](double tc, double bc) {
        return static_cast<float>((tc * ta + bc * ba * (1 - ta)) / a);
    };
    return QColor::fromRgbF(channel(top.redF(), bottom.redF()),
                            channel(top.greenF(), bottom.greenF()),
                            channel(top.blueF(), bottom.blueF()), static_cast<float>(a));
}

EnvelopeLook EnvelopeLook::lerp(const EnvelopeLook& a, const EnvelopeLook& b, double t) {
    EnvelopeLook out;
    for (auto slot : kLookColors) {
        out.*slot = lerpColor(a.*slot, b.*slot, t);
    }
    return out;
}

// For lean from 0 to 1 the flap colour moves at most 30 percent of the way to flapShade. In the
// envelope look red goes from 142 to about 128, as 142 - 0.3 * 48 = 127.6. In envelopeClaimed flap
// and flapShade are equal in both palettes, so there lean changes nothing.
QColor EnvelopeLook::outsideFace(double lean) const {
    return lerpColor(flap, flapShade, 0.3 * lean);
}

// Runs towards flapShade from a darker shade of it: lean 0 gives the darkened colour and lean 1
// gives flapShade itself. With flapShade's red at 94, red starts at 94 * 0.7 = 65.8 and rises to
// 94. The black is opaque, so an opaque flapShade stays opaque.
QColor EnvelopeLook::insideFace(double lean) const {
    const QColor darkened = lerpColor(flapShade, QColor(0, 0, 0), 0.3);
    return lerpColor(darkened, flapShade, lean);
}

// The instance is built on the first call and lives until the program exits, so callers may keep
// the reference. The named initialisers must follow the order of the fields in Palette, or the
// code does not compile. The values inside each EnvelopeLook go by position (face, flap, inside,
// flapShade, paper and so on), so two swapped ones compile unnoticed.
const Palette& Palette::light() {
    static const Palette palette{
        .brand = argb(0xFF2563EB),
        .brandPressed = argb(0xFF1D4ED8),
        .onBrand = argb(0xFFFFFFFF),
        .brandSoft = argb(0xFFE3ECFD),
        .brandSoftPressed = argb(0xFFCFDDFB),
        .onBrandSoft = argb(0xFF1D4ED8),
        .scaffold = argb(0xFFEEF2F8),
        .surface = argb(0xFFFFFFFF),
        .hover = argb(0xFFF8FAFC),
        .fill = argb(0xFFF1F5F9),
        .divider = argb(0xFFE2E8F0),
        .border = argb(0xFFCBD5E1),
        .textPrimary = argb(0xFF0F172A),
        .textSecondary = argb(0xFF64748B),
        .textMuted = argb(0xFF556275),
        .textStrong = argb(0xFF334155),
        .textTertiary = argb(0xFFA8B3C5),
        .danger = argb(0xFFDC2626),
        .dangerPressed = argb(0xFFB91C1C),
        .dangerSoft = argb(0xFFFDECEA),
        .badge = argb(0xFFDC2626),
        .success = argb(0xFF10B981),
        .ownerTagFill = argb(0xFFFEF3C7),
        .ownerTagText = argb(0xFF92400E),
        .matchHighlight = argb(0xFFFDF0C8),
        .noticeFill = argb(0xFFFDF8EE),
        .noticeBorder = argb(0xFFF0E4CF),
        .noticeText = argb(0xFF7A5312),
        .chatSubtitle = argb(0xFF1F8A4C),
        .onInverse = argb(0xFFFFFFFF),
        .inverseBrand = argb(0xFF93C5FD),
        .scrim = argb(0x660F172A),
        .shadow = argb(0xFF0F172A),
        .glassBorder = argb(0x99FFFFFF),
        .envelope =
            EnvelopeLook{argb(0xFFB4192F), argb(0xFF8E1224), argb(0xFF4A0710), argb(0xFF5E0A15),
                         argb(0xFFF4EDE4), argb(0xFFE8D9CC), argb(0xFF8B2E2E), argb(0xFFFFFFFF),
                         argb(0xFFF6DDDD), argb(0xFFF6C9C9)},
        .envelopeClaimed =
            EnvelopeLook{argb(0xFFD9BABD), argb(0xFFBC989C), argb(0xFFA88488), argb(0xFFBC989C),
                         argb(0xFFF3ECEC), argb(0xFFE2D4D5), argb(0xFF8A6A6E), argb(0xFF5C3A3E),
                         argb(0xFF6B4A4E), argb(0xFF6B4A4E)},
        .envelopeShade =
            EnvelopeLook{argb(0xFF8E1224), argb(0xFF6E0C18), argb(0xFF6E0C18), argb(0xFF6E0C18),
                         argb(0xFFE8DEDE), argb(0xFFD6C7C7), argb(0xFF8A6A6E), argb(0xFFFFFFFF),
                         argb(0xFFF0CFCF), argb(0xFFE2B5B5)},
        .envelopeSheet =
            EnvelopeLook{argb(0xFFC61F37), argb(0xFF9C1428), argb(0xFF7A0F1E), argb(0xFF6E0C18),
                         argb(0xFFF4EDE4), argb(0xFFE8D9CC), argb(0xFF8B2E2E), argb(0xFFFFFFFF),
                         argb(0xFFF6DDDD), argb(0xFFF6C9C9)},
        .envelopeSending =
            EnvelopeLook{argb(0xFF8E1224), argb(0xFF7A0F1E), argb(0xFF4A0710), argb(0xFF5E0A15),
                         argb(0xFFF4EDE4), argb(0xFFE8D9CC), argb(0xFF8B2E2E), argb(0xFFFFFFFF),
                         argb(0xFFF6DDDD), argb(0xFFF6C9C9)},
        .letterPaper = argb(0xFFFBF6EE),
        .letterInk = argb(0xFF8B2E2E),
        .letterPaperEmpty = argb(0xFFEFE6E6),
        .letterInkEmpty = argb(0xFF8A6A6E),
        .segmentFill = argb(0xFFFDECEC),
        .segmentText = argb(0xFFA62B2B),
        .avatarColors = std::array<QColor, 8>{argb(0xFF2563EB), argb(0xFF0D9488), argb(0xFFD97706),
                                              argb(0xFFDB2777), argb(0xFF16A34A), argb(0xFF7C3AED),
                                              argb(0xFF0284C7), argb(0xFFEA580C)},
        .media = argb(0xFF000000),
        .onMedia = argb(0xFFFFFFFF),
        .mediaHint = argb(0xFF9CA3AF),
        .mediaGlass = argb(0x1FFFFFFF),
        .mediaTrack = argb(0x6BFFFFFF),
        .mediaBuffered = argb(0x80FFFFFF),
        .onMediaDestructive = argb(0xFFF87171),
        .mediaScrim = argb(0x6B000000),
        .mediaBadge = argb(0x6B000000),
        .dotDisconnected = argb(0xFFEF4444),
        .dotConnecting = argb(0xFFF59E0B),
        .dotLive = argb(0xFF06B6D4),
        .dotSending = argb(0xFFA855F7),
        .dotReady = argb(0xFF22C55E),
    };
    return palette;
}

// Built under the same rules as light. Of the envelope looks only envelopeClaimed differs from
// light; those that repeat its values, like brand, danger, badge, shadow and the letter colours,
// stay still during a cross-fade. glassBorder takes floats: alpha 0.3 would be 76.5 of 255, which
// no byte holds. avatarColors keeps the hue order of light's list, blue, teal, amber and so on,
// because lerp pairs entries by index; another order would fade avatars through unrelated hues.
const Palette& Palette::dark() {
    static const Palette palette{
        .brand = argb(0xFF2563EB),
        .brandPressed = argb(0xFF1D4ED8),
        .onBrand = argb(0xFFFFFFFF),
        .brandSoft = argb(0xFF233653),
        .brandSoftPressed = argb(0xFF2A4467),
        .onBrandSoft = argb(0xFFBFDBFE),
        .scaffold = argb(0xFF0B1220),
        .surface = argb(0xFF151E2E),
        .hover = argb(0xFF1A2436),
        .fill = argb(0xFF1F2A3C),
        .divider = argb(0xFF2A3547),
        .border = argb(0xFF3B475B),
        .textPrimary = argb(0xFFF1F5F9),
        .textSecondary = argb(0xFF94A3B8),
        .textMuted = argb(0xFF94A3B8),
        .textStrong = argb(0xFFCBD5E1),
        .textTertiary = argb(0xFF526077),
        .danger = argb(0xFFDC2626),
        .dangerPressed = argb(0xFFB91C1C),
        .dangerSoft = argb(0xFF392B39),
        .badge = argb(0xFFDC2626),
        .success = argb(0xFF34D399),
        .ownerTagFill = argb(0xFF423827),
        .ownerTagText = argb(0xFFFCD34D),
        .matchHighlight = argb(0xFF423827),
        .noticeFill = argb(0xFF393228),
        .noticeBorder = argb(0xFF5D4723),
        .noticeText = argb(0xFFFCD34D),
        .chatSubtitle = argb(0xFF4ADE80),
        .onInverse = argb(0xFF0F172A),
        .inverseBrand = argb(0xFF1D4ED8),
        .scrim = argb(0x99020617),
        .shadow = argb(0xFF0F172A),
        .glassBorder = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f),
        .envelope =
            EnvelopeLook{argb(0xFFB4192F), argb(0xFF8E1224), argb(0xFF4A0710), argb(0xFF5E0A15),
                         argb(0xFFF4EDE4), argb(0xFFE8D9CC), argb(0xFF8B2E2E), argb(0xFFFFFFFF),
                         argb(0xFFF6DDDD), argb(0xFFF6C9C9)},
        .envelopeClaimed =
            EnvelopeLook{argb(0xFF381D2E), argb(0xFF481C2E), argb(0xFF221E2E), argb(0xFF481C2E),
                         argb(0xFF221E2E), argb(0xFF481C2E), argb(0xFFE2B5B5), argb(0xFFF6DDDD),
                         argb(0xFFF7A99B), argb(0xFFF7A99B)},
        .envelopeShade =
            EnvelopeLook{argb(0xFF8E1224), argb(0xFF6E0C18), argb(0xFF6E0C18), argb(0xFF6E0C18),
                         argb(0xFFE8DEDE), argb(0xFFD6C7C7), argb(0xFF8A6A6E), argb(0xFFFFFFFF),
                         argb(0xFFF0CFCF), argb(0xFFE2B5B5)},
        .envelopeSheet =
            EnvelopeLook{argb(0xFFC61F37), argb(0xFF9C1428), argb(0xFF7A0F1E), argb(0xFF6E0C18),
                         argb(0xFFF4EDE4), argb(0xFFE8D9CC), argb(0xFF8B2E2E), argb(0xFFFFFFFF),
                         argb(0xFFF6DDDD), argb(0xFFF6C9C9)},
        .envelopeSending =
            EnvelopeLook{argb(0xFF8E1224), argb(0xFF7A0F1E), argb(0xFF4A0710), argb(0xFF5E0A15),
                         argb(0xFFF4EDE4), argb(0xFFE8D9CC), argb(0xFF8B2E2E), argb(0xFFFFFFFF),
                         argb(0xFFF6DDDD), argb(0xFFF6C9C9)},
        .letterPaper = argb(0xFFFBF6EE),
        .letterInk = argb(0xFF8B2E2E),
        .letterPaperEmpty = argb(0xFFEFE6E6),
        .letterInkEmpty = argb(0xFF8A6A6E),
        .segmentFill = argb(0xFF2E1D2E),
        .segmentText = argb(0xFFF7A99B),
        .avatarColors = std::array<QColor, 8>{argb(0xFF60A5FA), argb(0xFF2DD4BF), argb(0xFFFBBF24),
                                              argb(0xFFF472B6), argb(0xFF4ADE80), argb(0xFFA78BFA),
                                              argb(0xFF38BDF8), argb(0xFFFB923C)},
        .media = argb(0xFF000000),
        .onMedia = argb(0xFFFFFFFF),
        .mediaHint = argb(0xFF9CA3AF),
        .mediaGlass = argb(0x1FFFFFFF),
        .mediaTrack = argb(0x6BFFFFFF),
        .mediaBuffered = argb(0x80FFFFFF),
        .onMediaDestructive = argb(0xFFFF6767),
        .mediaScrim = argb(0x6B000000),
        .mediaBadge = argb(0x6B000000),
        .dotDisconnected = argb(0xFFFF6767),
        .dotConnecting = argb(0xFFFBBF24),
        .dotLive = argb(0xFF22D3EE),
        .dotSending = argb(0xFFC4B5FD),
        .dotReady = argb(0xFF4CC91F),
    };
    return palette;
}

Palette Palette::lerp(const Palette& a, const Palette& b, double t) {
    // Working on a copy leaves both inputs unaltered. The three loops below then overwrite the
    // plain colours, the envelope looks and the avatar colours.
    Palette out = a;
    for (auto slot : kColorSlots) {
        out.*slot = lerpColor(a.*slot, b.*slot, t);
    }
    for (auto slot : kLookSlots) {
        out.*slot = EnvelopeLook::lerp(a.*slot, b.*slot, t);
    }
    // Both arrays have the same fixed size by type, so the size of a bounds b as well.
    for (std::size_t i = 0; i < a.avatarColors.size(); ++i) {
        out.avatarColors[i] = lerpColor(a.avatarColors[i], b.avatarColors[i], t);
    }
    return out;
}

} // namespace tovik
