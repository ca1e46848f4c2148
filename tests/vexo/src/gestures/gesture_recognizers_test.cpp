/*
 * Tests the recognizers and the contest between them without any widget. Fingers makes pointer
 * events stamped with the fake time, offers a press to each recognizer given, and routes moves and
 * releases through the one GestureBinding. The recognizers decide among themselves who owns the
 * pointer and report through callbacks, mostly written to a Log whose joined text shows both what
 * happened and in what order. Since the binding is shared by the whole process, the tests lift
 * each pointer they put down.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/gesture_host.h"
#include "vexo/src/gestures/recognizers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tovik::test::FakeTime;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// Pointers fed straight into the arena, as a widget's gesture host would after hit testing.
class Fingers {
public:
    explicit Fingers(FakeTime& time) : _time(time) {}

    // The list stands for the result of a hit test, with the deepest area first. That order
    // matters when nobody has claimed the pointer by the time it is lifted.
    int down(QPointF at, const std::vector<GestureRecognizer*>& hit,
             PointerKind kind = PointerKind::touch, int buttons = kPrimaryButton) {
        PointerEvent event = make(PointerPhase::down, newPointerId(), at, kind);
        event.buttons = buttons;
        for (GestureRecognizer* recognizer : hit) {
            recognizer->addPointer(event);
        }
        // The start is closed after all recognizers have joined. Closing it earlier could settle
        // the contest while some of them were still missing.
        GestureBinding::instance().closeStart(event.pointer);
        return event.pointer;
    }
    void move(int pointer, QPointF at, PointerKind kind = PointerKind::touch) {
        GestureBinding::instance().route(make(PointerPhase::move, pointer, at, kind));
    }
    void up(int pointer, QPointF at, PointerKind kind = PointerKind::touch) {
        GestureBinding::instance().route(make(PointerPhase::up, pointer, at, kind));
    }
    // Press and release happen at the same spot and the same moment. The kind defaults to mouse
    // here, unlike in down(), where it is touch.
    void click(QPointF at, const std::vector<GestureRecognizer*>& hit,
               PointerKind kind = PointerKind::mouse) {
        up(down(at, hit, kind), at, kind);
    }

private:
    // There is no widget, so local and global positions are the same. The time comes from the fake
    // clock, and the velocity test depends on that stamp.
    PointerEvent make(PointerPhase phase, int pointer, QPointF at, PointerKind kind) const {
        PointerEvent event;
        event.phase = phase;
        event.pointer = pointer;
        event.kind = kind;
        event.position = event.global = at;
        event.time = _time.monotonic();
        return event;
    }

    // Held by reference, so the clock must be created before Fingers and outlive it.
    FakeTime& _time;
};

// What a recogniser reported, in order.
struct Log {
    std::vector<std::string> events;
    void operator()(std::string event) { events.push_back(std::move(event)); }
    // Puts a single space between events and none at the start, so the expected texts can be
    // written as plain words.
    std::string joined() const {
        std::string out;
        for (const auto& event : events) {
            out += (out.empty() ? "" : " ") + event;
        }
        return out;
    }
};

// onDoubleTap is left unset on purpose of the caller's choice: without it a tap is reported on
// release, as the slop test shows, and with it a lone tap has to wait. The callbacks keep a
// reference to the log, which must outlive them.
void logTaps(TapRecognizer& tap, Log& log) {
    tap.onTapDown = [&](QPointF) { log("down"); };
    tap.onTap = [&] { log("tap"); };
    tap.onTapCancel = [&] { log("cancel"); };
}

// The window is 300 ms. A gap of 250 ms makes a pair, and the second press then adds no "down" of
// its own. At 350 ms the first tap has already been reported, and the second click starts from the
// beginning.
TEST(TapGesture, LoneTapWaitsForTheDoubleTapWindowAndPairsCountByTheirGap) {
    struct Case {
        const char* name;
        std::chrono::milliseconds gap; // from the first release to the second press
        const char* expected;
    };
    const Case cases[] = {
        {"one click", 0ms, "down tap"},
        {"250 ms apart", 250ms, "down double"},
        {"350 ms apart", 350ms, "down tap down tap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        Fingers fingers(time);
        TapRecognizer tap;
        Log log;
        logTaps(tap, log);
        tap.onDoubleTap = [&](QPointF) { log("double"); };
        fingers.click({10, 10}, {&tap});
        // A gap of zero stands for a single click. It is checked at 299 ms, when a second press
        // could still come, and at 300 ms, when it no longer can.
        if (c.gap == 0ms) {
            time.advance(299ms);
            EXPECT_EQ(log.joined(), "down") << "reported before it could no longer pair";
            time.advance(1ms);
        } else {
            time.advance(c.gap);
            fingers.click({12, 11}, {&tap});
            // Longer than the window, so a second click that found no partner is reported before
            // the log is compared.
            time.advance(400ms);
        }
        EXPECT_EQ(log.joined(), c.expected);
    }
}

// A press 190 pixels away can't form a pair with the first. Waiting any longer is pointless, so
// the first tap is reported after 100 ms and before the new press is announced.
TEST(TapGesture, SecondPressFarAwayReportsTheFirstTapAtOnce) {
    FakeTime time;
    Fingers fingers(time);
    TapRecognizer tap;
    Log log;
    logTaps(tap, log);
    tap.onDoubleTap = [&](QPointF) { log("double"); };
    fingers.click({10, 10}, {&tap});
    time.advance(100ms);
    const int second = fingers.down({200, 10}, {&tap}, PointerKind::mouse);
    EXPECT_EQ(log.joined(), "down tap down");
    fingers.up(second, {200, 10}, PointerKind::mouse);
    // The second click is now a lone tap itself and waits its full 300 ms.
    time.advance(300ms);
    EXPECT_EQ(log.joined(), "down tap down tap");
}

// The limit itself is still allowed: a move of 18.0 remains a tap, and 18.5 cancels it.
TEST(TapGesture, MovingBeyondTheTouchSlopCancels) {
    for (const double by : {18.0, 18.5}) {
        FakeTime time;
        Fingers fingers(time);
        TapRecognizer tap;
        Log log;
        logTaps(tap, log);
        const int finger = fingers.down({0, 0}, {&tap});
        fingers.move(finger, {by, 0});
        fingers.up(finger, {by, 0});
        EXPECT_EQ(log.joined(), by <= kTouchSlop ? "down tap" : "down cancel") << by;
    }
}

// The hold must last the full 500 ms, so a release at 499 cancels. Moving 18 pixels is tolerated
// and 19 is not. After recognition the release reports "up", before it the loss reports "cancel".
TEST(LongPressGesture, RecognisedAtFiveHundredMillisecondsUnlessMovedBeyondTheSlop) {
    struct Case {
        const char* name;
        double moveBy;
        std::chrono::milliseconds wait;
        const char* expected;
    };
    const Case cases[] = {
        {"rests", 0, 500ms, "down long up"},
        {"released early", 0, 499ms, "down cancel"},
        {"moves within the slop", 18, 500ms, "down long up"},
        {"moves beyond the slop", 19, 500ms, "down cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        Fingers fingers(time);
        LongPressRecognizer press;
        Log log;
        press.onLongPressDown = [&](QPointF) { log("down"); };
        press.onLongPress = [&](QPointF) { log("long"); };
        press.onLongPressUp = [&] { log("up"); };
        press.onLongPressCancel = [&] { log("cancel"); };
        const int finger = fingers.down({50, 50}, {&press});
        time.advance(100ms);
        fingers.move(finger, {50 + c.moveBy, 50});
        // 100 ms passed before the move, so the rest is subtracted: 500 - 100 = 400 here, or 399
        // for the early release. The total is then c.wait.
        time.advance(c.wait - 100ms);
        fingers.up(finger, {50 + c.moveBy, 50});
        EXPECT_EQ(log.joined(), c.expected);
    }
}

TEST(LongPressGesture, RightClickIsALongPressAtOnceAndBeatsATap) {
    FakeTime time;
    Fingers fingers(time);
    TapRecognizer tap;
    LongPressRecognizer press;
    Log log;
    logTaps(tap, log);
    press.onLongPress = [&](QPointF) { log("long"); };
    press.onLongPressUp = [&] { log("up"); };
    // Both recognizers are offered the pointer, but the secondary button makes the long press win
    // without any time passing. The tap reports neither a down nor a cancel, so the log holds just
    // "long".
    const int right = fingers.down({5, 5}, {&tap, &press}, PointerKind::mouse, kSecondaryButton);
    EXPECT_EQ(log.joined(), "long");
    fingers.up(right, {5, 5}, PointerKind::mouse);
    EXPECT_EQ(log.joined(), "long up") << "a right click is no tap";
}

// The distance must exceed the limit, not just reach it: 18 for touch and 1 for the mouse. With an
// axis, the movement along it counts alone, so a vertical drag moved by (40, 10) has gone 10 and
// does not start.
TEST(DragGesture, StartsBeyondTheSlopOfItsPointerKindAlongItsAxis) {
    struct Case {
        const char* name;
        PointerKind kind;
        DragAxis axis;
        QPointF to;
        bool starts;
    };
    const Case cases[] = {
        {"touch at the slop", PointerKind::touch, DragAxis::free, {18, 0}, false},
        {"touch beyond the slop", PointerKind::touch, DragAxis::free, {18.5, 0}, true},
        {"touchpad beyond the slop", PointerKind::touchpad, DragAxis::free, {0, 19}, true},
        {"mouse at one pixel", PointerKind::mouse, DragAxis::free, {1, 0}, false},
        {"mouse beyond one pixel", PointerKind::mouse, DragAxis::free, {1.5, 0}, true},
        {"vertical drag moved sideways", PointerKind::touch, DragAxis::vertical, {40, 10}, false},
        {"vertical drag moved down", PointerKind::touch, DragAxis::vertical, {10, 40}, true},
        {"horizontal drag moved down", PointerKind::mouse, DragAxis::horizontal, {0, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        Fingers fingers(time);
        DragRecognizer drag(c.axis);
        bool started = false;
        QPointF moved;
        drag.onStart = [&](QPointF) { started = true; };
        drag.onUpdate = [&](QPointF delta, QPointF) { moved += delta; };
        const int finger = fingers.down({0, 0}, {&drag}, c.kind);
        fingers.move(finger, c.to, c.kind);
        EXPECT_EQ(started, c.starts);
        if (c.starts) {
            // The way moved before the start is not lost; only the axis counts.
            const QPointF expected = c.axis == DragAxis::vertical ? QPointF(0, c.to.y()) : c.to;
            EXPECT_EQ(moved, expected);
        }
        fingers.up(finger, c.to, c.kind);
    }
}

// The pointer goes 20 pixels down every 10 ms, which is 2000 pixels per second. It also drifts 5
// pixels sideways each time, and that part must be dropped because the drag is vertical.
TEST(DragGesture, ReleaseReportsTheVelocityAlongTheAxis) {
    FakeTime time;
    Fingers fingers(time);
    DragRecognizer drag(DragAxis::vertical);
    QPointF velocity;
    drag.onEnd = [&](QPointF v) { velocity = v; };
    const int finger = fingers.down({0, 0}, {&drag});
    for (int i = 1; i <= 5; ++i) {
        // The clock moves before each event, so the samples have different time stamps. Without
        // that there would be no time to divide the distance by.
        time.advance(10ms);
        fingers.move(finger, {5.0 * i, 20.0 * i});
    }
    fingers.up(finger, {25, 100});
    EXPECT_EQ(velocity.x(), 0);
    EXPECT_NEAR(velocity.y(), 2000, 1);
}

TEST(GestureArena, ClaimOnDownBeatsADragAndATap) {
    FakeTime time;
    Fingers fingers(time);
    DragRecognizer dial(DragAxis::horizontal);
    // Claiming on the press settles who owns the pointer, not when the drag begins: the rivals
    // lose at once, but onStart still waits for the usual distance.
    dial.claimOnDown = true;
    DragRecognizer pager(DragAxis::horizontal);
    TapRecognizer tap;
    Log log;
    dial.onStart = [&](QPointF) { log("dial"); };
    pager.onStart = [&](QPointF) { log("pager"); };
    pager.onCancel = [&] { log("pager lost"); };
    tap.onTap = [&] { log("tap"); };
    tap.onTapCancel = [&] { log("tap lost"); };
    // The pager is the deeper area: without the claim it would win the sweep.
    const int finger = fingers.down({0, 0}, {&pager, &tap, &dial});
    EXPECT_EQ(log.joined(), "pager lost tap lost");
    fingers.move(finger, {0.5, 0});
    EXPECT_EQ(log.joined(), "pager lost tap lost") << "the claim still waits for the slop";
    // 30 pixels are beyond the touch limit, so the dial now starts. The rivals have already been
    // told, and nothing else is added to the log.
    fingers.move(finger, {30, 0});
    fingers.up(finger, {30, 0});
    EXPECT_EQ(log.joined(), "pager lost tap lost dial");
}

// The press alone doesn't decide. After 30 pixels the drag wins, and the tap is cancelled before
// the drag starts. After 10 pixels nobody has decided at the release, so the tap wins and the drag
// is told first.
TEST(GestureArena, TapAndDragShareAPointerUntilOneOfThemKnows) {
    for (const bool drags : {false, true}) {
        FakeTime time;
        Fingers fingers(time);
        TapRecognizer tap;
        DragRecognizer drag(DragAxis::vertical);
        Log log;
        logTaps(tap, log);
        drag.onStart = [&](QPointF) { log("drag"); };
        drag.onCancel = [&] { log("no drag"); };
        const int finger = fingers.down({0, 0}, {&tap, &drag});
        const QPointF to = drags ? QPointF(0, 30) : QPointF(0, 10);
        fingers.move(finger, to);
        fingers.up(finger, to);
        EXPECT_EQ(log.joined(), drags ? "down cancel drag" : "down no drag tap");
    }
}

// When the number of fingers changes, the scale and focal point must be measured from a new base.
// Otherwise the content would jump although no finger has moved.
TEST(ScaleGesture, ASecondFingerRebasesWithoutAJump) {
    FakeTime time;
    Fingers fingers(time);
    ScaleRecognizer scale;
    std::vector<ScaleUpdateDetails> updates;
    int starts = 0;
    scale.onStart = [&](const ScaleStartDetails&) { ++starts; };
    scale.onUpdate = [&](const ScaleUpdateDetails& update) { updates.push_back(update); };
    const int a = fingers.down({100, 100}, {&scale});
    const int b = fingers.down({200, 100}, {&scale});
    fingers.move(b, {300, 100}); // the spread doubles: 50 -> 100 from the focal point
    ASSERT_EQ(starts, 1);
    ASSERT_FALSE(updates.empty());
    EXPECT_DOUBLE_EQ(updates.back().scale, 2.0);
    EXPECT_EQ(updates.back().pointerCount, 2);

    // The third finger moves the average position from (200, 100) to about (200, 167). That shift
    // comes from the new finger and not from a movement, so the scale stays at 2 and the delta at
    // zero.
    const int c = fingers.down({200, 300}, {&scale});
    fingers.move(c, {200, 300}); // a third finger lands and rests
    // A move to the same place changes nothing but makes the recognizer report, so the values
    // after the new base can be read.
    fingers.move(a, {100, 100});
    EXPECT_DOUBLE_EQ(updates.back().scale, 2.0) << "the third finger changed the scale";
    EXPECT_EQ(updates.back().focalPointDelta, QPointF());
    EXPECT_EQ(updates.back().pointerCount, 3);

    // Lifting a finger needs a new base just as landing one does, and the gesture goes on without
    // a second start.
    fingers.up(c, {200, 300});
    fingers.move(a, {100, 100});
    EXPECT_DOUBLE_EQ(updates.back().scale, 2.0) << "lifting a finger changed the scale";
    EXPECT_EQ(starts, 1) << "the gesture restarted";
    fingers.up(a, {100, 100});
    fingers.up(b, {300, 100});
}

TEST(ScaleGesture, OneMousePointerPansWithScaleOne) {
    FakeTime time;
    Fingers fingers(time);
    ScaleRecognizer scale;
    QPointF panned;
    // Zero can't be the right result, so the checks for 1 below also prove that an update arrived.
    double lastScale = 0;
    int count = 0;
    scale.onUpdate = [&](const ScaleUpdateDetails& update) {
        panned += update.focalPointDelta;
        lastScale = update.scale;
        count = update.pointerCount;
    };
    const int mouse = fingers.down({10, 10}, {&scale}, PointerKind::mouse);
    fingers.move(mouse, {13, 14}, PointerKind::mouse);
    fingers.move(mouse, {20, 30}, PointerKind::mouse);
    fingers.up(mouse, {20, 30}, PointerKind::mouse);
    // The deltas must add up to the whole way from (10, 10) to (20, 30), including the part moved
    // before the gesture was recognised.
    EXPECT_EQ(panned, QPointF(10, 20));
    EXPECT_EQ(lastScale, 1.0);
    EXPECT_EQ(count, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
