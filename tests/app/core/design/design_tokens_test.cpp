#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "tests/support/fake_time.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace std::chrono_literals;

namespace {

QRgb rgba(const QColor& c) {
    return c.rgba();
}

TEST(Palette, SlotsCarryTheTableValues) {
    struct Case {
        const char* slot;
        QColor Palette::*member;
        QRgb light;
        QRgb dark;
    };
    const Case cases[] = {
        {"brand", &Palette::brand, 0xFF2563EB, 0xFF2563EB},
        {"brandSoft", &Palette::brandSoft, 0xFFE3ECFD, 0xFF233653},
        {"scaffold", &Palette::scaffold, 0xFFEEF2F8, 0xFF0B1220},
        {"textPrimary", &Palette::textPrimary, 0xFF0F172A, 0xFFF1F5F9},
        {"textTertiary", &Palette::textTertiary, 0xFFA8B3C5, 0xFF526077},
        {"scrim", &Palette::scrim, 0x660F172A, 0x99020617},
        {"mediaTrack", &Palette::mediaTrack, 0x6BFFFFFF, 0x6BFFFFFF},
        {"onMediaDestructive", &Palette::onMediaDestructive, 0xFFF87171, 0xFFFF6767},
        {"dotReady", &Palette::dotReady, 0xFF22C55E, 0xFF4CC91F},
        {"segmentText", &Palette::segmentText, 0xFFA62B2B, 0xFFF7A99B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgba(Palette::light().*c.member), c.light) << c.slot;
        EXPECT_EQ(rgba(Palette::dark().*c.member), c.dark) << c.slot;
    }
    EXPECT_EQ(rgba(Palette::light().avatarColors[3]), 0xFFDB2777u);
    EXPECT_EQ(rgba(Palette::dark().avatarColors[7]), 0xFFFB923Cu);
    EXPECT_EQ(rgba(Palette::light().envelope.captionText), 0xFFF6C9C9u);
}

TEST(Palette, DarkGlassBorderIsWhiteAtExactlyThirtyPercent) {
    const QColor glass = Palette::dark().glassBorder;
    EXPECT_NEAR(glass.alphaF(), 0.3, 1e-4);
    EXPECT_GT(std::abs(glass.alphaF() - 77 / 255.0), 1e-3) << "not a rounded 8-bit alpha";
    EXPECT_EQ(rgba(Palette::light().glassBorder), 0x99FFFFFFu);
}

TEST(Palette, OnlyTheClaimedEnvelopeLookDiffersBetweenLightAndDark) {
    const auto& l = Palette::light();
    const auto& d = Palette::dark();
    EXPECT_NE(l.envelopeClaimed, d.envelopeClaimed);
    EXPECT_EQ(l.envelope, d.envelope);
    EXPECT_EQ(l.envelopeShade, d.envelopeShade);
    EXPECT_EQ(l.envelopeSheet, d.envelopeSheet);
    EXPECT_EQ(l.envelopeSending, d.envelopeSending);
}

TEST(Palette, LerpInterpolatesEverySlotChannel) {
    const Palette mid = Palette::lerp(Palette::light(), Palette::dark(), 0.5);
    const QColor scaffold = mid.scaffold; // 0xEEF2F8 -> 0x0B1220
    EXPECT_NEAR(scaffold.redF(), (0xEE + 0x0B) / 2.0 / 255, 1e-3);
    EXPECT_NEAR(mid.scrim.alphaF(), (0x66 + 0x99) / 2.0 / 255, 1e-3);
    EXPECT_NEAR(mid.avatarColors[0].redF(), (0x25 + 0x60) / 2.0 / 255, 1e-3);
    EXPECT_NEAR(mid.envelopeClaimed.face.greenF(), (0xBA + 0x1D) / 2.0 / 255, 1e-3);
    EXPECT_EQ(Palette::lerp(Palette::light(), Palette::dark(), 0), Palette::light());
    EXPECT_EQ(Palette::lerp(Palette::light(), Palette::dark(), 1), Palette::dark());
}

TEST(DesignColors, AvatarColoursWrapOverEightAndFollowTheBrandFlag) {
    DesignColors c;
    EXPECT_EQ(c.avatar(0), c.avatar(8));
    EXPECT_EQ(c.avatar(-1).second, Palette::light().avatarColors[7]);
    EXPECT_EQ(c.avatar(3).second, Palette::light().avatarColors[3]);
    EXPECT_EQ(c.avatar(3, true), std::make_pair(Palette::light().brand, Palette::light().onBrand));
    EXPECT_EQ(c.avatar(std::nullopt).first, Palette::light().brand);
    // 15 % of the colour over white.
    const QColor bg = c.avatar(0).first;
    EXPECT_NEAR(bg.redF(), 0.15 * 0x25 / 255.0 + 0.85, 1e-3);
    EXPECT_EQ(bg.alpha(), 255);
}

class ThemeControllerTest : public ::testing::Test {
protected:
    test::FakeTime time;
    DesignColors colors;
    DesignMotion motion;
    ThemeController theme{colors, motion};
    int notifications = 0;
    vexo::ListenerId listener = theme.addListener([this] { ++notifications; });
};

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
    EXPECT_EQ(colors.palette(), Palette::light());
    time.frame(80ms);
    const double halfway = curves::easeInOut(0.5);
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
    const Palette onScreen = colors.palette();
    theme.setMode(Brightness::light);
    time.frame(1ms);
    // One millisecond into the new fade the colours are still next to where they were.
    EXPECT_NEAR(colors.palette().scaffold.redF(), onScreen.scaffold.redF(), 0.01);
    time.frame(200ms);
    EXPECT_EQ(colors.palette(), Palette::light());
}

