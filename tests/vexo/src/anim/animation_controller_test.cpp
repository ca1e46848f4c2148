/*
 * Checks the easing curve and the controller that moves a value between 0 and 1 over time. A run
 * starts with forward, reverse or animateTo, advances with the frames FakeTime supplies, and
 * reports through its end action whether it completed or was cancelled. A frame that opens or
 * resumes a run only sets its time base, so the tests send one before the frames they measure.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/anim/curves.h"

#include <gtest/gtest.h>
#include <vector>

using tovik::test::FakeTime;
using vexo::AnimationController;
using vexo::AnimationEnd;
using vexo::AnimationStatus;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

TEST(Curves, EaseOutIsTheCubicBezier) {
    const auto& ease = vexo::Curves::easeOut;
    EXPECT_EQ(ease(0.0), 0.0);
    EXPECT_EQ(ease(1.0), 1.0);
    // x(m) = 3·0·… + 3·0.58·(1−m)m² + m³ and y(m) = 3(1−m)m² + m³ at m = 0.5.
    const double x = 3 * 0.58 * 0.5 * 0.25 + 0.125;
    // With m = 0.5, x is 0.2175 + 0.125 = 0.3425 and y is 0.375 + 0.125 = 0.5, so ease(0.3425)
    // must be about 0.5. The tolerance leaves room for finding m from x numerically.
    EXPECT_NEAR(ease(x), 3 * 0.5 * 0.25 + 0.125, 1e-6);
    // The curve must never step back, or an animated value would visibly reverse on its way.
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        const double y = ease(i / 100.0);
        EXPECT_GE(y, previous);
        previous = y;
    }
}

TEST(AnimationController, RunsFromItsFirstFrameForItsDuration) {
    FakeTime time;
    AnimationController controller(300ms);
    // A list and not a flag, so an end action called twice would show.
    std::vector<AnimationEnd> ends;
    controller.forward([&](AnimationEnd end) { ends.push_back(end); });
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    time.frame(1s); // the first frame shows the start, however late it comes
    EXPECT_EQ(controller.value(), 0.0);
    time.frame(150ms);
    EXPECT_DOUBLE_EQ(controller.value(), 0.5);
    time.frame(150ms);
    EXPECT_EQ(controller.value(), 1.0);
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    EXPECT_EQ(ends, std::vector<AnimationEnd>{AnimationEnd::completed});
    EXPECT_FALSE(time.wantsFrames());
}

TEST(AnimationController, ReverseScalesTheDurationToTheDistanceLeft) {
    FakeTime time;
    AnimationController controller(300ms, 0.4);
    controller.reverse();
    EXPECT_EQ(controller.status(), AnimationStatus::reverse);
    // The 300 ms are for the whole range from 0 to 1. From 0.4 down to 0 the run takes 0.4 · 300 =
    // 120 ms, so 60 ms reaches 0.2 and 120 ms reaches 0.
    time.frame();
    time.frame(60ms);
    EXPECT_NEAR(controller.value(), 0.2, 1e-9);
    time.frame(60ms);
    EXPECT_EQ(controller.value(), 0.0);
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);
}

TEST(AnimationController, ANewRunCancelsTheOldOneAfterSettingUp) {
    FakeTime time;
    AnimationController controller(100ms);
    std::vector<std::string> events;
    controller.forward([&](AnimationEnd end) {
        events.push_back(end == AnimationEnd::cancelled ? "first cancelled" : "first done");
        // Records whether the second run is already in place when the first hears of its end. An
        // end action that looks at the controller must see the new state and not a gap between two
        // runs.
        events.push_back(controller.isAnimating() ? "while second runs" : "idle");
    });
    time.frame();
    time.frame(50ms);
    controller.animateTo(0.0, 200ms, vexo::Curves::linear, [&](AnimationEnd end) {
        events.push_back(end == AnimationEnd::cancelled ? "second cancelled" : "second done");
    });
    // No frame has passed since animateTo, so the first run's end action was called inside that
    // call.
    EXPECT_EQ(events, (std::vector<std::string>{"first cancelled", "while second runs"}));
    time.frame();
    time.frame(100ms);
    EXPECT_NEAR(controller.value(), 0.25, 1e-9); // from 0.5 over the full given duration
    // Setting a value directly also ends the running animation, and its end action is told that it
    // was cancelled.
    controller.setValue(0.9);
    EXPECT_EQ(events.back(), "second cancelled");
    EXPECT_FALSE(controller.isAnimating());
    EXPECT_EQ(controller.value(), 0.9);
}

// With no time to run, the end action is called before forward returns. A caller must therefore
// have set up whatever that action uses before it starts the run.
TEST(AnimationController, ZeroDurationEndsInsideTheCall) {
    FakeTime time;
    AnimationController controller(0ms);
    int notified = 0;
    auto stop = vexo::subscribe(controller, [&] { ++notified; });
    bool done = false;
    controller.forward([&](AnimationEnd end) { done = end == AnimationEnd::completed; });
    EXPECT_TRUE(done);
    EXPECT_EQ(controller.value(), 1.0);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(time.wantsFrames());
    stop();
}

TEST(AnimationController, PausedControllerResumesWhereItStopped) {
    FakeTime time;
    AnimationController controller(100ms);
    controller.forward();
    time.frame();
    time.frame(40ms);
    controller.setPaused(true);
    time.frame(500ms);
    // The 500 ms spent paused do not count: the value stays at 40 of 100 ms, and no frames are
    // requested meanwhile.
    EXPECT_NEAR(controller.value(), 0.4, 1e-9);
    EXPECT_FALSE(time.wantsFrames());
    controller.setPaused(false);
    time.frame(); // the first frame after the pause continues from 40 ms
    EXPECT_NEAR(controller.value(), 0.4, 1e-9);
    // Adds 30 ms to the 40 ms run before the pause, hence 0.7.
    time.frame(30ms);
    EXPECT_NEAR(controller.value(), 0.7, 1e-9);
}

TEST(AnimationController, EndActionMayDestroyTheController) {
    FakeTime time;
    auto controller = std::make_unique<AnimationController>(50ms);
    // The action destroys the controller that is calling it, so the controller must not touch its
    // own members once the action has returned.
    controller->forward([&](AnimationEnd) { controller.reset(); });
    time.frame();
    time.frame(50ms);
    EXPECT_EQ(controller, nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
