/*
 * Drives the emoji panel with simulated drags and checks where it ends up: dismissed, compact or
 * expanded. A drag passes through panDragStart, absorbPanOffset and panDragEnd. The motion object
 * writes expansion and dismissal fractions into the Keyboard model, and a spring then moves them
 * to their goal as the fake clock steps frames. Pure functions are covered first, namely the grid
 * measurements for a width and the choice of pan mode. The tests share one fixture whose window
 * height decides whether there is room to expand.
 */
#include "app/core/design/design_motion.h"
#include "app/core/platform/device.h"
#include "app/models/emoji/emoji_grid_layout.h"
#include "app/models/emoji/emoji_panel_motion.h"
#include "app/models/keyboard.h"
#include "tests/support/fake_time.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <QWindow>

#include <gtest/gtest.h>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::FakeTime;
using Mode = tovik::EmojiPanelMotion::PanMode;

namespace {
namespace TOVIK_UNITY_ID {

TEST(EmojiGridLayout, ColumnsCellsAndGaps) {
    struct Case {
        double width;
        int columns;
        double cell;
        double gap;
        double padding;
    };
    // The gap is what remains after padding and cells, shared between the columns. For 375 that is
    // 375 - 2 * 7 - 8 * 37 = 65 over 7 gaps. For 420 it is 420 - 2 * 5 - 9 * 40 = 50 over 8 gaps.
    // A tenth column would need 400 + 9 * 2 = 418, more than the 410 available.
    const Case cases[] = {
        {375, 8, 37, 65.0 / 7, 7}, {600, 14, 40, 30.0 / 13, 5}, {419, 8, 40, 85.0 / 7, 7},
        {420, 9, 40, 50.0 / 8, 5}, {320, 8, 30, 66.0 / 7, 7},   {1000, 23, 40, 70.0 / 22, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const EmojiGridLayout layout = EmojiGridLayout::of(c.width);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.cell, c.cell);
        // The gap comes from a division and gets a tolerance, while the other measurements are
        // whole numbers and are compared exactly.
        EXPECT_NEAR(layout.columnGap, c.gap, 1e-9);
        EXPECT_EQ(layout.rowGap, 9);
        EXPECT_EQ(layout.sidePadding, c.padding);
    }
    // Narrow below 420: gaps of at least 9; from 420 the gaps may close to 2.
    EXPECT_GE(EmojiGridLayout::of(419).columnGap, 9);
    EXPECT_LT(EmojiGridLayout::of(420).columnGap, 9);
    // 17 glyphs in 8 columns take 3 rows, the last with one glyph. Only the 2 gaps between rows
    // count, none after the last, which gives 129.
    EXPECT_EQ(EmojiGridLayout::of(375).gridHeight(17), 3 * 37 + 2 * 9);
}

TEST(EmojiPanelPanMode, FirstMovementDecides) {
    struct Case {
        const char* name;
        bool atEdge;
        // A positive dy is a movement down. Expansion and dismissal are fractions from 0 to 1, and
        // distance is the number of pixels between the compact and the expanded height, 0 when
        // there is no room.
        double dy, expansion, dismissal, distance;
        Mode mode;
    };
    // The conditions have an order. Away from the edge nothing is taken, and a dismissal under way
    // keeps the gesture even when the finger moves up. Only then do the expansion and the
    // direction decide.
    const Case cases[] = {
        {"not at the edge", false, 5, 0, 0, 300, Mode::none},
        {"already dismissing", true, -5, 0, 0.2, 300, Mode::dismiss},
        {"compact, pulled down", true, 5, 0, 0, 300, Mode::dismiss},
        {"compact, pushed up", true, -5, 0, 0, 300, Mode::expand},
        {"compact, pushed up, no room", true, -5, 0, 0, 0, Mode::none},
        {"half expanded, up", true, -5, 0.5, 0, 300, Mode::expand},
        {"half expanded, down", true, 5, 0.5, 0, 300, Mode::expand},
        {"expanded, down", true, 5, 1, 0, 300, Mode::expand},
        {"expanded, up: the grid scrolls", true, -5, 1, 0, 300, Mode::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            EmojiPanelMotion::panModeFor(c.atEdge, c.dy, c.expansion, c.dismissal, c.distance),
            c.mode);
    }
}

// A shown panel over a keyboard model in a window of `windowHeight` (compact height 280).
class EmojiPanelMotionTest : public ::testing::Test {
protected:
    // The default height leaves room above the compact panel, which the expansion tests need. A
    // subclass passes a smaller one to take that room away.
    explicit EmojiPanelMotionTest(int windowHeight = 852) {
        view.resize(393, windowHeight);
        keyboard.showEmojiKeyboard();
    }

