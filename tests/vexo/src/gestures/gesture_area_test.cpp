/*
 * Sends Qt wheel, mouse, touch and touchpad events to widgets and checks what the gesture areas on
 * them make of the input. An event reaches the widget, its areas turn it into pointer events, and
 * the recognizers added to them compete and report through callbacks that the tests count or
 * store. Time is driven by hand: pauses and double-tap windows pass when a test advances FakeTime,
 * which is therefore created before the widgets and recognizers.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using tovik::test::FakeTime;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// A shown widget that takes its input through gesture areas.
struct Surface {
    QWidget widget;
    Surface() {
        widget.resize(400, 300);
        widget.show();
    }
    // Qt gives wheel angles in eighths of a degree, so 120 is one 15 degree notch of a common
    // mouse. sendEvent delivers at once, and the result can be checked on the next line.
    void ctrlWheel(QPointF at, int angle) {
        QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&widget, &event);
    }
    // What value means depends on the type: a zoom step for a zoom, degrees for a rotation. A pan
    // uses delta instead. The 2 is the number of fingers.
    void native(Qt::NativeGestureType type, QPointF at, double value, QPointF delta = {}) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  widget.mapToGlobal(at), value, delta);
        QApplication::sendEvent(&widget, &event);
    }
};

struct ScaleLog {
    std::vector<ScaleUpdateDetails> updates;
    std::vector<QPointF> starts;
    int ends = 0;
    // The callbacks hold this, so the log must not be moved or destroyed while the recognizer can
    // still report.
    void attach(ScaleRecognizer& scale) {
        scale.onStart = [this](const ScaleStartDetails& start) {
            starts.push_back(start.focalPoint);
        };
        scale.onUpdate = [this](const ScaleUpdateDetails& update) { updates.push_back(update); };
        scale.onEnd = [this](const ScaleEndDetails&) { ++ends; };
    }
};

// A surface whose one area scales, with what the scale reported.
struct ScaleSurface : Surface {
    // Surface is a base class, so its widget already exists when the area is bound to it.
    GestureArea area{widget};
    ScaleRecognizer scale;
    ScaleLog log;
    ScaleSurface() {
        area.add(scale);
        log.attach(scale);
    }
};

// A wheel has no release, so the end of the zoom is decided by a pause. Notches that are 50 ms
// apart belong to one gesture, which has one start and a scale that builds up.
TEST(GestureArea, ThreeCtrlWheelNotchesScaleAboutTheCursorAndEndAfterAPause) {
    FakeTime time;
    ScaleSurface surface;
    ScaleLog& log = surface.log;
    const QPointF cursor(120, 80);
    for (int notch = 0; notch < 3; ++notch) {
        surface.ctrlWheel(cursor, 120);
        time.advance(50ms);
    }
    ASSERT_EQ(log.starts.size(), 1u);
    EXPECT_EQ(log.starts.front(), cursor);
    ASSERT_EQ(log.updates.size(), 3u);
    // Each notch multiplies the scale by 1.1: 1.1, then 1.21, then 1.331.
    EXPECT_NEAR(log.updates[0].scale, 1.1, 1e-12);
    EXPECT_NEAR(log.updates[1].scale, 1.21, 1e-12);
    EXPECT_NEAR(log.updates[2].scale, 1.331, 1e-12);
    EXPECT_EQ(log.updates[2].focalPoint, cursor);
    EXPECT_EQ(log.updates[2].pointerCount, 2);
    // The loop already let 50 ms pass after the last notch. Another 149 ms make 199, still short
    // of the end, and one more reaches 200.
    time.advance(149ms);
    EXPECT_EQ(log.ends, 0);
    time.advance(1ms);
    EXPECT_EQ(log.ends, 1) << "the gesture ends 200 ms after the last notch";

    // This begins a new gesture, so the scale starts again from 1 and becomes 1 / 1.1, not 1.331 /
    // 1.1.
    surface.ctrlWheel(cursor, -120); // a notch down zooms out
    EXPECT_NEAR(log.updates.back().scale, 1 / 1.1, 1e-12);
    time.advance(200ms);
}

// A button pressed right after the notches ends their zoom: the drag that follows is a gesture
// of its own, which follows the mouse all the way (it is no finger beside the wheel's two).
TEST(GestureArea, APressEndsTheCtrlWheelGestureBeforeItsPause) {
    FakeTime time;
    ScaleSurface surface;
    ScaleLog& log = surface.log;
    surface.ctrlWheel({120, 80}, 120);
    // 50 ms is well inside the 200 ms pause, so an end seen after the press can't come from the
    // timer.
    time.advance(50ms);
    QTest::mousePress(&surface.widget, Qt::LeftButton, Qt::NoModifier, {200, 150});
    EXPECT_EQ(log.ends, 1) << "the press ended the wheel's gesture";
    // No button changes during a move, so the first argument is NoButton and the held left button
    // stands in the second.
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 110),
                     surface.widget.mapToGlobal(QPointF(260, 110)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&surface.widget, &move);
    QTest::mouseRelease(&surface.widget, Qt::LeftButton, Qt::NoModifier, {260, 110});
    ASSERT_EQ(log.starts.size(), 2u);
    // The drag starts where the button went down, not at the wheel's cursor or at the first move.
    EXPECT_EQ(log.starts.back(), QPointF(200, 150));
    EXPECT_EQ(log.updates.back().focalPoint, QPointF(260, 110));
    EXPECT_EQ(log.updates.back().pointerCount, 1);
    EXPECT_EQ(log.updates.back().scale, 1.0);
    EXPECT_EQ(log.ends, 2);
    // This takes the clock past the moment when the wheel's pause would have run out. An end still
    // pending would raise the count to 3.
    time.advance(200ms);
    EXPECT_EQ(log.ends, 2) << "the ended gesture's pause ends nothing more";
}

// The whole touchpad sequence must open one pointer, yet the scale reports two, as for two fingers
// on a screen.
TEST(GestureArea, TouchpadPinchIsOnePointerThatScaleCountsAsTwo) {
    FakeTime time;
    ScaleSurface surface;
    ScaleLog& log = surface.log;
    int pointersDown = 0;
    surface.area.onPointer = [&](const PointerEvent& event) {
        pointersDown += event.isStart() ? 1 : 0;
    };
    const QPointF at(200, 150);
    surface.native(Qt::BeginNativeGesture, at, 0);
    // Zoom values are steps relative to the current size, so 0.25 and 0.2 multiply to 1.25 * 1.2 =
    // 1.5 and don't add up to 1.45.
    surface.native(Qt::ZoomNativeGesture, at, 0.25);
    surface.native(Qt::ZoomNativeGesture, at, 0.2);
    // Qt sends degrees and the recognizer reports radians, hence pi / 2 below.
    surface.native(Qt::RotateNativeGesture, at, 90);
    // The pan moves the focal point from (200, 150) to (210, 146).
    surface.native(Qt::PanNativeGesture, at, 0, {10, -4});
    surface.native(Qt::EndNativeGesture, at, 0);
    EXPECT_EQ(pointersDown, 1);
    ASSERT_FALSE(log.updates.empty());
    const ScaleUpdateDetails& last = log.updates.back();
    EXPECT_EQ(last.pointerCount, 2);
    EXPECT_NEAR(last.scale, 1.25 * 1.2, 1e-12);
    EXPECT_NEAR(last.rotation, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(last.focalPoint, at + QPointF(10, -4));
    EXPECT_EQ(log.ends, 1);
}

// Both areas sit on the same widget, and the one created later is on top. An opaque area blocks
// those below it just where its own hit test accepts the point.
TEST(GestureArea, TranslucentAreasPassThePointerOnAndOpaqueOnesDoNot) {
    struct Case {
        const char* name;
        GestureArea::Behavior top;
        QPoint at;
        int topDowns;
        int bottomDowns;
    };
    const Case cases[] = {
        {"translucent", GestureArea::Behavior::translucent, {50, 50}, 1, 1},
        {"opaque", GestureArea::Behavior::opaque, {50, 50}, 1, 0},
        {"opaque, outside its hit test", GestureArea::Behavior::opaque, {300, 50}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        Surface surface;
        GestureArea bottom(surface.widget);
        GestureArea top(surface.widget, c.top);
        // The point with x = 300 misses this area, so the bottom one gets the press even though
        // the top one is opaque.
        top.hitTest = [](QPointF at) { return at.x() < 200; };
        int topDowns = 0;
        int bottomDowns = 0;
        // Only starts are counted, so the release of the click does not add to the number.
        top.onPointer = [&](const PointerEvent& e) { topDowns += e.isStart() ? 1 : 0; };
        bottom.onPointer = [&](const PointerEvent& e) { bottomDowns += e.isStart() ? 1 : 0; };
        QTest::mouseClick(&surface.widget, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(topDowns, c.topDowns);
        EXPECT_EQ(bottomDowns, c.bottomDowns);
    }
}

// A press on the child must also enter the recognizers of its parent's area. Otherwise a page
// could not be dragged from a point that lies on a button.
TEST(GestureArea, AncestorsTakePartInTheContest) {
    FakeTime time;
    Surface surface;
    auto* child = new QWidget(&surface.widget);
    child->setGeometry(100, 100, 50, 50);
    child->show();
    GestureArea page(surface.widget);
    DragRecognizer dismiss(DragAxis::vertical);
    page.add(dismiss);
    GestureArea button(*child);
    TapRecognizer tap;
    button.add(tap);
    int taps = 0;
    bool dragged = false;
    tap.onTap = [&] { ++taps; };
    dismiss.onStart = [&](QPointF) { dragged = true; };
    QTest::mouseClick(child, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(dragged);
    // The mouse goes 30 pixels down with the button held. The page's vertical drag wins and the
    // button's tap is lost, so taps stays at 1.
    QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, {10, 10});
    QTest::mouseMove(child, {10, 40});
    QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, {10, 40});
    EXPECT_TRUE(dragged) << "the page's drag never saw the button's pointer";
    EXPECT_EQ(taps, 1);
}

TEST(GestureArea, MouseClicksMakeTapsDoubleTapsAndRightClickLongPresses) {
    FakeTime time;
    Surface surface;
    GestureArea area(surface.widget);
    TapRecognizer tap;
    LongPressRecognizer press;
    area.add(tap);
    area.add(press);
    int taps = 0;
    int doubles = 0;
    int longPresses = 0;
    tap.onTap = [&] { ++taps; };
    tap.onDoubleTap = [&](QPointF) { ++doubles; };
    press.onLongPress = [&](QPointF) { ++longPresses; };
    QTest::mouseClick(&surface.widget, Qt::LeftButton, Qt::NoModifier, {40, 40});
    // The second click comes 250 ms later and 2 pixels away, close enough in time and place to
    // form a pair.
    time.advance(250ms);
    QTest::mouseClick(&surface.widget, Qt::LeftButton, Qt::NoModifier, {42, 40});
    // The wait is long enough for a lone tap to be reported if one were still pending, so zero
    // taps is a real result.
    time.advance(400ms);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&surface.widget, Qt::RightButton, Qt::NoModifier, {40, 40});
    // No time has passed since the right click, so the long press must come from the button and
    // not from holding.
    EXPECT_EQ(longPresses, 1);
    time.advance(400ms);
    EXPECT_EQ(taps, 0);
}

TEST(GestureArea, TwoFingersOnATouchScreenPinch) {
    FakeTime time;
    ScaleSurface surface;
    ScaleLog& log = surface.log;
    // The device is static, so it is made once for the process, however often the test is
    // repeated.
    static QPointingDevice* screen = QTest::createTouchDevice();
    // Each touchEvent sequence is sent as one frame when its temporary is destroyed at the end of
    // the statement, so both fingers land together.
    QTest::touchEvent(&surface.widget, screen).press(0, {100, 100}).press(1, {200, 100});
    // A frame lists the resting finger too. The distance grows from 100 to 200, which gives the
    // scale of 2.
    QTest::touchEvent(&surface.widget, screen).stationary(0).move(1, {300, 100});
    QTest::touchEvent(&surface.widget, screen).release(0, {100, 100}).release(1, {300, 100});
    ASSERT_FALSE(log.updates.empty());
    EXPECT_DOUBLE_EQ(log.updates.back().scale, 2.0);
    EXPECT_EQ(log.updates.back().pointerCount, 2);
    EXPECT_EQ(log.ends, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
