/*
 * Tests a bottom sheet at three levels: its state driven by direct calls, the widget driven by
 * pointer input, and the screen driven through a router. Fake time moves the animations, so a test
 * starts a movement, runs frames until it has ended and then reads the drawn top, which is 1000
 * when hidden, 450 when collapsed and 0 when expanded. A controller links the sheet to the list
 * that shares its drags and offers the awaited closing animation. Dismissals by drag or barrier
 * tap are counted through a callback, while a close by animateDismiss leaves the pop to its
 * caller.
 */
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/navi/navi_fixture.h"
#include "tests/vexo/src/ui/pointer_input.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/sheet.h"
#include "vexo/src/navi/sheet_controller.h"
#include "vexo/src/navi/sheet_screen.h"
#include "vexo/src/navi/sheet_state.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using tovik::test::FakeTime;
using tovik::test::Pointer;
using vexo::SheetController;
using vexo::SheetState;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

constexpr double kHeight = 1000; // the collapsed top is at 450
constexpr double kCollapsed = 450;

// Steps in whole 16 ms frames until at least the duration has passed, so it can overshoot: 400 ms
// is exactly 25 frames, but 500 ms takes 32 frames, or 512 ms.
void runFrames(FakeTime& time, std::chrono::milliseconds duration) {
    const auto end = time.monotonic() + std::chrono::microseconds(duration);
    while (time.monotonic() < end) {
        time.frame(16ms);
    }
}

// A sheet without a list, resting collapsed in a 400 x 1000 view.
struct RestingSheet {
    // Enters and waits 400 ms, longer than the 300 ms rise, so a test starts from a sheet at rest.
    // The dismiss callback captures this, so the struct has to stay where it was built.
    explicit RestingSheet(FakeTime& time) {
        state.setView(400, kHeight);
        state.onDismiss = [this] { ++dismissed; };
        state.enter();
        runFrames(time, 400ms);
    }
    // Asks for 500 up from a top of 450; the drag stops at 0, and a release there without speed
    // leaves the sheet expanded.
    void expand(FakeTime& time) {
        state.panStart();
        state.panUpdate(-500);
        state.panEnd(0);
        runFrames(time, 2000ms);
    }

    // Declared before the state, which is built from it; members are initialised in this order and
    // destroyed in reverse.
    SheetController controller;
    SheetState state{controller};
    int dismissed = 0;
};

TEST(SheetState, RisesFromTheBottomEdgeToTheCollapsedPosition) {
    FakeTime time;
    SheetController controller;
    SheetState state(controller);
    state.setView(400, kHeight);
    state.enter();
    EXPECT_NEAR(state.drawnTop(), kHeight, 1e-6); // the first frame shows nothing of it
    time.frame();
    time.frame(); // the rise starts counting here
    EXPECT_NEAR(state.drawnTop(), kHeight, 1e-6);
    time.frame(150ms);
    // Half of the 300 ms rise has covered half of the 550 pixels: 1000 - 275 = 725, give or take
    // 1.
    EXPECT_NEAR(state.drawnTop(), kHeight - (kHeight - kCollapsed) * 0.5, 1);
    time.frame(150ms);
    EXPECT_NEAR(state.drawnTop(), kCollapsed, 1e-6);
    EXPECT_FALSE(state.settling());

    const vexo::SheetGeometry g = state.geometry();
    EXPECT_EQ(g.sideInset, 6);
    EXPECT_EQ(g.bottomRadius, 10);
    EXPECT_EQ(g.barrierStrength, 0);
    // The inset of 6 applies left, right and below: 400 - 12 = 388 wide and 1000 - 450 - 6 = 544
    // high.
    EXPECT_EQ(g.box, QRectF(6, kCollapsed, 388, kHeight - kCollapsed - 6));
}

