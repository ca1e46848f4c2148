/*
 * Tests the drag, hold and release reports of XScroll and the free functions isAtMax and
 * safeOffset. The fixture's callbacks write to a log and answer with flags that a test has set, so
 * a test drives the position and then compares the pixels and the order of the log. SetUp attaches
 * one laid-out position at offset 1000 in a range of 0 to 2000. The last test builds a bare
 * controller of its own, because it starts with no position attached.
 */
#include "app/models/x_scroll.h"
#include "tests/support/fake_time.h"

#include <QStringList>

#include <gtest/gtest.h>

using tovik::XScroll;
using tovik::XScrollCallbacks;
using tovik::XScrollPosition;
using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A scroll controller whose callbacks write what happened to a log.
class XScrollTest : public ::testing::Test {
protected:
    // The lambdas read the flags when they are called, not when the controller is built, so a test
    // can change an answer between two steps.
    XScrollCallbacks callbacks() {
        return {.onDragEnd =
                    [this](double velocity) {
                        log << QStringLiteral("end %1").arg(velocity);
                        return cancelFling;
                    },
                .onDragStart = [this] { log << QStringLiteral("start"); },
                .onUserOffset =
                    [this](double delta, XScrollPosition&) {
                        log << QStringLiteral("offset %1").arg(delta);
                        return takeDownward && delta > 0;
                    },
                .emitter = &metrics,
                .onHold = [this] { log << QStringLiteral("hold"); },
                .onRelease =
                    [this] {
                        log << QStringLiteral("release");
                        return keepOnRelease;
                    }};
    }

    void SetUp() override {
        position = scroll.createScrollPosition(std::make_shared<vexo::BouncingScrollPhysics>());
        scroll.attach(*position);
        position->applyViewportDimension(500);
        position->applyContentDimensions(0, 2000);
        // Starting in the middle leaves room to move both ways. The log is emptied last, so a test
        // sees no event from this preparation.
        position->jumpTo(1000);
        log.clear();
    }

    XScrollPosition& x() { return scroll.xPosition(); }

    FakeTime time;
    QStringList log;
    vexo::PublicEmitter metrics;
    bool cancelFling = false;
    bool takeDownward = false;
    bool keepOnRelease = false;
    // Built from callbacks(), which takes the address of metrics, so this has to stay below the
    // fields that the callbacks use.
    XScroll scroll{callbacks()};
    std::unique_ptr<vexo::ScrollPosition> position;
};

TEST_F(XScrollTest, AProgrammaticJumpDuringADragReportsOneDragEnd) {
    auto drag = x().drag();
    drag->update(-20);
    EXPECT_TRUE(x().userDragging());
    // The jump itself ends the running drag and reports velocity 0. The later end(-900) finds
    // nothing left to end, so the log holds a single end.
    x().jumpTo(300);
    EXPECT_FALSE(x().userDragging());
    drag->update(-20); // the drag was cut short: it moves nothing any more
    drag->end(-900);
    EXPECT_EQ(x().pixels(), 300);
    EXPECT_EQ(log, (QStringList{"start", "offset -20", "end 0"}));
}

TEST_F(XScrollTest, DragStartsOnceAndEndsWithTheFlingVelocity) {
    struct Case {
        const char* name;
        bool cancel;
        bool glides;
    };
    for (const Case& c : {Case{"fling kept", false, true}, Case{"fling cancelled", true, false}}) {
        // The previous case may have glided away, so each one starts again from 1000 with an empty
        // log.
        x().jumpTo(1000);
        log.clear();
        // onDragEnd returns this flag: true keeps the ballistic activity from starting, but the
        // end is logged with its velocity either way.
        cancelFling = c.cancel;
        auto first = x().drag();
        auto second = x().drag(); // a drag that starts while one runs reports no new start
        second->update(-10);
        second->end(-1200); // pointer up moving up: the offset glides on towards the end
        EXPECT_EQ(log, (QStringList{"start", "offset -10", "end 1200"})) << c.name;
        EXPECT_EQ(x().activity().kind() == vexo::ScrollActivityKind::ballistic, c.glides) << c.name;
        // Runs the glide out before the next case. The limit of 300 frames keeps the test from
        // hanging if the glide does not settle.
        for (int i = 0; i < 300 && x().activity().kind() != vexo::ScrollActivityKind::idle; ++i) {
            time.frame();
        }
    }
}

TEST_F(XScrollTest, TheOwnerMayTakeDragMovementBeforeTheListMoves) {
    takeDownward = true;
    auto drag = x().drag();
    drag->update(30); // taken: the emoji panel follows the pointer, the list stays
    EXPECT_EQ(x().pixels(), 1000);
    drag->update(-30); // not taken: the list moves
    // The offset moves against the pointer: 1000 - (-30) = 1030.
    EXPECT_EQ(x().pixels(), 1030);
    position->setAxisReversed(true);
    drag->update(-30); // on a reversed axis an upward pointer is a downward offset
    EXPECT_EQ(x().pixels(), 1030);
    EXPECT_EQ(log, (QStringList{"start", "offset 30", "offset -30", "offset 30"}));
}

TEST_F(XScrollTest, HoldAndReleaseAndMetricsAreReported) {
    int changes = 0;
    auto stop = vexo::subscribe(metrics, [&] { ++changes; });
    keepOnRelease = true;
    x().hold();
    EXPECT_TRUE(x().held());
    // The new range is the one metrics change so far; neither the hold nor the release counts as
    // one.
    position->applyContentDimensions(0, 3000);
    x().goBallistic(0); // released: the owner keeps the content still
    EXPECT_TRUE(x().held());
    EXPECT_EQ(log, (QStringList{"hold", "release"}));
    EXPECT_EQ(changes, 1);
    x().drag()->update(-5);
    EXPECT_EQ(changes, 2);
}

TEST(XScrollExtensions, IsAtMaxAndSafeOffset) {
    XScroll scroll({});
    EXPECT_TRUE(tovik::isAtMax(scroll)); // no position
    EXPECT_EQ(tovik::safeOffset(scroll), 0);
    auto position = scroll.createScrollPosition({});
    scroll.attach(*position);
    EXPECT_TRUE(tovik::isAtMax(scroll)); // attached, not laid out yet
    EXPECT_EQ(tovik::safeOffset(scroll), 0);
    position->applyContentDimensions(0, 1000);
    struct Case {
        double pixels;
        bool atMax;
    };
    // Less than 50 from the end counts as being there: 1000 - 950.5 = 49.5 does, 1000 - 950 = 50
    // does not.
    for (const Case& c :
         {Case{1000, true}, Case{951, true}, Case{950.5, true}, Case{950, false}, Case{0, false}}) {
        position->jumpTo(c.pixels);
        EXPECT_EQ(tovik::isAtMax(scroll), c.atMax) << c.pixels;
        EXPECT_EQ(tovik::safeOffset(scroll), c.pixels);
    }
    auto second = scroll.createScrollPosition({});
    scroll.attach(*second);
    EXPECT_THROW(tovik::isAtMax(scroll), std::logic_error);
    EXPECT_THROW(scroll.xPosition(), std::logic_error); // two scrollables attached
    // The test owns both positions, so it takes them off the controller before they are destroyed.
    scroll.detach(*second);
    scroll.detach(*position);
}

} // namespace TOVIK_UNITY_ID
} // namespace
