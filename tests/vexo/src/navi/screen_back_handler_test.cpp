/*
 * Tests going back by dragging a screen aside, first the arithmetic of the gestures alone and then
 * real pointer and wheel events sent to a window. The fixture pushes one screen and lets it come
 * to rest; each test then sends a press, moves and a release, and moves the fake clock between
 * them. The controller's value is the common measure: 1 is fully shown, 0 is gone, and in the 400
 * px wide window every 100 px of drag takes off 0.25. On release, distance and speed decide
 * whether the screen pops or springs back.
 */
#include "tests/vexo/src/navi/navi_fixture.h"
#include "vexo/src/anim/curves.h"
#include "vexo/src/navi/back_gesture.h"
#include "vexo/src/navi/screen_back_handler.h"
#include "vexo/src/navi/screen_slot.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

using tovik::test::RouterWindowTest;
using tovik::test::TestScreen;
using vexo::ScreenBackHandler;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

TEST(BackGesture, SettlingContinuesFromWhereTheFingerLeftTheScreen) {
    const vexo::Curve curve = vexo::Curves::easeOut;
    auto tracking = std::make_shared<vexo::TrackingGesture>();
    EXPECT_EQ(tracking->at(curve, 0.37), 0.37); // the screen follows the finger linearly

    // The two numbers are the value at release and the value it is heading for: this one leaves,
    // from 0.4 to 0.
    const vexo::SettlingGesture leaving(tracking, 0.4, 0.0);
    EXPECT_DOUBLE_EQ(leaving.at(curve, 0.4), 0.4); // no jump at release
    EXPECT_DOUBLE_EQ(leaving.at(curve, 0.0), 0.0);
    // At 0.2 half of the way from 0.4 to 0 is done, so the curve is read at 0.5 and its result
    // scaled to the 0.4 that had to be covered.
    EXPECT_DOUBLE_EQ(leaving.at(curve, 0.2), 0.4 - 0.4 * curve(0.5));

    const vexo::SettlingGesture springing(tracking, 0.7, 1.0);
    EXPECT_DOUBLE_EQ(springing.at(curve, 0.7), 0.7);
    EXPECT_DOUBLE_EQ(springing.at(curve, 1.0), 1.0);

    // The stack wraps a leaving gesture once more when the exit starts: still no jump.
    auto inner = std::make_shared<vexo::SettlingGesture>(tracking, 0.4, 0.0);
    const vexo::SettlingGesture exit(inner, 0.4, 0.0);
    EXPECT_DOUBLE_EQ(exit.at(curve, 0.4), 0.4);
    // Wrapping must not ease twice: between the ends, too, the nested gesture gives what the
    // single one gives.
    EXPECT_DOUBLE_EQ(exit.at(curve, 0.1), leaving.at(curve, 0.1));

    // Start and target are equal, so there is no span to divide by, and the value comes back as it
    // is.
    const vexo::SettlingGesture still(tracking, 0.5, 0.5);
    EXPECT_EQ(still.at(curve, 0.3), 0.3);
}

// Drives the pointer by hand; the clock is the fake one, so velocities are exact.
class EdgeSwipeTest : public RouterWindowTest {
protected:
    // The base part builds the window and the view, so it runs first. Settling after the push
    // brings the value to 1 before a test begins its drag.
    void SetUp() override {
        RouterWindowTest::SetUp();
        top = screen("top", QColor(40, 80, 200));
        result = std::make_unique<vexo::ScreenFuture<int>>(router.push(top));
        settle();
    }

    QWidget* entry() { return stack().entryWidget(*top); }
    double value() { return stack().slotOf(*top)->controller().value(); }