// Where a released drag takes the sheet, by start, movement and release velocity.
TEST(SheetState, ReleaseSettlesByVelocityAndDistance) {
    enum class End { dismissed, collapsed, expanded };
    struct Case {
        const char* name;
        bool startExpanded;
        double drag;
        double velocity;
        End end;
    };
    // Positive drags and velocities point down. Without speed, the border between expanded and
    // collapsed is half the collapsed top, 225: a drag of -230 leaves the top at 220 and expands,
    // -224 leaves it at 226 and falls back. Speed outweighs distance: -10 at -400 expands, and 300
    // down at -60 returns to collapsed, although 200 down at rest dismisses.
    const Case cases[] = {
        {"collapsed, fast down", false, 10, 2000, End::dismissed},
        {"collapsed, slowly up after a long drag down", false, 300, -60, End::collapsed},
        {"collapsed, far below, no speed", false, 200, 0, End::dismissed},
        {"collapsed, barely up but fast", false, -10, -400, End::expanded},
        {"collapsed, released above half of it", false, -230, 0, End::expanded},
        {"collapsed, released just below half of it", false, -224, 0, End::collapsed},
        {"expanded, dragged below half of the collapsed top", true, 240, 0, End::collapsed},
        {"expanded, dragged above half of it", true, 200, 0, End::expanded},
        {"expanded, flung down hard", true, 5, 2000, End::dismissed},
        {"expanded, flung down moderately", true, 5, 400, End::collapsed},
    };
    for (const Case& c : cases) {
        // Each case gets its own clock and sheet, so neither a dismissal count nor an unfinished
        // animation carries over. The clock is declared first and therefore outlives the sheet.
        FakeTime time;
        RestingSheet sheet(time);
        if (c.startExpanded) {
            sheet.expand(time);
            ASSERT_TRUE(sheet.state.expanded()) << c.name;
            ASSERT_NEAR(sheet.state.drawnTop(), 0, 1e-6) << c.name;
        }
        sheet.state.panStart();
        sheet.state.panUpdate(c.drag);
        sheet.state.panEnd(c.velocity);
        runFrames(time, 2000ms);
        switch (c.end) {
        case End::dismissed:
            EXPECT_EQ(sheet.dismissed, 1) << c.name;
            // The state still reports closing after the slide has ended, so a dismissed sheet does
            // not count as open again.
            EXPECT_TRUE(sheet.state.closing()) << c.name;
            EXPECT_NEAR(sheet.state.drawnTop(), kHeight, 1e-6) << c.name;
            break;
        case End::collapsed:
            EXPECT_EQ(sheet.dismissed, 0) << c.name;
            EXPECT_FALSE(sheet.state.expanded()) << c.name;
            EXPECT_NEAR(sheet.state.drawnTop(), kCollapsed, 1e-6) << c.name;
            break;
        case End::expanded:
            EXPECT_EQ(sheet.dismissed, 0) << c.name;
            EXPECT_TRUE(sheet.state.expanded()) << c.name;
            EXPECT_NEAR(sheet.state.drawnTop(), 0, 1e-6) << c.name;
            break;
        }
    }
}

TEST(SheetState, ADragStopsAtItsStartWhenItCrossesIt) {
    FakeTime time;
    RestingSheet sheet(time);
    sheet.state.panStart();
    sheet.state.panUpdate(40);
    EXPECT_NEAR(sheet.state.drawnTop(), kCollapsed + 40, 1e-6);
    // From 490, 70 up would give 420, but the move ends at 450 and the remaining 30 are dropped.
    // Only the next move goes on above the start, to 430.
    sheet.state.panUpdate(-70); // past where it started
    EXPECT_NEAR(sheet.state.drawnTop(), kCollapsed, 1e-6);
    sheet.state.panUpdate(-20);
    EXPECT_NEAR(sheet.state.drawnTop(), kCollapsed - 20, 1e-6);
    sheet.state.panUpdate(-1000); // never above the top
    EXPECT_NEAR(sheet.state.drawnTop(), 0, 1e-6);
    EXPECT_TRUE(sheet.state.pulledToTop());
}

TEST(SheetState, ClosingIgnoresDragsAndBarrierTaps) {
    FakeTime time;
    RestingSheet sheet(time);
    sheet.state.barrierTap(); // the collapsed barrier is transparent but still dismisses
    time.frame(100ms);
    // Taken in the middle of the closing slide. No frame runs before the comparison below, so a
    // different top could only come from the second tap or the drag.
    const double top = sheet.state.drawnTop();
    sheet.state.barrierTap();
    sheet.state.panStart();
    sheet.state.panUpdate(-200);
    EXPECT_FALSE(sheet.state.dragging());
    EXPECT_NEAR(sheet.state.drawnTop(), top, 1e-6);
    runFrames(time, 500ms);
    EXPECT_EQ(sheet.dismissed, 1);
}

