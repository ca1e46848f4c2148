// The picker sheet's motions on virtual time: the selected toggle popping in and shrinking away,
// the grid and the strip cross-fading, and the strip's tiles growing in and shrinking out.

#include "tests/support/fake_time.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/picker/layer_fade_motion.h"
#include "vexo/src/media/picker/media_picker_model.h"
#include "vexo/src/media/picker/strip_tiles_motion.h"
#include "vexo/src/media/picker/toggle_slot_motion.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using namespace vexo;
using tovik::test::FakeTime;

// The looks of the toggle every 10 ms of a switch started now, up to `span`.
std::vector<ToggleLook> toggleFrames(FakeTime& time, const ToggleSlotMotion& toggle,
                                     std::chrono::milliseconds span) {
    std::vector<ToggleLook> looks;
    // A frame of no length lets the switch begin without moving it on, so the first look is its
    // starting state and look i is the one i * 10 ms in.
    time.frame(0us);
    looks.push_back(toggle.look());
    for (auto at = 10ms; at <= span; at += 10ms) {
        time.frame(10ms);
        looks.push_back(toggle.look());
    }
    return looks;
}

TEST(ToggleSlotMotionTest, TheTogglePopsInWithAnOvershootAndShrinksAwayOnAnEaseIn) {
    FakeTime time;
    int repaints = 0;
    ToggleSlotMotion toggle(false, [&] { ++repaints; });
    EXPECT_FALSE(toggle.visible());
    EXPECT_TRUE(toggle.resting());

    toggle.show(true);
    const auto in = toggleFrames(time, toggle, ToggleSlotMotion::kSwitch);
    EXPECT_DOUBLE_EQ(in.front().scale, 0);
    EXPECT_DOUBLE_EQ(in.front().opacity, 0);
    double largest = 0;
    // Only the opacity has to rise at every step and stay within 1. The scale overshoots and comes
    // back, so its peak is tracked instead.
    for (std::size_t i = 1; i < in.size(); ++i) {
        EXPECT_GE(in[i].opacity, in[i - 1].opacity) << "it fades in at step " << i;
        EXPECT_LE(in[i].opacity, 1);
        largest = std::max(largest, in[i].scale);
    }
    // Look 10 is 100 ms into a switch of 200 ms, which puts the curve at 0.5.
    EXPECT_NEAR(in[10].scale, Curves::easeOutBack(0.5), 1e-6) << "half way, 100 ms in";
    EXPECT_GT(largest, 1.0) << "it grows a little past its size";
    EXPECT_LT(largest, 1.15);
    EXPECT_DOUBLE_EQ(in.back().scale, 1) << "and settles at its size after 200 ms";
    EXPECT_DOUBLE_EQ(in.back().opacity, 1);
    EXPECT_TRUE(toggle.resting());
    EXPECT_GT(repaints, 0);

    toggle.show(false);
    const auto out = toggleFrames(time, toggle, ToggleSlotMotion::kSwitch);
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_LE(out[i].scale, out[i - 1].scale) << "it shrinks at step " << i;
        // On the way out there is no overshoot, so one value serves for both scale and opacity.
        EXPECT_DOUBLE_EQ(out[i].opacity, out[i].scale) << "and fades as it shrinks";
    }
    // The incoming toggle played backwards: its presence follows the ease-in curve back to 0.
    EXPECT_NEAR(out[10].scale, Curves::easeIn(0.5), 1e-6);
    EXPECT_DOUBLE_EQ(out.back().scale, 0);
    EXPECT_FALSE(toggle.visible());
}

TEST(ToggleSlotMotionTest, ASwitchBackMidwayGoesOnFromWhereTheToggleStands) {
    FakeTime time;
    ToggleSlotMotion toggle(false, [] {});
    toggle.show(true);
    time.frame(0us);
    time.frame(50ms);
    const double midway = toggle.look().scale;
    // The turn has to happen strictly between hidden and full size; at 0 or 1 the checks below
    // would not tell going on from starting over.
    ASSERT_GT(midway, 0);
    ASSERT_LT(midway, 1);

    toggle.show(false);
    // shown() gives the state being headed for and changes at once, while visible() stays true
    // until the shrinking is over.
    EXPECT_FALSE(toggle.shown());
    time.frame(0us);
    EXPECT_DOUBLE_EQ(toggle.look().scale, midway) << "no jump as it turns";
    time.frame(100ms);
    // The way back takes the full 200 ms however small the toggle is, with the curve scaled by the
    // size at the turn. At 100 ms, half the time, that leaves midway * easeIn(0.5).
    EXPECT_NEAR(toggle.look().scale, midway * Curves::easeIn(0.5), 1e-6);
    time.frame(100ms);
    EXPECT_FALSE(toggle.visible()) << "a whole switch's time after the turn";

    // Asked for what it already heads to, it changes nothing.
    toggle.show(false);
    EXPECT_TRUE(toggle.resting());
}