    void send(QEvent::Type type, double x, Qt::MouseButtons buttons) {
        const QPoint windowPoint(static_cast<int>(std::lround(x)), 150);
        // The widget is looked up only at the press and gets the moves and the release as well, as
        // Qt does while a button is held, even once the pointer has left it.
        if (type == QEvent::MouseButtonPress) {
            target = window.childAt(windowPoint);
            ASSERT_NE(target, nullptr);
        }
        // Worked out anew for each event, because the target moves along with the entry while the
        // window point does not.
        const QPointF local = target->mapFrom(&window, QPointF(windowPoint));
        QMouseEvent event(type, local, window.mapToGlobal(QPointF(windowPoint)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // Just a rising number; speeds come from the fake clock.
        event.setTimestamp(++timestamp);
        QApplication::sendEvent(target, &event);
    }

    // Presses at `from`, moves to `to` in `steps` equal moves `every` apart, then rests for
    // `rest` and releases.
    void swipe(double from, double to, int steps, std::chrono::milliseconds every,
               std::chrono::milliseconds rest = 0ms) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            time.advance(every);
            // Each point is computed from the start, not added to the last one, so the final move
            // lands on the target without rounding drift.
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
        }
        // Time without movement before the release, which keeps a slow drag from ending as a
        // flick.
        time.advance(rest);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    std::shared_ptr<TestScreen> top;
    std::unique_ptr<vexo::ScreenFuture<int>> result;
    QWidget* target = nullptr;
    quint64 timestamp = 0;
};

TEST_F(EdgeSwipeTest, FollowsThePointerExactlyDuringTheDrag) {
    send(QEvent::MouseButtonPress, 10, Qt::LeftButton);
    time.advance(100ms);
    send(QEvent::MouseMove, 10 + 100, Qt::LeftButton);
    // 100 of 400 px takes off a quarter.
    EXPECT_DOUBLE_EQ(value(), 0.75);
    EXPECT_EQ(entry()->x(), 100); // linear, no easing while tracking
    time.advance(100ms);
    // Left of the press at 10, which without the limit would give a value above 1.
    send(QEvent::MouseMove, 0, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(value(), 1.0); // limited to the start
    time.advance(100ms);
    send(QEvent::MouseButtonRelease, 0, Qt::NoButton);
    settle();
    EXPECT_FALSE(top->popped());
}

TEST_F(EdgeSwipeTest, ReleasedPastHalfTheWidthPops) {
    // 240 px in 1200 ms is 200 px/s, so it is the distance that decides: the value is 0.4, less
    // than half of the screen left.
    swipe(10, 10 + 0.6 * 400, 12, 100ms, 100ms); // slow, and resting before the release
    EXPECT_TRUE(top->popped());
    EXPECT_TRUE(result->isCompleted());
    // A swipe hands over no result, so the future completes empty.
    EXPECT_EQ(result->result(), std::nullopt);
    // The exit continues from the release position without a jump.
    EXPECT_NEAR(entry()->x(), 240, 1);
    time.frame();
    EXPECT_NEAR(entry()->x(), 240, 1);
    settle();
    EXPECT_EQ(stack().slotOf(*top), nullptr);
}

TEST_F(EdgeSwipeTest, SlowShortSwipeSpringsBackOver150Milliseconds) {
    // 120 px leaves the value at 0.7, not far enough and too slow to pop.
    swipe(10, 10 + 0.3 * 400, 6, 100ms, 50ms);
    EXPECT_FALSE(top->popped());
    EXPECT_NEAR(value(), 0.7, 1e-9);
    EXPECT_EQ(entry()->x(), 120);
    time.frame();
    EXPECT_EQ(entry()->x(), 120); // eases from the exact release position
    // Half of the 150 ms, so the spring must be strictly between its two ends.
    time.frame(75ms);
    EXPECT_GT(value(), 0.7);
    EXPECT_LT(value(), 1.0);
    EXPECT_LT(entry()->x(), 120);
    time.frame(75ms);
    EXPECT_EQ(value(), 1.0);
    EXPECT_EQ(entry()->x(), 0);
    // The gesture is dropped at the end, so that later transitions follow their own curve again.
    EXPECT_EQ(stack().slotOf(*top)->gesture(), nullptr);
    EXPECT_FALSE(top->popped());
}

TEST_F(EdgeSwipeTest, QuickFlickPopsAfterAShortDistance) {
    swipe(10, 10 + 0.2 * 400, 4, 10ms); // 80 px in 40 ms: 2000 px/s
    EXPECT_TRUE(top->popped());
}

TEST_F(EdgeSwipeTest, PressOutsideTheStripIsNoSwipe) {
    // Far and fast enough to pop, had the press been inside the strip.
    swipe(60, 60 + 0.8 * 400, 8, 10ms);
    EXPECT_FALSE(top->popped());
    EXPECT_EQ(value(), 1.0);
}

TEST_F(EdgeSwipeTest, NewDragTakesOverARunningSpringBack) {
    swipe(10, 10 + 0.3 * 400, 6, 100ms, 50ms);
    time.frame();
    time.frame(50ms);
    const double start = entry()->x() + 10; // the strip moves with the entry
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    time.advance(10ms);
    send(QEvent::MouseMove, start + 200, Qt::LeftButton);
    // The new drag counts from its own press: 200 of 400 px gives 0.5, however far the spring had
    // come.
    EXPECT_DOUBLE_EQ(value(), 0.5);
    settle(); // the cancelled spring's end leaves the new gesture alone
    ASSERT_NE(stack().slotOf(*top)->gesture(), nullptr);
    EXPECT_DOUBLE_EQ(value(), 0.5);
    time.advance(100ms);
    // Released at exactly half after a pause, it springs back: half of the width is not yet past
    // it.
    send(QEvent::MouseButtonRelease, start + 200, Qt::NoButton);
    settle();
    EXPECT_FALSE(top->popped());
    EXPECT_EQ(value(), 1.0);
}

TEST_F(EdgeSwipeTest, ButtonUnderTheStripStillClicksButNotWhenSwiped) {
    auto* button = new QPushButton(QStringLiteral("<"), stack().presenterOf(*top));
    button->setGeometry(0, 130, 30, 40);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const double x = 5;

    send(QEvent::MouseButtonPress, x, Qt::LeftButton);
    // The button itself must get the press, so the strip cannot be a widget lying on top of it.
    ASSERT_EQ(target, button);
    send(QEvent::MouseButtonRelease, x, Qt::NoButton);
    EXPECT_EQ(clicks, 1);

    swipe(x, x + 100, 5, 100ms, 100ms);
    // Still the one click from before: the swipe takes the press away from the button, though the
    // release is sent there too.
    EXPECT_EQ(clicks, 0 + 1);
    EXPECT_FALSE(button->isDown());
    settle();
    EXPECT_FALSE(top->popped());
}

TEST_F(EdgeSwipeTest, TouchpadSwipeInTheStripPops) {
    auto wheel = [&](Qt::ScrollPhase phase, double dx) {
        const QPointF position(10, 150);
        QWidget* under = window.childAt(position.toPoint());
        // Carries only a pixel delta, no angle delta. The position stays at 10, inside the strip,
        // since on a touchpad the content scrolls while the pointer rests.
        QWheelEvent event(under->mapFrom(&window, position), window.mapToGlobal(position),
                          QPoint(static_cast<int>(dx), 0), QPoint(), Qt::NoButton, Qt::NoModifier,
                          phase, /*inverted=*/true);
        event.setTimestamp(++timestamp);
        QApplication::sendEvent(under, &event);
    };
    wheel(Qt::ScrollBegin, 0);
    for (int i = 0; i < 6; ++i) {
        time.advance(50ms);
        wheel(Qt::ScrollUpdate, 50); // natural scrolling: content follows the fingers
    }
    // Six steps of 50 px are 300 of 400.
    EXPECT_DOUBLE_EQ(value(), 0.25);
    time.advance(100ms);
    wheel(Qt::ScrollEnd, 0);
    EXPECT_TRUE(top->popped());
}

TEST_F(EdgeSwipeTest, PredictiveBackFromAButtonIsNotHandled) {
    auto* handler = const_cast<ScreenBackHandler*>(stack().backHandlerOf(*top));
    // The second field marks a back that comes from a button; it is turned down, and the same
    // start without the mark is taken.
    EXPECT_FALSE(handler->handleStartBackGesture({0.1, true}));
    EXPECT_TRUE(handler->handleStartBackGesture({0.1, false}));
    handler->handleUpdateBackGestureProgress({0.3, false});
    // Progress runs against the value: 0.3 of the way back leaves 0.7.
    EXPECT_DOUBLE_EQ(value(), 0.7);
    handler->handleCancelBackGesture();
    settle();
    EXPECT_EQ(value(), 1.0);
    EXPECT_TRUE(handler->handleStartBackGesture({0.2, false}));
    // A commit pops even at 0.2, as the distance rule for a released drag does not apply here.
    handler->handleCommitBackGesture();
    EXPECT_TRUE(top->popped());
}

} // namespace TOVIK_UNITY_ID
} // namespace