TEST(SheetState, AnimateDismissCompletesWithoutCallingOnDismiss) {
    FakeTime time;
    RestingSheet sheet(time);
    bool done = false;
    // The lambda captures nothing and takes references to locals of the test, because captures
    // would die with the temporary closure while the coroutine is still suspended. The locals
    // outlive the wait.
    auto task = [](SheetController& controller, bool& done) -> QCoro::Task<void> {
        co_await controller.animateDismiss();
        done = true;
    }(sheet.controller, done);
    runFrames(time, 400ms);
    // The frames end the animation, but the waiting coroutine may be resumed through queued work,
    // so due tasks and posted events are run before done is read.
    time.runDue();
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(sheet.dismissed, 0);
    EXPECT_NEAR(sheet.state.drawnTop(), kHeight, 1e-6);
}

// A screen pushed inside the sheet attaches its list over the body's; the body's list shares
// the drags again once that one detaches or goes, and detaching a list that is not on top leaves
// the current one in place.
TEST(SheetController, TheListAttachedLastSharesTheDragsUntilItGoes) {
    SheetController controller;
    int changes = 0;
    const auto unsubscribe = vexo::subscribe(controller.listChanges(), [&] { ++changes; });
    vexo::ScrollView body;
    vexo::ScrollView other;
    controller.attach(body);
    auto nested = std::make_unique<vexo::ScrollView>();
    // The second change: body made the first, and nested now lies on top of it.
    controller.attach(*nested);
    EXPECT_EQ(controller.list(), nested.get());
    EXPECT_EQ(controller.listPosition(), &nested->position());
    controller.attach(*nested);
    controller.detach(other);
    EXPECT_EQ(changes, 2)
        << "attaching the current list again, or detaching another, tells nothing";

    controller.detach(*nested);
    EXPECT_EQ(controller.list(), &body);
    EXPECT_EQ(changes, 3);

    // These two attachments are changes 4 and 5. Detaching nested from below other adds none,
    // which is why the count stays at 5.
    controller.attach(*nested);
    controller.attach(other);
    controller.detach(*nested);
    EXPECT_EQ(controller.list(), &other) << "a list below the top leaves without a change";
    EXPECT_EQ(changes, 5);
    // Put on top once more and then destroyed without a detach: the controller has to fall back to
    // other instead of returning a pointer to a dead list.
    controller.attach(*nested);
    nested.reset();
    EXPECT_EQ(controller.list(), &other) << "a list destroyed while attached no longer counts";
    controller.detach(other);
    EXPECT_EQ(controller.list(), &body);
    controller.detach(body);
    EXPECT_EQ(controller.list(), nullptr);
    EXPECT_EQ(controller.listPosition(), nullptr);
    unsubscribe();
}

// ---- the widget, with real mouse input ----

// A list of 2000 logical pixels.
QWidget* tallContent() {
    auto* content = new QWidget;
    // Taller than the whole 1000 pixel window, so the list has room to scroll wherever the sheet
    // stands.
    content->setFixedHeight(2000);
    content->setAutoFillBackground(true);
    return content;
}

class SheetWidgetTest : public ::testing::Test {
protected:
    // The list gets its physics from the same controller that the sheet holds and is attached to
    // it by hand; this shared controller is what lets one drag pass between them. The sheet fills
    // the window, so window coordinates serve as sheet coordinates, and the 400 ms let the rise
    // end before a test presses anything.
    void SetUp() override {
        window.resize(400, static_cast<int>(kHeight));
        list = new vexo::ScrollView(nullptr, nullptr, controller.physics());
        list->setContent(tallContent());
        controller.attach(*list);
        sheet = new vexo::Sheet(list, controllerHold,
                                {.barrierColor = [] { return QColor(0, 0, 0, 100); },
                                 .backgroundColor = [] { return QColor(Qt::white); },
                                 .onDismiss = [this] { ++dismissed; }},
                                &window);
        sheet->setGeometry(window.rect());
        window.show();
        runFrames(time, 400ms);
    }

