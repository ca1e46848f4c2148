/*
 * Checks window insets that either jump to a new value or glide there. Setting the system UI mode
 * with a duration arms one animation, and the next real change of the metrics uses it up. The
 * insets read their source through a callback, so a test first changes the view value and then
 * reports the change. Frames from FakeTime drive the glide, and the listener counts what observers
 * are told.
 */
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/x_insets.h"

#include <QLabel>

#include <gtest/gtest.h>

using tovik::test::FakeTime;
using vexo::EdgeInsets;
using vexo::SystemUiMode;
using vexo::XInsets;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

class XInsetsTest : public ::testing::Test {
protected:
    // An empty duration or one of zero arms nothing, so the next change jumps. The call returns a
    // task, which is run to its end here.
    void arm(std::optional<std::chrono::milliseconds> animate) {
        tovik::test::runTask(insets.setSystemUiMode(SystemUiMode::edgeToEdge, animate));
    }
    void change(EdgeInsets next) {
        // The new value has to be in place before the call below, which makes the insets read it
        // through the callback.
        view = next;
        insets.didChangeMetrics();
    }

    FakeTime time;
    // Declared before insets, whose callback reads it, so it is ready by the time insets is
    // constructed.
    EdgeInsets view{0, 28, 0, 0};
    XInsets insets{[this] { return view; }};
    int notified = 0;
    vexo::Unsubscribe stop = vexo::subscribe(insets, [this] { ++notified; });
};

TEST_F(XInsetsTest, ChangeWithoutArmingJumpsAndNotifiesOnce) {
    EXPECT_EQ(insets.insets(), (EdgeInsets{0, 28, 0, 0}));
    for (auto animate : {std::optional<std::chrono::milliseconds>{}, std::optional{0ms}}) {
        notified = 0;
        arm(animate);
        // Adding 10 makes each pass a real change, with the top going from 28 to 38 and then to
        // 48. An equal value would be ignored and notify nobody.
        change({0, view.top + 10, 0, 0});
        EXPECT_EQ(insets.insets(), view);
        EXPECT_EQ(notified, 1);
        EXPECT_FALSE(time.wantsFrames());
    }
}

TEST_F(XInsetsTest, ArmedChangeGlidesFromTheFirstFrameToTheLast) {
    arm(250ms);
    change({0, 0, 0, 40});
    // Reporting the change only starts the run: the old insets stay, and nobody is notified before
    // a frame comes.
    EXPECT_EQ(insets.insets(), (EdgeInsets{0, 28, 0, 0}));
    EXPECT_EQ(notified, 0);
    time.frame();
    EXPECT_EQ(insets.insets(), (EdgeInsets{0, 28, 0, 0})); // a = 0
    time.frame(125ms);
    // Halfway through the 250 ms the curve turns 0.5 into the eased share. Both edges use that
    // same share, so the top shrinks from 28 while the bottom grows to 40 in step.
    const double eased = vexo::Curves::easeOut(0.5);
    EXPECT_NEAR(insets.insets().top, 28 * (1 - eased), 1e-9);
    EXPECT_NEAR(insets.insets().bottom, 40 * eased, 1e-9);
    time.frame(125ms);
    EXPECT_EQ(insets.insets(), (EdgeInsets{0, 0, 0, 40}));
    EXPECT_FALSE(insets.animating());
    EXPECT_FALSE(time.wantsFrames());
}

TEST_F(XInsetsTest, ArmingWaitsForTheNextRealChange) {
    arm(100ms);
    change(view); // equal to the last read: ignored, still armed
    // Being armed does not run out with time: 10 s later the next change still animates.
    time.frame(10s);
    change({0, 0, 0, 0});
    EXPECT_TRUE(insets.animating());
}

TEST_F(XInsetsTest, UnarmedChangeWhileAnimatingJumps) {
    arm(100ms);
    change({0, 0, 0, 0});
    time.frame();
    time.frame(50ms);
    // The first change used up the arming, so this one ends the running glide and takes effect at
    // once, without a frame.
    change({0, 10, 0, 0});
    EXPECT_FALSE(insets.animating());
    EXPECT_EQ(insets.insets(), (EdgeInsets{0, 10, 0, 0}));
}

TEST_F(XInsetsTest, AnimatedInsetsWidgetHandsThemDown) {
    auto* label = new QLabel;
    vexo::XAnimatedInsets root(label, nullptr, insets);
    EXPECT_EQ(vexo::XAnimatedInsets::viewPaddingOf(label), (EdgeInsets{0, 28, 0, 0}));
    // Nothing was armed, so the new insets reach the label without a frame.
    change({1, 2, 3, 4});
    EXPECT_EQ(vexo::XAnimatedInsets::viewPaddingOf(label), (EdgeInsets{1, 2, 3, 4}));
    // A null widget is allowed and answers with zero insets.
    EXPECT_EQ(vexo::XAnimatedInsets::viewPaddingOf(nullptr), EdgeInsets{});
    // The shared instance is separate from the fixture's insets, so the changes made above do not
    // show in it.
    EXPECT_EQ(XInsets::instance().insets(), EdgeInsets{}); // desktop windows have none
}

} // namespace TOVIK_UNITY_ID
} // namespace