    // A drag: start, the movements, the release.
    bool drag(std::initializer_list<double> moves, double velocity, bool atEdge = true) {
        motion.panDragStart();
        for (double dy : moves) {
            motion.absorbPanOffset(atEdge, dy);
        }
        // The result tells whether the panel took the drag, as opposed to leaving it to the grid.
        // Velocity has the opposite sign of the movements: dy is positive downwards, but a
        // positive velocity is a fling upwards.
        return motion.panDragEnd(velocity);
    }
    // The limit of 200 frames keeps a spring that never comes to rest from hanging the run, and
    // the check afterwards turns that case into a failure.
    void settle() {
        for (int i = 0; i < 200 && motion.settling(); ++i) {
            time.frame();
        }
        EXPECT_FALSE(motion.settling());
    }

    // The members are built in this order and destroyed in reverse. The clock exists before the
    // objects that run on it, the device takes the insets and lifecycle, the keyboard takes the
    // tracker and device, and the motion takes the keyboard. Moving one above what it uses would
    // hand over an object not yet constructed.
    FakeTime time;
    QWindow view;
    vexo::XKeyboard tracker{vexo::KeyboardFunctions{}}; // a desktop: no on-screen keyboard
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    Device device{[this] { return &view; }, insets, lifecycle};
    Keyboard keyboard{tracker, device};
    EmojiPanelMotion motion{keyboard};
};

TEST_F(EmojiPanelMotionTest, DismissThresholdAndFling) {
    struct Case {
        const char* name;
        double pulled; // pixels down
        double velocity;
        bool closes;
    };
    // With a compact height of 280 the limit is 112 pixels, and it must be exceeded: 0.40 stays,
    // 0.41 closes. Below the limit, a downward velocity of at least 100 closes as well. Beyond it
    // the velocity no longer matters.
    const Case cases[] = {
        {"0.40 springs back", 0.40 * 280, 0, false},
        {"0.41 closes", 0.41 * 280, 0, true},
        {"a short downward fling closes", 20, -100, true},
        {"a slow downward release springs back", 20, -99, false},
        {"past 0.4 even an upward fling closes", 0.5 * 280, 400, true},
        {"an upward fling below it springs back", 0.3 * 280, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have closed the panel, so it is shown again before each drag.
        keyboard.showEmojiKeyboard();
        ASSERT_TRUE(drag({c.pulled}, c.velocity));
        // No frame has run since the release, so the fraction is still the one under the finger,
        // while the decision to close is already fixed.
        EXPECT_NEAR(keyboard.dismissal(), c.pulled / 280, 1e-9);
        EXPECT_EQ(keyboard.dismissCommitted(), c.closes);
        settle();
        EXPECT_EQ(keyboard.emojiShown(), !c.closes);
        // Dismissal returns to 0 after closing too, so the next showing begins at the full compact
        // height.
        EXPECT_EQ(keyboard.dismissal(), 0);
        EXPECT_FALSE(keyboard.frozenCompact());
    }
}

TEST_F(EmojiPanelMotionTest, ExpandByHalfOrByFling) {
    const double distance = keyboard.emojiExpansionDistance();
    ASSERT_GT(distance, 0);
    struct Case {
        const char* name;
        double pushed; // pixels up
        double velocity;
        double target;
    };
    // Half the distance is enough, unlike the dismissal limit, which must be passed. A velocity of
    // 100 or more in size overrides the position, so 0.9 with -100 returns to compact, while -99
    // leaves the choice to the fraction.
    const Case cases[] = {
        {"half the distance expands", 0.5, 0, 1},
        {"below half returns", 0.49, 0, 0},
        {"a fling up from little", 0.1, 100, 1},
        {"a fling down from much", 0.9, -100, 0},
        {"a slow release decides by the fraction", 0.9, -99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have ended at 1, and the pushed fraction is measured from compact.
        keyboard.setEmojiExpansionFraction(0);
        ASSERT_TRUE(drag({-c.pushed * distance}, c.velocity));
        EXPECT_NEAR(keyboard.expansion(), c.pushed, 1e-9);
        settle();
        EXPECT_EQ(keyboard.expansion(), c.target);
        EXPECT_TRUE(keyboard.emojiShown());
        EXPECT_FALSE(keyboard.frozenCompact());
    }
}

TEST_F(EmojiPanelMotionTest, CrossingTheCompactHeightInOneGesture) {
    const double distance = keyboard.emojiExpansionDistance();
    keyboard.setEmojiExpansionFraction(0.25);
    motion.panDragStart();
    // The movement is split at the compact height. The first quarter of the distance uses up the
    // expansion, and the remaining 56 pixels become a dismissal of 56 / 280 = 0.2.
    motion.absorbPanOffset(true, 0.25 * distance + 56); // down past the compact height
    EXPECT_EQ(motion.panMode(), Mode::dismiss);
    EXPECT_EQ(keyboard.expansion(), 0);
    EXPECT_NEAR(keyboard.dismissal(), 56.0 / 280, 1e-9);

    // The first 56 pixels undo the dismissal and the rest expands by 0.1. That is below half, so
    // the slow release further down returns the panel to compact.
    motion.absorbPanOffset(true, -56 - 0.1 * distance); // and back up above it
    EXPECT_EQ(motion.panMode(), Mode::expand);
    EXPECT_EQ(keyboard.dismissal(), 0);
    EXPECT_NEAR(keyboard.expansion(), 0.1, 1e-9);
    EXPECT_TRUE(motion.panDragEnd(0));
    settle();
    EXPECT_EQ(keyboard.expansion(), 0);
}

TEST_F(EmojiPanelMotionTest, ScrollsStayScrolls) {
    EXPECT_FALSE(drag({-40, 40, 200}, 0, false)) << "began in the middle of the grid";
    EXPECT_EQ(keyboard.dismissal(), 0);

    motion.panDragStart();
    EXPECT_FALSE(motion.absorbPanOffset(false, 10));
    // The earlier movement away from the edge settled the mode for this drag. Without that rule, a
    // quick scroll back to the top would pull the panel down.
    EXPECT_FALSE(motion.absorbPanOffset(true, 200)) << "reached the top in the same drag";
    // A downward fling this fast would close the panel if the drag had been taken.
    EXPECT_FALSE(motion.panDragEnd(-500));
    EXPECT_EQ(keyboard.dismissal(), 0);
    EXPECT_FALSE(keyboard.frozenCompact()) << "the drag's freeze is dropped";

    keyboard.setEmojiExpansionFraction(1);
    EXPECT_FALSE(drag({-30}, 0)) << "expanded: pushing up scrolls the grid";
}

TEST_F(EmojiPanelMotionTest, DismissFromTheChatAndANewGestureStopsTheSpring) {
    int cleared = 0;
    motion.onClearFocus = [&] { ++cleared; };
    motion.settleDismiss();
    EXPECT_TRUE(keyboard.dismissCommitted());
    EXPECT_EQ(cleared, 1);
    // Two frames leave the spring part of the way down, so that the following drag interrupts a
    // running animation.
    time.frame();
    time.frame();
    EXPECT_GT(keyboard.dismissal(), 0);

    // Starting a drag withdraws the decision to close, and its release decides anew from where the
    // panel then stands.
    drag({-10}, 0); // caught on its way down
    EXPECT_FALSE(keyboard.dismissCommitted());
    settle();
    EXPECT_TRUE(keyboard.emojiShown());
    EXPECT_EQ(keyboard.dismissal(), 0);

    motion.settleDismiss();
    settle();
    EXPECT_FALSE(keyboard.emojiShown());
}

TEST_F(EmojiPanelMotionTest, ReducedMotionSettlesAtOnce) {
    // The qualified name is needed because the fixture's member named motion hides the function.
    // The setting is shared by the process, so it is put back at the end of the test.
    tovik::motion().setReducedMotion(true);
    drag({0.5 * 280}, 0);
    // No frame is stepped here: the release itself must have taken the panel to its goal.
    EXPECT_FALSE(motion.settling());
    EXPECT_FALSE(keyboard.emojiShown());
    tovik::motion().setReducedMotion(false);
}

class EmojiPanelNoRoomTest : public EmojiPanelMotionTest {
protected:
    // A height of 300 leaves an expansion distance of 0 next to the compact height of 280, which
    // the test asserts before it drags.
    EmojiPanelNoRoomTest() : EmojiPanelMotionTest(300) {}
};

TEST_F(EmojiPanelNoRoomTest, UpwardDragIsNotTaken) {
    ASSERT_EQ(keyboard.emojiExpansionDistance(), 0);
    motion.panDragStart();
    EXPECT_FALSE(motion.absorbPanOffset(true, -20));
    EXPECT_FALSE(motion.panDragEnd(0));
}

} // namespace TOVIK_UNITY_ID
} // namespace
