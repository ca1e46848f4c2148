/*
 * Checks how a scroll position reacts to drags, flings and wheel steps, how a controller hands out
 * its position, and how pointer speed is measured. Input puts the position into an activity,
 * frames from FakeTime advance it, and the physics passed in decide what happens at the extents. A
 * drag moves the pixels opposite to the pointer, so on a normal axis a negative delta or speed
 * scrolls towards the end.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/anim/scroll_physics.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/anim/velocity_tracker.h"

#include <gtest/gtest.h>
#include <memory>

using tovik::test::FakeTime;
using vexo::ScrollActivityKind;
using vexo::ScrollPosition;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Runs frames until the position rests; answers how many it took.
int settle(FakeTime& time, ScrollPosition& position) {
    // The limit of 2000 keeps a motion that never rests from hanging the test. The value checks
    // after the call would then have to fail.
    int frames = 0;
    while (position.activity().kind() != ScrollActivityKind::idle && frames < 2000) {
        time.frame();
        ++frames;
    }
    return frames;
}

std::unique_ptr<ScrollPosition> list(std::shared_ptr<const vexo::ScrollPhysics> physics,
                                     double pixels = 0) {
    auto position = std::make_unique<ScrollPosition>(std::move(physics));
    // The extents come before the jump so the position has a range to move in. A viewport of 500
    // and a scroll range of 1500 stand for 2000 pixels of content.
    position->applyViewportDimension(500);
    position->applyContentDimensions(0, 1500);
    position->jumpTo(pixels);
    return position;
}

TEST(ScrollPosition, ADragMovesTheContentAgainstThePointer) {
    FakeTime time;
    struct Case {
        const char* name;
        bool reversed;
        double delta;
        double expected;
    };
    for (const Case& c :
         {Case{"down, normal axis", false, 30, 170}, Case{"up, normal axis", false, -30, 230},
          Case{"down, reversed axis", true, 30, 230}}) {
        auto position = list(std::make_shared<vexo::ClampingScrollPhysics>(), 200);
        position->setAxisReversed(c.reversed);
        // The drag object must be kept for as long as the gesture lasts, since updates and the end
        // go through it.
        auto drag = position->drag();
        drag->update(c.delta);
        // From 200, a delta of 30 gives 170 on a normal axis and 230 on a reversed one.
        EXPECT_EQ(position->pixels(), c.expected) << c.name;
        EXPECT_TRUE(position->isScrolling().value()) << c.name;
        drag->end(0);
        EXPECT_EQ(position->activity().kind(), ScrollActivityKind::idle) << c.name;
    }
}

TEST(ScrollPosition, ExtentsStopClampingPhysicsAndBounceBackBouncingPhysics) {
    FakeTime time;
    auto clamped = list(std::make_shared<vexo::ClampingScrollPhysics>(), 10);
    // The move would reach 10 − 50 = −40, and clamping physics stop it at 0.
    clamped->drag()->update(50);
    EXPECT_EQ(clamped->pixels(), 0);

    auto bouncing = list(std::make_shared<vexo::BouncingScrollPhysics>(), 10);
    auto drag = bouncing->drag();
    drag->update(50);
    // This update began inside the range, so it moves the full 50 pixels even though it ends past
    // the start.
    EXPECT_EQ(bouncing->pixels(), -40);
    drag->update(20); // past the start the content resists the pointer
    EXPECT_LT(bouncing->pixels(), -40);
    // Resistance lets through less than 0.52 of the move, so 20 pixels of pointer add less than
    // 10.4 and the result stays above −50.4.
    EXPECT_GT(bouncing->pixels(), -40 - 20 * 0.52);
    drag->end(0);
    // Letting go without speed still starts a motion, because the position is out of range and has
    // to return to 0.
    EXPECT_EQ(bouncing->activity().kind(), ScrollActivityKind::ballistic);
    settle(time, *bouncing);
    EXPECT_NEAR(bouncing->pixels(), 0, 0.01);
}

TEST(ScrollPosition, AFlingGlidesSlowerAndSlowerUntilItRests) {
    FakeTime time;
    auto position = list(std::make_shared<vexo::ClampingScrollPhysics>(), 200);
    position->drag()->end(-1500); // pointer up fast: the content glides towards its end
    std::vector<double> steps;
    double last = position->pixels();
    for (int i = 0; i < 12; ++i) {
        time.frame();
        steps.push_back(position->pixels() - last);
        last = position->pixels();
    }
    // Starts at the third step, because the first frame of a run only shows its start and gives no
    // step to compare with.
    for (std::size_t i = 2; i < steps.size(); ++i) {
        EXPECT_GT(steps[i], 0) << i;
        EXPECT_LT(steps[i], steps[i - 1]) << i;
    }
    settle(time, *position);
    // A fling from 200 has to cover more than 600 pixels, yet must not pass the end of the range
    // at 1500.
    EXPECT_GT(position->pixels(), 800);
    EXPECT_LE(position->pixels(), 1500);
    EXPECT_FALSE(position->isScrolling().value());
}

TEST(ScrollPosition, WheelStepsPlayShortAnimationsThatAddUp) {
    FakeTime time;
    auto position = list(std::make_shared<vexo::BouncingScrollPhysics>(), 400);
    position->pointerScroll(-80); // a notch towards the end
    EXPECT_EQ(position->activity().kind(), ScrollActivityKind::driven);
    EXPECT_EQ(position->userScrollDirection().value(), vexo::ScrollDirection::reverse);
    time.frame();
    EXPECT_EQ(position->pixels(), 400); // the first frame shows the start
    time.frame(60ms);
    // The second notch adds to the target of the first and not to the pixels reached so far: 400 +
    // 80 + 80 = 560. Starting from the present position would lose part of the first step.
    position->pointerScroll(-80); // a second notch while the first still runs
    settle(time, *position);
    EXPECT_EQ(position->pixels(), 560);
    // A step far beyond the start ends exactly at 0 even with bouncing physics, so the wheel does
    // not overscroll as a drag does.
    position->pointerScroll(5000);
    settle(time, *position);
    EXPECT_EQ(position->pixels(), 0); // never past the extent
}

TEST(ScrollPosition, AControllerHasExactlyOnePositionToGive) {
    vexo::ScrollController controller;
    // Asking for the position with none attached is an error, and so is asking with two, as there
    // would be no telling which is meant. Detaching one of two makes the call valid again.
    EXPECT_THROW(controller.position(), std::logic_error);
    // The test owns the positions; attach is only given a reference.
    auto a = controller.createScrollPosition({});
    controller.attach(*a);
    EXPECT_EQ(&controller.position(), a.get());
    auto b = controller.createScrollPosition({});
    controller.attach(*b);
    EXPECT_THROW(controller.position(), std::logic_error);
    controller.detach(*a);
    EXPECT_EQ(&controller.position(), b.get());
}

TEST(VelocityTracker, AveragesTheLastMomentsAndForgetsARest) {
    vexo::VelocityTracker tracker;
    tracker.add(0ms, {0, 0});
    tracker.add(200ms, {0, 10}); // old: outside the horizon once newer samples come
    tracker.add(250ms, {0, 110});
    tracker.add(300ms, {0, 210});
    // The samples from 200 ms on rise by 100 pixels per 50 ms, which is 2000 pixels per second.
    // Averaging from the one at 0 ms would give 210 / 0.3 = 700.
    EXPECT_NEAR(tracker.velocity(300ms).y(), 2000, 1);
    EXPECT_EQ(tracker.velocity(360ms), QPointF()); // rested 60 ms before the release
}

} // namespace TOVIK_UNITY_ID
} // namespace