    // Moves the pointer in steps of `step`, 10 ms apart.
    void dragBy(int steps, QPoint step) {
        for (int i = 0; i < steps; ++i) {
            // The clock moves before the pointer, so the moves are 10 ms apart and the step sets
            // the speed: 20 pixels a step make 2000 pixels per second.
            time.advance(10ms);
            pointer.moveBy(step);
        }
    }

    FakeTime time;
    // Must come before the reference below, which is bound to the object it owns.
    std::shared_ptr<SheetController> controllerHold = std::make_shared<SheetController>();
    SheetController& controller = *controllerHold;
    QWidget window;
    vexo::ScrollView* list = nullptr;
    vexo::Sheet* sheet = nullptr;
    Pointer pointer{window};
    int dismissed = 0;
};

TEST_F(SheetWidgetTest, ADragOnTheHandleMovesTheSheetEvenWhenTheListCouldScroll) {
    // At 300 the list could take a downward drag itself, so its unchanged offset at the end shows
    // that the handle passes it by.
    list->position().jumpTo(300);
    ASSERT_NEAR(sheet->state().drawnTop(), kCollapsed, 1e-6);
    pointer.press({200, static_cast<int>(kCollapsed) + 12});
    dragBy(5, {0, 10});
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed + 50, 1e-6);
    EXPECT_EQ(list->position().pixels(), 300);
    time.advance(100ms); // a pause: no fling, and not far enough down to dismiss
    pointer.release();
    runFrames(time, 600ms);
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed, 1e-6);
    EXPECT_EQ(dismissed, 0);
}

TEST_F(SheetWidgetTest, ADragOnTheListScrollsItToItsStartThenMovesTheSheet) {
    list->position().jumpTo(40);
    pointer.press({200, 700});
    // Of the 100 pixels down, the list uses the first 40 to reach its start and the sheet gets the
    // other 60, so its top is at 510. The next 30 all go to the sheet, to 540.
    dragBy(10, {0, 10});
    EXPECT_EQ(list->position().pixels(), 0);
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed + 60, 1e-6);
    dragBy(3, {0, 10});
    EXPECT_EQ(list->position().pixels(), 0); // frozen while the sheet moves
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed + 90, 1e-6);
}

TEST_F(SheetWidgetTest, AFastDownwardFlingDismissesThroughTheRouterCallback) {
    // The list is at its start, so the whole drag reaches the sheet, and the release follows
    // without a pause so that the speed still counts.
    pointer.press({200, 700});
    dragBy(5, {0, 20}); // 2000 px/s
    pointer.release();
    runFrames(time, 500ms);
    EXPECT_EQ(dismissed, 1);
    EXPECT_NEAR(sheet->state().drawnTop(), kHeight, 1e-6);
    pointer.click({200, 100}); // the closed sheet takes no more taps
    EXPECT_EQ(dismissed, 1);
}

TEST_F(SheetWidgetTest, ABarrierTapDismissesTheCollapsedSheet) {
    EXPECT_EQ(sheet->state().geometry().barrierStrength, 0);
    // A y of 100 is above the collapsed top of 450, so the click lands on the barrier and not on
    // the panel.
    pointer.click({200, 100});
    runFrames(time, 500ms);
    EXPECT_EQ(dismissed, 1);
}

// The look changes while the sheet is open: its next paint shows the new surface.
TEST(SheetLook, ThePanelPaintsTheSurfaceOfTheLookAtEachPaint) {
    FakeTime time;
    QWidget window;
    window.resize(400, static_cast<int>(kHeight));
    QColor surface = Qt::white;
    auto* sheet = new vexo::Sheet(new QWidget, std::make_shared<SheetController>(),
                                  {.barrierColor = [] { return QColor(0, 0, 0, 100); },
                                   .backgroundColor = [&surface] { return surface; }},
                                  &window);
    sheet->setGeometry(window.rect());
    window.show();
    runFrames(time, 400ms);
    // Four pixels below the collapsed top and midway across, which is on the panel and clear of
    // its side insets.
    const QPoint onPanel(200, static_cast<int>(kCollapsed) + 4);
    EXPECT_EQ(sheet->grab().toImage().pixelColor(onPanel), QColor(Qt::white));
    surface = QColor(0x20, 0x24, 0x30);
    // The grab renders the widget anew, so the changed colour shows without running a frame or
    // asking for an update.
    EXPECT_EQ(sheet->grab().toImage().pixelColor(onPanel), surface);
}