TEST(LayerFadeMotionTest, TheLayersCrossFadeOnAnEaseInOutAndTurnBackFromWhereTheyStand) {
    FakeTime time;
    LayerFadeMotion layers(PickerDisplayMode::all, [] {});
    EXPECT_DOUBLE_EQ(layers.gridOpacity(), 1);
    EXPECT_DOUBLE_EQ(layers.stripOpacity(), 0);

    layers.show(PickerDisplayMode::selected);
    time.frame(0us);
    std::chrono::milliseconds elapsed{0};
    for (const auto at : {50ms, 125ms, 200ms}) {
        SCOPED_TRACE(at.count());
        // frame() takes a step and the list holds times since the start, so the steps are 50, 75
        // and 75 ms.
        time.frame(at - elapsed);
        elapsed = at;
        // The floating-point 250.0ms makes this a fractional ratio: 0.2, 0.5 and 0.8. Whole
        // milliseconds would divide to 0 each time.
        const double eased = Curves::easeInOut(at / 250.0ms);
        EXPECT_NEAR(layers.stripOpacity(), eased, 1e-6);
        EXPECT_NEAR(layers.gridOpacity(), 1 - eased, 1e-6)
            << "one layer takes what the other gives";
    }
    // At 200 of 250 ms the fade is still running, so the switch below interrupts it.
    EXPECT_FALSE(layers.resting());

    // Back to the grid 200 ms in: the whole fade's time from where it stands.
    const double turnedAt = layers.stripOpacity();
    layers.show(PickerDisplayMode::all);
    time.frame(0us);
    EXPECT_DOUBLE_EQ(layers.stripOpacity(), turnedAt);
    time.frame(125ms);
    // 125 ms is half of a new 250 ms fade, so the strip has lost easeInOut(0.5) of the opacity it
    // had at the turn, not of a full 1.
    EXPECT_NEAR(layers.stripOpacity(), turnedAt * (1 - Curves::easeInOut(0.5)), 1e-6);
    time.frame(125ms);
    EXPECT_DOUBLE_EQ(layers.gridOpacity(), 1);
    EXPECT_TRUE(layers.resting());
}

XAsset asset(const char* id) {
    return XAsset{QString::fromLatin1(id)};
}

// The strip's tiles as "id:shown" with a "-" for a leaving one, from the first.
QStringList strip(const StripTilesMotion& motion) {
    QStringList shown;
    // Leaving tiles are still in the list at their old place, so the text shows the order as well
    // as the amounts. Two decimals make the amounts comparable as text, as in "-b:0.50".
    for (const StripTile& tile : motion.tiles()) {
        shown << QStringLiteral("%1%2:%3")
                     .arg(tile.leaving ? QStringLiteral("-") : QString(), tile.asset.id)
                     .arg(tile.shown, 0, 'f', 2);
    }
    return shown;
}

TEST(StripTilesMotionTest, TilesGrowInAndShrinkOutAsTheSelectionChanges) {
    struct Step {
        const char* name;
        std::vector<XAsset> follow; // empty: time passes only
        std::chrono::milliseconds then;
        QStringList expected;
    };
    // The steps build on each other: one motion runs through them all, so moving or dropping one
    // changes what the later ones expect. A tile takes 300 ms to grow or shrink fully, hence 0.50
    // after 150 ms. An id can be listed twice for a while, once leaving and once growing. The last
    // b is let go at 0.50 and has only 150 ms left to shrink, so 75 ms brings it to 0.25 and
    // another 75 ms removes it.
    const Step steps[] = {
        {"a third is chosen: it grows from nothing",
         {asset("a"), asset("b"), asset("c")},
         0ms,
         {"a:1.00", "b:1.00", "c:0.00"}},
        {"half way", {}, 150ms, {"a:1.00", "b:1.00", "c:0.50"}},
        {"grown", {}, 150ms, {"a:1.00", "b:1.00", "c:1.00"}},
        {"the middle one is let go: it shrinks where it stands",
         {asset("a"), asset("c")},
         150ms,
         {"a:1.00", "-b:0.50", "c:1.00"}},
        {"chosen again while it shrinks: a new tile grows at the end",
         {asset("a"), asset("c"), asset("b")},
         0ms,
         {"a:1.00", "-b:0.50", "c:1.00", "b:0.00"}},
        {"the leaving one is gone, the new one half grown",
         {},
         150ms,
         {"a:1.00", "c:1.00", "b:0.50"}},
        {"let go while it grows: it shrinks from there in its share of the time",
         {asset("a"), asset("c")},
         75ms,
         {"a:1.00", "c:1.00", "-b:0.25"}},
        {"gone", {}, 75ms, {"a:1.00", "c:1.00"}},
    };
    FakeTime time;
    int repaints = 0;
    StripTilesMotion motion({asset("a"), asset("b")}, [&] { ++repaints; });
    EXPECT_EQ(strip(motion), (QStringList{"a:1.00", "b:1.00"})) << "the first tiles show at once";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Only a new selection needs the frame of no length to begin its motions; the other steps
        // carry on what is already running.
        if (!step.follow.empty()) {
            motion.follow(step.follow);
            time.frame(0us);
        }
        time.frame(step.then);
        EXPECT_EQ(strip(motion), step.expected);
    }
    EXPECT_TRUE(motion.resting());
    EXPECT_GT(repaints, 0);
}

TEST(StripTilesMotionTest, ATileLetGoBeforeItShowedGoesAtOnce) {
    FakeTime time;
    StripTilesMotion motion({asset("a")}, [] {});
    motion.follow({asset("a"), asset("b")});
    // No frame has passed since b was added, so it stands at 0 and has nothing to shrink. It is
    // removed straight away instead of staying as a leaving tile.
    motion.follow({asset("a")});
    EXPECT_EQ(strip(motion), QStringList{"a:1.00"});
    EXPECT_TRUE(motion.resting());
    // Everything let go at once, the first tiles included.
    motion.follow({});
    time.frame(0us);
    time.frame(150ms);
    // A tile that was there from the start, and never grew, still takes the full 300 ms to leave:
    // half shown after 150 ms, gone after 300.
    EXPECT_EQ(strip(motion), QStringList{"-a:0.50"});
    time.frame(150ms);
    EXPECT_TRUE(strip(motion).isEmpty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
