/*
 * Checks values that animate on change, size reports of a widget and the placing of pinned
 * children. FakeTime supplies the frames, so animations advance only when a test asks for one and
 * nothing waits on a real clock. The first frame of a run fixes its start, and later frames move
 * the value by the time passed to them.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/anim/animated_double.h"
#include "vexo/src/anim/dock.h"
#include "vexo/src/anim/measured.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

TEST(AnimatedDouble, EqualFirstValueStaysStillUntilTheValueChanges) {
    FakeTime time;
    vexo::AnimatedDouble flash(0.0, 0.0, 200ms);
    EXPECT_EQ(flash.current(), 0.0);
    EXPECT_FALSE(flash.isAnimating());
    EXPECT_FALSE(time.wantsFrames());
}

TEST(AnimatedDouble, DifferentFirstValueAnimatesAtOnce) {
    FakeTime time;
    vexo::AnimatedDouble flash(0.0, 1.0, 200ms);
    // This frame marks the start of the run. The next one is 100 ms of 200 ms later, hence 0.5.
    time.frame();
    time.frame(100ms);
    EXPECT_DOUBLE_EQ(flash.current(), 0.5);
}

TEST(AnimatedDouble, NewTargetMidFlightRunsTheFullDurationFromTheValueReached) {
    FakeTime time;
    vexo::AnimatedDouble flash(0.0, 1.0, 200ms);
    int notified = 0;
    auto stop = vexo::subscribe(flash, [&] { ++notified; });
    time.frame();
    time.frame(100ms);
    ASSERT_DOUBLE_EQ(flash.current(), 0.5);
    flash.setValue(1.0); // equal: the running transition goes on
    flash.setValue(0.0);
    // The new run goes from 0.5 to 0 over a full 200 ms again, not over the time left of the old
    // one. After its starting frame, 100 ms gives 0.5 − 0.5 · 0.5 = 0.25, and another 100 ms
    // reaches 0.
    time.frame();
    time.frame(100ms);
    EXPECT_DOUBLE_EQ(flash.current(), 0.25);
    time.frame(100ms);
    EXPECT_EQ(flash.current(), 0.0);
    EXPECT_GT(notified, 0);
    stop();
}

TEST(Measured, ReportsOnceAtStartThenOnlyRealSizeChanges) {
    QWidget child;
    int reports = 0;
    new vexo::Measured(child, [&] { ++reports; });
    EXPECT_EQ(reports, 1);
    child.resize(100, 40);
    child.show(); // the first layout
    // The size was already reported by the constructor, so being resized and shown for the first
    // time does not count as a change.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    child.resize(100, 80);
    child.resize(100, 40); // back again before the loop settled
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    // A height of 60 still differs from the last reported 40 once the event loop has run, so this
    // one is reported.
    child.resize(100, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 2);
}

TEST(Dock, PlacesPinnedChildren) {
    QWidget parent;
    auto* layout = new vexo::PinLayout(&parent);
    auto* banner = new QWidget;
    banner->setFixedHeight(30);
    auto* corner = new QWidget;
    corner->setFixedSize(20, 10);
    auto* bar = new QWidget;
    bar->setFixedHeight(50);
    auto* lifted = new QWidget;
    lifted->setFixedHeight(10);
    layout->addPinned(banner, vexo::Dock::top(8));
    layout->addPinned(corner, vexo::Dock::topLeft());
    layout->addPinned(bar, vexo::Dock::bottom());
    layout->addPinned(lifted, vexo::Dock::bottom(12));
    // Clears the margins a layout would otherwise take from the style, which could shift the
    // expected rectangles.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setGeometry(QRect(0, 0, 300, 200));
    EXPECT_EQ(banner->geometry(), QRect(0, 8, 300, 30));
    EXPECT_EQ(corner->geometry(), QRect(0, 0, 20, 10));
    // Children are pinned to the parent's edge and not stacked, so they may overlap. In a height
    // of 200 the bar starts at 200 − 50 = 150, and the lifted one at 200 − 12 − 10 = 178, inside
    // the bar.
    EXPECT_EQ(bar->geometry(), QRect(0, 150, 300, 50));
    EXPECT_EQ(lifted->geometry(), QRect(0, 178, 300, 10));
}

} // namespace TOVIK_UNITY_ID
} // namespace