// A sheet whose content is a plain column with a button at its top and no list.
class SheetButtonTest : public ::testing::Test {
protected:
    // Nothing is attached to this controller, so there is no list to share a drag with and a press
    // on the button can only become a click or a movement of the sheet.
    void SetUp() override {
        window.resize(400, static_cast<int>(kHeight));
        auto* content = new QWidget;
        button = new QPushButton(QStringLiteral("choose"), content);
        button->setGeometry(20, 10, 200, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        sheet = new vexo::Sheet(content, std::make_shared<SheetController>(),
                                {.barrierColor = [] { return QColor(0, 0, 0, 100); },
                                 .backgroundColor = [] { return QColor(Qt::white); },
                                 .onDismiss = [this] { ++dismissed; }},
                                &window);
        sheet->setGeometry(window.rect());
        window.show();
        runFrames(time, 400ms);
    }

    // Mapped anew at each call, because the button moves with the sheet.
    QPoint onButton() const { return button->mapTo(&window, button->rect().center()); }

    FakeTime time;
    QWidget window;
    QPushButton* button = nullptr;
    vexo::Sheet* sheet = nullptr;
    Pointer pointer{window};
    int clicks = 0;
    int dismissed = 0;
};

TEST_F(SheetButtonTest, ADragThatStartsOnAButtonMovesTheSheetWithoutClickingIt) {
    pointer.press(onButton());
    for (int i = 0; i < 5; ++i) {
        time.advance(10ms);
        pointer.moveBy({0, 12});
    }
    // All five moves of 12 count, including the one that turned the press into a drag; no slop is
    // taken off.
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed + 60, 1e-6);
    // The pause takes the speed out of the release, and 60 pixels are too few to dismiss, so the
    // sheet returns to 450.
    time.advance(100ms);
    pointer.release();
    runFrames(time, 600ms);
    EXPECT_EQ(clicks, 0) << "the button lost its press to the drag";
    EXPECT_FALSE(button->isDown());
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed, 1e-6) << "settled back";

    pointer.press(onButton());
    pointer.moveBy({0, 3}); // within the slop: still a tap
    pointer.release();
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(sheet->state().drawnTop(), kCollapsed, 1e-6);
    EXPECT_EQ(dismissed, 0);
}

// ---- the sheet screen ----

// A sheet screen with a button that closes it with the animation and a result.
class ChoiceSheet : public vexo::SheetScreen {
public:
    using Result = int;

    ChoiceSheet()
        : SheetScreen({.makeBody = [this](QWidget* parent) { return makeBody(parent); },
                       .barrierColor = [] { return QColor(0, 0, 0, 120); },
                       .backgroundColor = [] { return QColor(Qt::white); }}) {}

    // The constructor hands this over while the base is still being built, so the body may only be
    // made later: a button stored during base construction would be overwritten by the member's
    // nullptr initialiser. Until the body exists, button stays null, which the tests check before
    // they use it.
    QWidget* makeBody(QWidget* parent) {
        auto* body = new QWidget(parent);
        button = new QPushButton(QStringLiteral("choose"), body);
        button->setGeometry(10, 10, 100, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { choose(); });
        return body;
    }

    // Closes in two steps: the sheet slides out first, then the screen pops with its result, since
    // animateDismiss does not report a dismissal. The coroutine takes self as a parameter, which
    // is copied into its frame, whereas a capture would be lost with the temporary lambda. The
    // dropped QCoro task keeps running on its own.
    void choose() {
        [](ChoiceSheet* self) -> QCoro::Task<void> {
            // Taken before the wait, because the screen can go away during the animation; the pop
            // is then skipped.
            const auto guard = vexo::weak(self);
            co_await self->sheetController().animateDismiss();
            if (guard) {
                guard->popWith(std::any(7));
            }
        }(this);
    }

