/*
 * Checks that the bubble colour sets are derived from whichever palette is active when they are
 * requested, and that blending two sets gives exact ends and a colour-by-colour mix between. The
 * palette is shared state behind designColors(), so the fixture puts the light one back after each
 * test.
 */
#include "app/core/design/design_colors.h"
#include "app/models/message_view/bubble_foreground.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

class BubbleForegroundTest : public ::testing::Test {
protected:
    void TearDown() override { designColors().setPalette(Palette::light()); }
};

TEST_F(BubbleForegroundTest, SetsFollowThePalette) {
    designColors().setPalette(Palette::light());
    // Taken by value before the switch to dark, so it still holds light colours for the comparison
    // at the end.
    const BubbleForeground lightIncoming = BubbleForeground::incoming();
    EXPECT_EQ(lightIncoming.text, Palette::light().textPrimary);
    EXPECT_EQ(lightIncoming.link, Palette::light().brand);
    EXPECT_EQ(lightIncoming.fill, withAlpha(Palette::light().textPrimary, 0.06));
    const BubbleForeground lightOwn = BubbleForeground::own();
    EXPECT_EQ(lightOwn.stamp, withAlpha(Palette::light().onBrand, 0.75));

    designColors().setPalette(Palette::dark());
    const BubbleForeground darkIncoming = BubbleForeground::incoming();
    EXPECT_EQ(darkIncoming.text, Palette::dark().textPrimary);
    EXPECT_EQ(darkIncoming.tint, Palette::dark().brandSoft);
    EXPECT_NE(darkIncoming.text, lightIncoming.text);
}

TEST_F(BubbleForegroundTest, LerpEndsAtBothSets) {
    const BubbleForeground from = BubbleForeground::incoming();
    const BubbleForeground to = BubbleForeground::own();
    // The ends must equal the inputs exactly, without rounding drift from the blend.
    EXPECT_EQ(BubbleForeground::lerp(from, to, 0), from);
    EXPECT_EQ(BubbleForeground::lerp(from, to, 1), to);
    const BubbleForeground half = BubbleForeground::lerp(from, to, 0.5);
    EXPECT_EQ(half.text, lerpColor(from.text, to.text, 0.5));
    EXPECT_EQ(half.fill, lerpColor(from.fill, to.fill, 0.5));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