TEST_F(ThemeControllerTest, ReducedMotionGivesOneNotificationWithTheFinalPalette) {
    theme.bind(time);
    motion.setReducedMotion(true);
    theme.setMode(Brightness::dark);
    EXPECT_EQ(colors.palette(), Palette::dark());
    EXPECT_EQ(notifications, 1);
    time.frame();
    EXPECT_EQ(notifications, 1);
}

TEST(DesignMotion, ReducedMotionZeroesEveryTokenButTheFlash) {
    DesignMotion motion;
    EXPECT_EQ(motion.push.duration(), 240ms);
    int notified = 0;
    motion.addListener([&] { ++notified; });
    motion.setReducedMotion(true);
    motion.setReducedMotion(true);
    EXPECT_EQ(notified, 1);
    for (const auto* token :
         {&motion.hover, &motion.state, &motion.push, &motion.sheet, &motion.fade, &motion.banner,
          &motion.scroll, &motion.shimmer, &motion.shake}) {
        EXPECT_EQ(token->duration(), 0ms);
    }
    EXPECT_EQ(DesignMotion::kHighlightHold + DesignMotion::kHighlightFade, 1700ms);
}

TEST(Curves, BezierCurvesAreNotTheQtPolynomials) {
    EXPECT_DOUBLE_EQ(curves::easeInOut(0), 0);
    EXPECT_DOUBLE_EQ(curves::easeInOut(1), 1);
    EXPECT_NEAR(curves::easeInOut(0.5), 0.5, 1e-6);
    // Reference values of the cubic Bézier (0.215, 0.61, 0.355, 1) and (0, 0, 0.58, 1).
    EXPECT_NEAR(curves::easeOutCubic(0.25), 0.6003, 1e-4);
    EXPECT_NEAR(curves::easeOut(0.5), 0.6846, 1e-4);
    // The polynomial out-cubic gives 1 - 0.75^3 = 0.578 at the same point: a different curve.
    EXPECT_NEAR(curves::envelopeOutCubic(0.25), 0.578125, 1e-9);
    EXPECT_DOUBLE_EQ(curves::envelopeInOutCubic(0.25), 0.0625);
    EXPECT_DOUBLE_EQ(curves::envelopeSmoothstep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(curves::envelopeSmootherstep(0.5), 0.5);
}

TEST(DesignText, TokenRuleAndDerivedStyles) {
    const auto& t = designText();
    EXPECT_DOUBLE_EQ(*t.body.height, 22.0 / 16);
    EXPECT_EQ(t.title.family, t.fonts().displayFamily);
    EXPECT_EQ(t.capsLabel.family, t.fonts().monoFamily);
    EXPECT_TRUE(t.footnote.tabularFigures);
    EXPECT_EQ(t.body.fallbacks.back(), QStringLiteral("Noto Color Emoji"));
    EXPECT_DOUBLE_EQ(t.message(26).lineHeight(), 35.75);
    EXPECT_DOUBLE_EQ(t.messageMono(26).size, 24.375);
    const TextStyle pad = t.monoRunPad(t.body);
    EXPECT_EQ(pad.size, 0);
    EXPECT_EQ(pad.letterSpacing, 4);
    EXPECT_DOUBLE_EQ(t.monoRun(t.body).size, 0.92 * 16);
}

TEST(Layout, GrowthWideScreenAndPanels) {
    const auto& t = designText();
    EXPECT_DOUBLE_EQ(layout::textGrowth(0.8, {&t.body}), 1);
    EXPECT_DOUBLE_EQ(layout::textGrowth(1.3, {&t.body}), 1.3);
    EXPECT_DOUBLE_EQ(layout::envelopeBubbleSize(1.3).height(), 325);
    EXPECT_TRUE(layout::isWideScreen({1000, 800}));
    EXPECT_FALSE(layout::isWideScreen({800, 1000}));
    EXPECT_FALSE(layout::isWideScreen({1200, 640}));
    EXPECT_DOUBLE_EQ(layout::pillHeight(1), 28);
    EXPECT_DOUBLE_EQ(layout::bottomNavContentHeight(1), 52);
    EXPECT_DOUBLE_EQ(layout::wideBottomPanelHeight(1), 70);
}

TEST(Shadows, FollowThePaletteAndFade) {
    const auto dialog = shadows::dialog();
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_NEAR(dialog[0].color.alphaF(), 0.18, 1e-3);
    EXPECT_EQ(dialog[0].offset, QPointF(0, 20));
    EXPECT_NEAR(shadows::faded(dialog, 0.5)[0].color.alphaF(), 0.09, 1e-3);
    EXPECT_EQ(shadows::fieldFocus()[0].spreadRadius, 4);
}

} // namespace