    QPushButton* button = nullptr;
};

class SheetScreenTest : public tovik::test::RouterWindowTest {
protected:
    // The base sets up the window and view first; only then can they be resized to the height that
    // the constants assume.
    void SetUp() override {
        RouterWindowTest::SetUp();
        window.resize(400, static_cast<int>(kHeight));
        view->setGeometry(window.rect());
        settle();
    }
    // Frames and the event loop's queued resumptions, until everything has run.
    void finish() {
        // One round is not enough in general: the end of an animation resumes a coroutine, whose
        // pop can start further work that needs frames and events of its own.
        for (int i = 0; i < 5; ++i) {
            runFrames(time, 400ms);
            settle();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(SheetScreenTest, ClosesThroughTheRouterWithItsResult) {
    auto sheet = std::make_shared<ChoiceSheet>();
    std::optional<int> result;
    bool arrived = false;
    [](vexo::XRouter& router, std::shared_ptr<ChoiceSheet> sheet, std::optional<int>& result,
       bool& arrived) -> QCoro::Task<void> {
        // Runs up to this wait at once and resumes when the sheet is popped. The sheet is passed
        // by value so that the suspended coroutine holds its own share of it.
        result = co_await router.push(sheet);
        arrived = true;
    }(router, sheet, result, arrived);
    settle();
    runFrames(time, 400ms);
    ASSERT_NE(sheet->button, nullptr);
    Pointer pointer(window);
    pointer.click(sheet->button->mapTo(&window, QPoint(20, 15)));
    finish();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(sheet->popped());
}

TEST_F(SheetScreenTest, BackUnwindsNestedScreensOneAtATime) {
    auto sheet = std::make_shared<ChoiceSheet>();
    router.push(sheet);
    settle();
    auto first = screen("first");
    auto second = screen("second");
    // Starts at -1 so that the nullopt expected at the end proves that the waiting coroutine
    // resumed and wrote its result.
    std::optional<int> firstResult = -1;
    [](vexo::SheetScreen& sheet, std::shared_ptr<tovik::test::TestScreen> nested,
       std::optional<int>& out) -> QCoro::Task<void> {
        out = co_await sheet.pushNested(nested);
    }(*sheet, first, firstResult);
    sheet->pushNested(second);
    settle();
    EXPECT_EQ(sheet->nestedScreens().size(), 2u);
    // Back is used up by the nested screens as long as there are some: it pops second, leaves
    // first in place and does not touch the sheet.
    EXPECT_TRUE(sheet->handleBack());
    EXPECT_EQ(sheet->nestedScreens().size(), 1u);
    EXPECT_TRUE(second->popped());
    // Removing the sheet completes what is still nested, with nothing.
    sheet->pop();
    finish();
    EXPECT_TRUE(first->popped());
    EXPECT_EQ(firstResult, std::nullopt);
    EXPECT_FALSE(sheet->handleBack());
}

// The sheet's body sits in a stack of the sheet's own, which has nothing to close: Escape from
// a control in the body goes on to the router's stack and closes a sheet that closes on it.
TEST_F(SheetScreenTest, EscapeOnAControlInTheBodyClosesASheetThatClosesOnEscape) {
    class EscapableSheet final : public ChoiceSheet {
    public:
        bool closesOnEscape() const override { return true; }
    };
    auto sheet = std::make_shared<EscapableSheet>();
    router.push(sheet);
    settle();
    runFrames(time, 400ms);
    ASSERT_NE(sheet->button, nullptr);
    sheet->button->setFocus();
    // Checked because setFocus only takes effect in an active window; without the focus the key
    // press would not test the way from a focused control.
    ASSERT_EQ(QApplication::focusWidget(), sheet->button);
    QTest::keyClick(sheet->button, Qt::Key_Escape);
    finish();
    EXPECT_TRUE(sheet->popped());
}

} // namespace TOVIK_UNITY_ID
} // namespace
