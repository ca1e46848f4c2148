/*
 * Checks the design values by number: palette contrast and interpolation, theme fades, motion
 * tokens, curves, text styles, layout sizes and shadows. The palette tests are table driven: a
 * Slot points to a colour member of Palette, so one list of slots is applied to the light and the
 * dark look through the contrast helpers. The ThemeController tests share a fixture in which
 * setMode() writes into a DesignColors object. Once the controller is bound to the fake time, its
 * fades move only when a test steps a frame, so the results do not depend on real time.
 */
#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "tests/support/fake_time.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace tovik;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// Rounds to 8 bits per channel, so that a colour can be compared with an 0xAARRGGBB literal.
QRgb rgba(const QColor& c) {
    return c.rgba();
}

// WCAG relative luminance of an opaque colour.
double luminance(const QColor& c) {
    // Undoes the sRGB gamma of one channel in the range 0 to 1: a straight line near black, a
    // power curve above it. The weights below apply to linear light only.
    const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The order of the arguments does not matter, because the lighter colour is put on top. The result
// runs from 1 for equal luminance to 21 for black on white: 1.05 / 0.05. Alpha is ignored, so the
// ratio holds only for opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using Slot = QColor Palette::*;

// Pairs a palette with the name that failure messages print. The palette is referred to, not
// copied.
struct Look {
    const char* name;
    const Palette& palette;
};

const Look kLooks[] = {{"light", Palette::light()}, {"dark", Palette::dark()}};

// The colours plain text sits on.
const std::pair<const char*, Slot> kPages[] = {
    {"scaffold", &Palette::scaffold},
    {"surface", &Palette::surface},
    {"hover", &Palette::hover},
    {"fill", &Palette::fill},
};

// Text levels from the most to the least emphasis.
const std::pair<const char*, Slot> kTextLevels[] = {
    {"textPrimary", &Palette::textPrimary},   {"textStrong", &Palette::textStrong},
    {"textMuted", &Palette::textMuted},       {"textSecondary", &Palette::textSecondary},
    {"textTertiary", &Palette::textTertiary},
};

// WCAG: normal text needs 4.5:1, large text and control parts 3:1.
constexpr double kBodyText = 4.5;
// The lower limit also serves textSecondary and the brand and danger colours when they are used as
// text on a page.
constexpr double kLargeText = 3.0;

TEST(Palette, TextIsReadableOnEveryPageColourInBothLooks) {
    struct Case {
        const char* text;
        Slot slot;
        double minimum;
    };
    // textTertiary is left out because it does not have to reach either limit; the
    // order-of-emphasis test holds it to a ratio above 1.5 instead.
    const Case cases[] = {
        {"textPrimary", &Palette::textPrimary, kBodyText},
        {"textStrong", &Palette::textStrong, kBodyText},
        {"textMuted", &Palette::textMuted, kBodyText},
        {"textSecondary", &Palette::textSecondary, kLargeText},
        {"onBrandSoft", &Palette::onBrandSoft, kBodyText},
    };
    for (const Look& look : kLooks) {
        for (const auto& [page, background] : kPages) {
            for (const Case& c : cases) {
                // The member access c.slot binds tighter than the .* operator, so this reads the
                // colour that c.slot points to in the look's palette.
                EXPECT_GE(contrast(look.palette.*c.slot, look.palette.*background), c.minimum)
                    << c.text << " on " << page << ", " << look.name;
            }
        }
        // These two are checked on surface and scaffold only, not on hover or fill.
        for (const Slot link : {&Palette::brand, &Palette::danger}) {
            EXPECT_GE(contrast(look.palette.*link, look.palette.surface), kLargeText) << look.name;
            EXPECT_GE(contrast(look.palette.*link, look.palette.scaffold), kLargeText) << look.name;
        }
    }
}

TEST(Palette, LabelsAreReadableOnTheirOwnFillsInBothLooks) {
    struct Case {
        const char* pair;
        Slot text;
        Slot fill;
    };
    // Each label is measured against the fill it is drawn on, not against the page, and all pairs
    // must reach the body text limit of 4.5.
    const Case cases[] = {
        {"onBrand on brand", &Palette::onBrand, &Palette::brand},
        {"onBrand on brandPressed", &Palette::onBrand, &Palette::brandPressed},
        {"onBrand on danger", &Palette::onBrand, &Palette::danger},
        {"onBrand on dangerPressed", &Palette::onBrand, &Palette::dangerPressed},
        {"onBrandSoft on brandSoft", &Palette::onBrandSoft, &Palette::brandSoft},
        {"onBrandSoft on brandSoftPressed", &Palette::onBrandSoft, &Palette::brandSoftPressed},
        {"ownerTagText on ownerTagFill", &Palette::ownerTagText, &Palette::ownerTagFill},
        {"noticeText on noticeFill", &Palette::noticeText, &Palette::noticeFill},
        {"segmentText on segmentFill", &Palette::segmentText, &Palette::segmentFill},
        {"textPrimary on matchHighlight", &Palette::textPrimary, &Palette::matchHighlight},
        {"textPrimary on dangerSoft", &Palette::textPrimary, &Palette::dangerSoft},
        // The inverse surface (toasts) is the primary text colour.
        {"onInverse on textPrimary", &Palette::onInverse, &Palette::textPrimary},
        {"inverseBrand on textPrimary", &Palette::inverseBrand, &Palette::textPrimary},
        {"letterInk on letterPaper", &Palette::letterInk, &Palette::letterPaper},
        {"onMedia on media", &Palette::onMedia, &Palette::media},
    };
    for (const Look& look : kLooks) {
        for (const Case& c : cases) {
            EXPECT_GE(contrast(look.palette.*c.text, look.palette.*c.fill), kBodyText)
                << c.pair << ", " << look.name;
        }
        // Placeholder avatars: large initials in the user's colour on a light tint of it.
        DesignColors derived;
        // avatar() derives its colours from the palette that is set, so without this call the dark
        // pass would measure the light colours again.
        derived.setPalette(look.palette);
        // Eight uids reach each avatar colour once, as the colours repeat after eight.
        for (std::int64_t uid = 0; uid < 8; ++uid) {
            const auto [tint, initials] = derived.avatar(uid);
            // The limit of 2.5 is below the large text limit used elsewhere in these tests.
            EXPECT_GE(contrast(initials, tint), 2.5) << "avatar " << uid << ", " << look.name;
        }
    }
}

TEST(Palette, TextLevelsKeepTheirOrderOfEmphasisOnEveryPageColour) {
    for (const Look& look : kLooks) {
        for (const auto& [page, background] : kPages) {
            // Starts far above 21, the highest possible contrast, so the first level always
            // passes. After that each level may equal the one before it but not exceed it.
            double previous = 1e9;
            for (const auto& [level, slot] : kTextLevels) {
                const double ratio = contrast(look.palette.*slot, look.palette.*background);
                EXPECT_LE(ratio, previous) << level << " on " << page << ", " << look.name;
                EXPECT_GT(ratio, 1.5) << level << " on " << page << ", " << look.name;
                previous = ratio;
            }
            const double tertiary = contrast(look.palette.textTertiary, look.palette.*background);
            const double secondary = contrast(look.palette.textSecondary, look.palette.*background);
            // Divides the two contrasts, so the gap is relative: with secondary text at 4.5,
            // tertiary text must stay below 3.0.
            EXPECT_GT(secondary / tertiary, 1.5)
                << "placeholder text stands apart on " << page << ", " << look.name;
        }
    }
}

TEST(Palette, DarkTurnsPagesDarkAndTextLightWhileBrandAndMediaStay) {
    const Palette& l = Palette::light();
    const Palette& d = Palette::dark();
    const std::pair<const char*, Slot> pages[] = {
        {"scaffold", &Palette::scaffold},     {"surface", &Palette::surface},
        {"hover", &Palette::hover},           {"fill", &Palette::fill},
        {"divider", &Palette::divider},       {"border", &Palette::border},
        {"brandSoft", &Palette::brandSoft},   {"dangerSoft", &Palette::dangerSoft},
        {"noticeFill", &Palette::noticeFill}, {"segmentFill", &Palette::segmentFill},
    };
    for (const auto& [name, slot] : pages) {
        EXPECT_GT(luminance(l.*slot), luminance(d.*slot)) << name;
    }
    for (const auto& [name, slot] : kTextLevels) {
        // Tertiary text is exempt: its luminance may move either way between the looks.
        if (slot != &Palette::textTertiary) {
            EXPECT_LT(luminance(l.*slot), luminance(d.*slot)) << name;
        }
    }
    // Raised surfaces are lighter than the page under them, hover visibly off its surface.
    for (const Look& look : kLooks) {
        const Palette& p = look.palette;
        // Holds in the dark look too, where the raised surface is still the lighter of the two.
        EXPECT_GT(luminance(p.surface), luminance(p.scaffold)) << look.name;
        EXPECT_NE(p.hover, p.surface) << look.name;
        EXPECT_NE(p.brandPressed, p.brand) << look.name;
        EXPECT_NE(p.dangerPressed, p.danger) << look.name;
        EXPECT_NE(p.brandSoftPressed, p.brandSoft) << look.name;
    }
    // These slots must be exactly equal in both looks, so changing one of them in a single palette
    // fails here.
    for (const Slot same : {&Palette::brand, &Palette::onBrand, &Palette::danger, &Palette::media,
                            &Palette::onMedia, &Palette::mediaScrim}) {
        EXPECT_EQ(l.*same, d.*same);
    }
}

TEST(Palette, DarkGlassBorderIsWhiteAtExactlyThirtyPercent) {
    const QColor glass = Palette::dark().glassBorder;
    // 30 % of 255 is 76.5, which no 8-bit alpha can hold. The nearest steps, 76 and 77, are both
    // about 0.002 away, so this tolerance accepts neither.
    EXPECT_NEAR(glass.alphaF(), 0.3, 1e-4);
    EXPECT_GT(std::abs(glass.alphaF() - 77 / 255.0), 1e-3) << "not a rounded 8-bit alpha";
    // 0x99 is 153 of 255, which is white at 60 %.
    EXPECT_EQ(rgba(Palette::light().glassBorder), 0x99FFFFFFu);
}

TEST(Palette, OnlyTheClaimedEnvelopeLookDiffersBetweenLightAndDark) {
    const auto& l = Palette::light();
    const auto& d = Palette::dark();
    // The claimed look may differ as a whole, while the envelope looks below must match exactly. A
    // change to one of those has to be made in both palettes.
    EXPECT_NE(l.envelopeClaimed, d.envelopeClaimed);
    EXPECT_EQ(l.envelope, d.envelope);
    EXPECT_EQ(l.envelopeShade, d.envelopeShade);
    EXPECT_EQ(l.envelopeSheet, d.envelopeSheet);
    EXPECT_EQ(l.envelopeSending, d.envelopeSending);
}

TEST(Palette, LerpInterpolatesEverySlotChannel) {
    const Palette mid = Palette::lerp(Palette::light(), Palette::dark(), 0.5);
    const QColor scaffold = mid.scaffold; // 0xEEF2F8 -> 0x0B1220
    // (238 + 11) / 2 = 124.5, which lies between two 8-bit steps. Rounding it either way is off by
    // about 0.002 and fails the tolerance, so the blend has to keep finer channels. The sums below
    // are odd for the same effect, and they cover alpha, the avatar array and a nested envelope
    // colour.
    EXPECT_NEAR(scaffold.redF(), (0xEE + 0x0B) / 2.0 / 255, 1e-3);
    EXPECT_NEAR(mid.scrim.alphaF(), (0x66 + 0x99) / 2.0 / 255, 1e-3);
    EXPECT_NEAR(mid.avatarColors[0].redF(), (0x25 + 0x60) / 2.0 / 255, 1e-3);
    EXPECT_NEAR(mid.envelopeClaimed.face.greenF(), (0xBA + 0x1D) / 2.0 / 255, 1e-3);
    // The ends must be equal, not just near, because the fade tests compare the finished palette
    // with ==.
    EXPECT_EQ(Palette::lerp(Palette::light(), Palette::dark(), 0), Palette::light());
    EXPECT_EQ(Palette::lerp(Palette::light(), Palette::dark(), 1), Palette::dark());
}

TEST(DesignColors, AvatarColoursWrapOverEightAndFollowTheBrandFlag) {
    DesignColors c;
    EXPECT_EQ(c.avatar(0), c.avatar(8));
    // A negative uid wraps upwards, -1 to slot 7. The plain C++ remainder would give -1 and index
    // before the array.
    EXPECT_EQ(c.avatar(-1).second, Palette::light().avatarColors[7]);
    EXPECT_EQ(c.avatar(3).second, Palette::light().avatarColors[3]);
    // The pair is background first, initials second. With the flag set the uid no longer matters,
    // and without a uid the background is the brand colour as well.
    EXPECT_EQ(c.avatar(3, true), std::make_pair(Palette::light().brand, Palette::light().onBrand));
    EXPECT_EQ(c.avatar(std::nullopt).first, Palette::light().brand);
    // 15 % of the colour over white.
    const QColor bg = c.avatar(0).first;
    // For red this is 0.15 * 37 / 255 + 0.85, about 0.872. The tint is already mixed with white
    // and opaque, so it looks the same on whatever lies under it.
    EXPECT_NEAR(bg.redF(), 0.15 * 0x25 / 255.0 + 0.85, 1e-3);
    EXPECT_EQ(bg.alpha(), 255);
}

// Members are built in this order and destroyed in reverse. The theme writes to colors and reads
// motion, so both must be declared before it, and the counter must exist before the listener that
// raises it.
class ThemeControllerTest : public ::testing::Test {
protected:
    test::FakeTime time;
    DesignColors colors;
    DesignMotion motion;
    ThemeController theme{colors, motion};
    int notifications = 0;
    vexo::ListenerId listener = theme.addListener([this] { ++notifications; });
};

// Without bind() there is no time source to run a fade, so setMode() puts the final palette in
// place before it returns.
TEST_F(ThemeControllerTest, UnboundSwitchIsImmediateWithOneNotification) {
    theme.setMode(Brightness::dark);
    EXPECT_EQ(colors.palette(), Palette::dark());
    EXPECT_EQ(notifications, 1);
    theme.setMode(Brightness::dark);
    EXPECT_EQ(notifications, 1) << "the current mode changes nothing";
}

TEST_F(ThemeControllerTest, BoundSwitchCrossFadesOverTheStateToken) {
    theme.bind(time);
    theme.setMode(Brightness::dark);
    // setMode() only starts the fade; the colours stay as they were until the first frame.
    EXPECT_EQ(colors.palette(), Palette::light());
    // Two steps of 80 ms make up the whole fade of 160 ms, so the first one lands on its middle.
    time.frame(80ms);
    const double halfway = curves::easeInOut(0.5);
    // The curve gives 0.5 here, so red is 238 - 227 * 0.5 = 124.5 of 255.
    EXPECT_NEAR(colors.palette().scaffold.redF(), (0xEE + (0x0B - 0xEE) * halfway) / 255.0, 1e-3);
    time.frame(80ms);
    EXPECT_EQ(colors.palette(), Palette::dark());
    EXPECT_FALSE(theme.isAnimating() && time.wantsFrames());
    EXPECT_EQ(notifications, 2);
}

TEST_F(ThemeControllerTest, SwitchingBackMidFadeStartsFromTheColoursOnScreen) {
    theme.bind(time);
    theme.setMode(Brightness::dark);
    time.frame(80ms);
    // A copy, as the palette in colors changes with the frames that follow.
    const Palette onScreen = colors.palette();
    theme.setMode(Brightness::light);
    time.frame(1ms);
    // One millisecond into the new fade the colours are still next to where they were.
    EXPECT_NEAR(colors.palette().scaffold.redF(), onScreen.scaffold.redF(), 0.01);
    // Steps past the end of the fade, which must stop on the exact light palette and not
    // overshoot.
    time.frame(200ms);
    EXPECT_EQ(colors.palette(), Palette::light());
}

TEST_F(ThemeControllerTest, ReducedMotionGivesOneNotificationWithTheFinalPalette) {
    theme.bind(time);
    // Set after bind(), so it is the zero duration of the token, not a missing time source, that
    // makes the switch immediate.
    motion.setReducedMotion(true);
    theme.setMode(Brightness::dark);
    EXPECT_EQ(colors.palette(), Palette::dark());
    EXPECT_EQ(notifications, 1);
    // A later frame must find no fade left to run, or it would notify a second time.
    time.frame();
    EXPECT_EQ(notifications, 1);
}

TEST(DesignMotion, ReducedMotionZeroesEveryTokenButTheFlash) {
    DesignMotion motion;
    EXPECT_EQ(motion.push.duration(), 240ms);
    int notified = 0;
    motion.addListener([&] { ++notified; });
    motion.setReducedMotion(true);
    // Setting the same value again must not notify, hence the count of one.
    motion.setReducedMotion(true);
    EXPECT_EQ(notified, 1);
    for (const auto* token :
         {&motion.hover, &motion.state, &motion.push, &motion.sheet, &motion.fade, &motion.banner,
          &motion.scroll, &motion.shimmer, &motion.shake}) {
        EXPECT_EQ(token->duration(), 0ms);
    }
    // The flash times are read from the class, not from the motion object, so reduced motion
    // leaves them at their full length.
    EXPECT_EQ(DesignMotion::kHighlightHold + DesignMotion::kHighlightFade, 1700ms);
}

TEST(Curves, BezierCurvesAreNotTheQtPolynomials) {
    EXPECT_DOUBLE_EQ(curves::easeInOut(0), 0);
    EXPECT_DOUBLE_EQ(curves::easeInOut(1), 1);
    // An ease-in-out curve that is symmetric about its middle passes through one half there.
    EXPECT_NEAR(curves::easeInOut(0.5), 0.5, 1e-6);
    // Reference values of the cubic Bézier (0.215, 0.61, 0.355, 1) and (0, 0, 0.58, 1).
    EXPECT_NEAR(curves::easeOutCubic(0.25), 0.6003, 1e-4);
    EXPECT_NEAR(curves::easeOut(0.5), 0.6846, 1e-4);
    // The polynomial out-cubic gives 1 - 0.75^3 = 0.578 at the same point: a different curve.
    EXPECT_NEAR(curves::envelopeOutCubic(0.25), 0.578125, 1e-9);
    // The polynomial starts as 4 * t^3, and 4 * 0.25^3 = 0.0625.
    EXPECT_DOUBLE_EQ(curves::envelopeInOutCubic(0.25), 0.0625);
    // Both smoothing polynomials give one half at the middle, so these two lines cannot tell them
    // apart.
    EXPECT_DOUBLE_EQ(curves::envelopeSmoothstep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(curves::envelopeSmootherstep(0.5), 0.5);
}

TEST(DesignText, TokenRuleAndDerivedStyles) {
    const auto& t = designText();
    // The height is optional and a multiple of the font size: a line of 22 on text of 16 gives
    // 1.375.
    EXPECT_DOUBLE_EQ(*t.body.height, 22.0 / 16);
    EXPECT_EQ(t.title.family, t.fonts().displayFamily);
    EXPECT_EQ(t.capsLabel.family, t.fonts().monoFamily);
    EXPECT_TRUE(t.footnote.tabularFigures);
    EXPECT_EQ(t.body.fallbacks.back(), QStringLiteral("Noto Color Emoji"));
    // The message size scales with the same multiple: 26 * 1.375 = 35.75. The monospace variant is
    // 15/16 of the size: 26 * 0.9375 = 24.375.
    EXPECT_DOUBLE_EQ(t.message(26).lineHeight(), 35.75);
    EXPECT_DOUBLE_EQ(t.messageMono(26).size, 24.375);
    const TextStyle pad = t.monoRunPad(t.body);
    // The pad has no glyph size of its own, so its width comes from the letter spacing alone.
    EXPECT_EQ(pad.size, 0);
    EXPECT_EQ(pad.letterSpacing, 4);
    EXPECT_DOUBLE_EQ(t.monoRun(t.body).size, 0.92 * 16);
}

TEST(Layout, GrowthWideScreenAndPanels) {
    const auto& t = designText();
    // Growth never drops below 1: a text scale of 0.8 does not shrink the layout, while 1.3 passes
    // through.
    EXPECT_DOUBLE_EQ(layout::textGrowth(0.8, {&t.body}), 1);
    EXPECT_DOUBLE_EQ(layout::textGrowth(1.3, {&t.body}), 1.3);
    // 325 is 250 * 1.3, so the bubble grows with the text scale.
    EXPECT_DOUBLE_EQ(layout::envelopeBubbleSize(1.3).height(), 325);
    EXPECT_TRUE(layout::isWideScreen({1000, 800}));
    EXPECT_FALSE(layout::isWideScreen({800, 1000}));
    // Wider than the first screen but much lower, so width alone does not make a screen wide.
    EXPECT_FALSE(layout::isWideScreen({1200, 640}));
    EXPECT_DOUBLE_EQ(layout::pillHeight(1), 28);
    EXPECT_DOUBLE_EQ(layout::bottomNavContentHeight(1), 52);
    EXPECT_DOUBLE_EQ(layout::wideBottomPanelHeight(1), 70);
}

TEST(Shadows, FollowThePaletteAndFade) {
    const auto dialog = shadows::dialog();
    // Stops here if the list is empty, as the lines below index its first entry.
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_NEAR(dialog[0].color.alphaF(), 0.18, 1e-3);
    EXPECT_EQ(dialog[0].offset, QPointF(0, 20));
    // Fading multiplies the alpha the shadow already has: 0.18 * 0.5 = 0.09.
    EXPECT_NEAR(shadows::faded(dialog, 0.5)[0].color.alphaF(), 0.09, 1e-3);
    EXPECT_EQ(shadows::fieldFocus()[0].spreadRadius, 4);
}

} // namespace TOVIK_UNITY_ID
} // namespace
