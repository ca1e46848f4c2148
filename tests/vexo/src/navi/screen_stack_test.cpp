/*
 * Tests how a stack of screens turns a list into widgets, transitions, focus and life-cycle calls.
 * The first group goes through the router, whose pushes and pops reach the stack as new
 * configurations; the second builds a stack of its own and hands it configurations directly. Each
 * new configuration is compared with the entries already there: known screens keep their entry and
 * content, new ones slide in, and missing ones stay marked as removing until their exit is over.
 * Animations move only when a test asks the fake clock for a frame, and the first frame of a
 * transition counts as its time zero.
 */
#include "tests/vexo/src/navi/navi_fixture.h"
#include "vexo/src/navi/screen_back_handler.h"
#include "vexo/src/navi/screen_slot.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using tovik::test::ChatScreen;
using tovik::test::NotifyingScreen;
using tovik::test::RouterWindowTest;
using tovik::test::TestScreen;
using vexo::ScreenPtr;
using vexo::ScreenStack;
using vexo::ScreenStackConfiguration;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// The samples are compared for equality, so they are taken at points of plain colour, away from
// edges.
QColor colourAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

class ScreenStackTest : public RouterWindowTest {};

// Content that counts how often it paints.
class PaintCounter final : public QWidget {
public:
    using QWidget::QWidget;
    // Grabbing the window can paint the content too, so tests compare counts instead of expecting
    // a fixed number.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkGreen);
    }
};

class CountingScreen final : public TestScreen {
public:
    using TestScreen::TestScreen;
    // The parent owns the widget; this pointer turns null by itself when the widget is deleted.
    QPointer<PaintCounter> content;
    QWidget* buildPresenter(QWidget* parent) override {
        content = new PaintCounter(parent);
        return content;
    }
};

TEST_F(ScreenStackTest, ThreeScreensMidTransition) {
    auto red = screen("red", QColor(200, 40, 40));
    auto green = screen("green", QColor(40, 160, 60));
    auto blue = screen("blue", QColor(40, 80, 200));
    // Each push but the last is settled, so only blue is moving when the picture is taken.
    router.push(red);
    settle();
    router.push(green);
    settle();
    router.push(blue);
    // The entry transition counts from its first frame: half of 300 ms later.
    time.frame();
    // Ten frames of 15 ms are 150 of the 300 ms. The controller counts linearly and so stands near
    // 0.5, while the position on the screen is eased.
    for (int i = 0; i < 10; ++i) {
        time.frame(15ms);
    }
    const double shown = stack().slotOf(*blue)->controller().value();
    EXPECT_NEAR(shown, 0.5, 0.01);

    saveScreenshot(window, QStringLiteral("navi_three_screens_mid_transition"));
    const QImage image = window.grab().toImage();
    // Ease-out has covered about three quarters of the way: blue on the right, green to its
    // left, red hidden under green.
    const int blueLeft = stack().entryWidget(*blue)->x();
    // A quarter of the 400 px would put the edge near 100; the wide bounds leave room for the
    // exact shape of the curve.
    EXPECT_GT(blueLeft, 40);
    EXPECT_LT(blueLeft, 200);
    // Halfway between the window's edge and blue's left edge, so the sample stays inside green
    // wherever blue is.
    EXPECT_EQ(colourAt(image, blueLeft / 2, 250), green->colour);
    EXPECT_EQ(colourAt(image, blueLeft + 20, 250), blue->colour);
    EXPECT_EQ(colourAt(image, 390, 250), blue->colour);

    settle();
    EXPECT_EQ(stack().entryWidget(*blue)->x(), 0);
    EXPECT_EQ(colourAt(window.grab().toImage(), 20, 250), blue->colour);
}

TEST_F(ScreenStackTest, AMovingEntryDrawsAPictureOfItsContentAndPaintsItLiveAtRest) {
    auto page = std::make_shared<CountingScreen>(QStringLiteral("page"), &log);
    router.push(page);
    time.frame();
    time.frame(15ms);
    // The entry is moving by now, so this grab is where its picture gets taken; the count after it
    // is the base for the frames that follow.
    window.grab();
    const int pictured = page->content->paints;
    EXPECT_GE(pictured, 1);
    QImage frame;
    for (int i = 0; i < 8; ++i) {
        time.frame(15ms);
        frame = window.grab().toImage();
    }
    const int left = stack().entryWidget(*page)->x();
    ASSERT_GT(left, 0) << "still moving";
    // Eight more frames were grabbed and none of them painted the content again. Painting a heavy
    // screen anew for every frame is what the picture saves.
    EXPECT_EQ(page->content->paints, pictured) << "the frames drew the picture, not the content";
    EXPECT_EQ(colourAt(frame, left + 5, 150), QColor(Qt::darkGreen)) << "a picture of it";
    EXPECT_EQ(colourAt(frame, left - 5, 150), colourAt(frame, 5, 150)) << "home beside it";

    settle();
    frame = window.grab().toImage();
    EXPECT_GT(page->content->paints, pictured) << "at rest the live content paints again";
    EXPECT_EQ(colourAt(frame, 5, 150), QColor(Qt::darkGreen));

    // Leaving moves it again: a new picture, taken once.
    page->pop();
    // The first frame starts the exit and the second moves the entry, so the grab after them shows
    // it under way.
    time.frame();
    time.frame(30ms);
    window.grab();
    const int poppedAt = page->content->paints;
    time.frame(30ms);
    window.grab();
    // One more frame of the same exit reuses the new picture.
    EXPECT_EQ(page->content->paints, poppedAt);
}

TEST_F(ScreenStackTest, ExitTransitionThenRemovalInOrder) {
    auto a = screen("a");
    router.push(a);
    settle();
    log.clear();
    a->pop();
    // All three come during pop itself, before any frame: the screen below is active again while
    // the old one is still sliding out.
    EXPECT_EQ(log, QStringList({"detach a", "inactive a", "active home"}));
    ASSERT_NE(stack().slotOf(*a), nullptr);
    // The slot outlives the pop, marked as removing, since the exit still needs its widget.
    EXPECT_TRUE(stack().slotOf(*a)->removing());
    time.frame(); // the exit's first frame
    // 150 ms is half of the exit, so the slot must still be there; the second half completes the
    // 300 ms and removes it.
    time.frame(150ms);
    EXPECT_NE(stack().slotOf(*a), nullptr);
    time.frame(150ms);
    EXPECT_EQ(stack().slotOf(*a), nullptr);
    EXPECT_EQ(log.last(), QStringLiteral("removed a"));
}

// A screen whose content reads whether the screen still lives as the content goes.
class WatchedScreen final : public TestScreen {
public:
    using TestScreen::TestScreen;
    // Writes through a shared flag that outlives the screen, so others can still read it
    // afterwards.
    ~WatchedScreen() override { *alive = false; }

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Has three states: empty while the content exists, then true or false for whether the screen
    // was alive when it went.
    std::shared_ptr<std::optional<bool>> aliveWhenContentWent =
        std::make_shared<std::optional<bool>>();

    QWidget* buildPresenter(QWidget* parent) override {
        auto* content = new QWidget(parent);
        // Captures the shared pointers and not the screen, because the signal could come after the
        // screen's end, which is just what is being tested.
        QObject::connect(content, &QObject::destroyed,
                         [alive = alive, seen = aliveWhenContentWent] { *seen = *alive; });
        return content;
    }
};

TEST_F(ScreenStackTest, AScreensContentGoesBeforeTheScreenItShows) {
    auto watched = std::make_shared<WatchedScreen>(QStringLiteral("watched"), &log);
    // Copied out first, since the test gives up its own reference to the screen before it reads
    // the answer.
    const auto seen = watched->aliveWhenContentWent;
    router.push(watched);
    settle();
    watched->pop();
    watched.reset(); // the stack holds the last reference
    settle();
    // The content is deleted later rather than at once, and this runs such pending deletions
    // without a return to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(seen->has_value()) << "the content went";
    EXPECT_TRUE(**seen) << "while its screen still lived";
}

TEST_F(ScreenStackTest, EscapeFirstClearsATextFieldsFocusThenPopsAScreenThatClosesOnEscape) {
    auto dialog = screen("dialog");
    // Set before the push, as the content is built from these flags.
    dialog->withFields = true;
    dialog->escapeCloses = true;
    auto result = router.push(dialog);
    settle();
    dialog->firstField->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dialog->firstField);

    QTest::keyClick(dialog->firstField, Qt::Key_Escape);
    EXPECT_FALSE(dialog->popped());
    EXPECT_NE(QApplication::focusWidget(), dialog->firstField);
    // The focus must stay somewhere inside the entry; with no focus widget the second Escape would
    // have nowhere to go.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(stack().entryWidget(*dialog)->isAncestorOf(QApplication::focusWidget()) ||
                stack().entryWidget(*dialog) == QApplication::focusWidget());

    // Sent to whatever has the focus now, not to the field, so it travels the way a real key press
    // would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->popped());
    EXPECT_TRUE(result.isCompleted());
}

TEST_F(ScreenStackTest, EscapeLeavesScreensThatDoNotCloseOnEscape) {
    auto page = screen("page");
    router.push(page);
    settle();
    // The screen has no fields, yet its entry must take the focus itself, or keys would not reach
    // the top screen.
    ASSERT_NE(QApplication::focusWidget(), nullptr); // the top entry got the focus
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(page->popped());
}

TEST_F(ScreenStackTest, TabStaysInsideTheTopScreen) {
    auto below = screen("below");
    below->withFields = true;
    auto top = screen("top");
    top->withFields = true;
    router.push(below);
    settle();
    router.push(top);
    settle();
    top->firstField->setFocus();

    std::vector<QWidget*> forward;
    // Four steps over three widgets go once round and one further, which shows the wrap from the
    // last back to the first without a stop in the screen below.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(forward, (std::vector<QWidget*>{top->secondField, top->button, top->firstField,
                                              top->secondField}));
    // From the second field, one step back is the first field and another wraps round to the
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), top->button);

    // Once the top leaves, the focus goes back to the screen below.
    top->pop();
    settle();
    EXPECT_TRUE(stack().entryWidget(*below)->isAncestorOf(QApplication::focusWidget()) ||
                stack().entryWidget(*below) == QApplication::focusWidget());
}

TEST_F(ScreenStackTest, RebuildWithAnUnchangedListCreatesNothingAndStartsNoAnimation) {
    auto a = screen("a");
    auto b = screen("b");
    router.push(a);
    router.push(b);
    settle();
    // The count of all widgets in the window catches any that a rebuild might create, not only new
    // screen content.
    const auto widgetsBefore = window.findChildren<QWidget*>().size();

    router.delegate().notifyListeners();
    // Hands over the same list once more, directly, after the notification has already gone
    // through the delegate.
    stack().setConfiguration(router.stackConfiguration());

    EXPECT_EQ(window.findChildren<QWidget*>().size(), widgetsBefore);
    for (const auto* slot : stack().slots()) {
        EXPECT_FALSE(slot->controller().isAnimating());
    }
    // A frame request without a running animation would also be wrong, as an idle window would
    // then keep waking up.
    EXPECT_FALSE(time.wantsFrames());
    EXPECT_EQ(a->presentersBuilt, 1);
    EXPECT_EQ(b->presentersBuilt, 1);
}

TEST_F(ScreenStackTest, NotifiersSubscribedThroughTheDelegateRebuildEveryScreen) {
    auto a = std::make_shared<NotifyingScreen>(QStringLiteral("a"), &log);
    auto b = std::make_shared<NotifyingScreen>(QStringLiteral("b"), &log);
    router.push(a);
    router.push(b);
    settle();
    EXPECT_EQ(a->rebuilds + b->rebuilds, 0); // pushing rebuilds nobody's content

    vexo::PublicEmitter locale;
    // Ties an outside notifier, such as a change of language, to the delegate's own notification,
    // which updates each screen's content in place.
    auto stop = vexo::subscribe(locale, router.delegate().notifyAction());
    const auto widgetsBefore = window.findChildren<QWidget*>().size();
    locale.notifyListeners();
    EXPECT_EQ(a->rebuilds, 1);
    EXPECT_EQ(b->rebuilds, 1);
    EXPECT_EQ(window.findChildren<QWidget*>().size(), widgetsBefore);
    // Ends the subscription while the notifier is still alive.
    stop();
}

TEST_F(ScreenStackTest, ScreenMayCloseItselfFromItsOwnButtonWithoutATransition) {
    auto sheet = screen("sheet");
    sheet->withFields = true;
    // Without a duration there are no frames to wait for, and the entry is removed within the pop
    // itself.
    sheet->duration = 0ms;
    router.push(sheet);
    settle();
    // The pop runs inside the button's own click signal, and the button belongs to the content
    // being removed. Deleting that content on the spot would destroy the button while its signal
    // is still being sent.
    QObject::connect(sheet->button, &QPushButton::clicked, [&] { sheet->pop(); });
    QTest::mouseClick(sheet->button, Qt::LeftButton);
    // The slot is gone at once, while the widget waits for the deferred deletion run below.
    EXPECT_EQ(stack().slotOf(*sheet), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("removed sheet")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("sheet")).isEmpty());
}

// The stack on its own, driven by configurations.
class BareStackTest : public RouterWindowTest {
protected:
    ScreenStack& make(ScreenStackConfiguration configuration) {
        // The window owns this stack, which covers the router's own view; the reference stays good
        // for the whole test.
        bare = new ScreenStack(std::move(configuration), &window);
        bare->setGeometry(window.rect());
        bare->show();
        return *bare;
    }
    // Always uses the fixture's home, so configurations built this way differ only in the screens
    // above it.
    ScreenStackConfiguration with(std::vector<ScreenPtr> stacked) {
        ScreenStackConfiguration configuration;
        configuration.home = home;
        configuration.stack = std::move(stacked);
        return configuration;
    }
    // Lists the entries from bottom to top with home first, and marks those still sliding out. The
    // cast holds because every screen used with it here is a TestScreen.
    std::vector<QString> names() const {
        std::vector<QString> result;
        for (const auto* slot : bare->slots()) {
            auto& s = static_cast<TestScreen&>(*slot->screen());
            result.push_back(s.name +
                             (slot->removing() ? QStringLiteral(" (removing)") : QString()));
        }
        return result;
    }
    ScreenStack* bare = nullptr;
};

TEST_F(BareStackTest, FirstScreensAppearAtOnceLaterOnesRunTheirTransition) {
    auto a = screen("a");
    auto& stack = make(with({a}));
    // Screens in the first configuration are simply there; a transition is for later changes.
    EXPECT_EQ(stack.slotOf(*a)->controller().value(), 1.0);
    auto b = screen("b");
    b->duration = 500ms;
    stack.setConfiguration(with({a, b}));
    EXPECT_EQ(stack.slotOf(*b)->controller().value(), 0.0);
    time.frame();
    time.frame(250ms);
    // 250 of the 500 ms set on the screen, so its own duration is what counts.
    EXPECT_NEAR(stack.slotOf(*b)->controller().value(), 0.5, 1e-6);
    time.frame(250ms);
    EXPECT_EQ(stack.slotOf(*b)->controller().value(), 1.0);
}

TEST_F(BareStackTest, ReplacedScreenExitsUnderItsSuccessor) {
    auto a = screen("a");
    auto b = screen("b");
    auto c = screen("c");
    auto& stack = make(with({a, b}));
    stack.setConfiguration(with({a, c}));
    // The leaving screen stays just beneath the one that took its place, so the new one slides
    // over it and no gap shows.
    EXPECT_EQ(names(), std::vector<QString>({"home", "a", "b (removing)", "c"}));
    settle();
    EXPECT_EQ(names(), std::vector<QString>({"home", "a", "c"}));
    EXPECT_TRUE(log.contains(QStringLiteral("removed b")));
}

TEST_F(BareStackTest, StayingEntriesFollowTheNewOrderAroundExitingOnes) {
    auto a = screen("a");
    auto b = screen("b");
    auto c = screen("c");
    auto& stack = make(with({a, b, c}));
    stack.setConfiguration(with({c, a}));
    // The leaving b keeps its middle place, and the two that stay fill the places around it in
    // their new order, c before a.
    EXPECT_EQ(names(), std::vector<QString>({"home", "c", "b (removing)", "a"}));
}

// Two chat screens with the same id are equal though they are separate objects. The entry goes on
// with the first object, and the second is never built or given a slot.
TEST_F(BareStackTest, EqualScreenKeepsTheEntryAndItsObject) {
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    auto& stack = make(with({chat}));
    settle();
    auto same = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    stack.setConfiguration(with({same}));
    EXPECT_EQ(stack.slotOf(*chat)->screen(), chat);
    EXPECT_EQ(stack.slotOf(*same), nullptr);
    EXPECT_EQ(same->presentersBuilt, 0);
    EXPECT_FALSE(time.wantsFrames());
}

TEST_F(BareStackTest, HiddenScreenLeavesWithoutTransitionAndIsRemoved) {
    auto a = screen("a");
    auto result = a->future();
    // Popped before the stack ever sees it, so the removal finds a screen that is already
    // finished.
    a->pop(); // popped, so that removal runs its action
    auto configuration = with({a});
    configuration.hidden = {a};
    auto& stack = make(configuration);
    EXPECT_FALSE(stack.entryWidget(*a)->isVisible());
    log.clear();
    stack.setConfiguration(with({}));
    // The whole log is compared and no frame is run: a screen nobody can see goes at once, without
    // the steps of a visible exit.
    EXPECT_EQ(log, QStringList{"removed a"});
    EXPECT_EQ(stack.slotOf(*a), nullptr);
}

TEST_F(BareStackTest, HiddenEntryKeepsItsContentWhenShownAgain) {
    auto a = screen("a");
    auto b = screen("b");
    a->withFields = true;
    auto& stack = make(with({a, b}));
    // Typed text lives only in the widget, so it would be lost if hiding the entry destroyed the
    // content or showing it built it anew.
    a->firstField->setText(QStringLiteral("draft"));
    auto hiding = with({a, b});
    hiding.hidden = {a};
    stack.setConfiguration(hiding);
    EXPECT_FALSE(stack.entryWidget(*a)->isVisible());
    stack.setConfiguration(with({a, b}));
    EXPECT_TRUE(stack.entryWidget(*a)->isVisible());
    EXPECT_EQ(a->firstField->text(), QStringLiteral("draft"));
    EXPECT_EQ(a->presentersBuilt, 1);
}

TEST_F(BareStackTest, BesideEntryIsNeverTheTopAndEscapeDoesNotPopIt) {
    auto detail = screen("detail");
    detail->escapeCloses = true;
    auto configuration = with({detail});
    configuration.beside = {detail};
    configuration.place = [](const vexo::Screen&, const QRect& area) -> std::optional<QRect> {
        // Moves the left edge in by half of the width: 400 x 300 becomes the right half, 200 px
        // wide from x = 200.
        return area.adjusted(area.width() / 2, 0, 0, 0);
    };
    auto& stack = make(configuration);
    // An entry placed beside the others is in the list but does not count as the top, so home
    // stays on top and there is nothing to pop.
    EXPECT_EQ(stack.topSlot().screen(), home);
    EXPECT_FALSE(stack.canPop());
    EXPECT_EQ(stack.entryWidget(*detail)->geometry(), QRect(200, 0, 200, 300));
    // Sent straight to the entry, whose screen does close on Escape elsewhere; lying beside, it
    // must stay.
    QTest::keyClick(stack.entryWidget(*detail), Qt::Key_Escape);
    EXPECT_FALSE(detail->popped());
}

TEST_F(BareStackTest, NavigationNotificationComesOneFrameAfterCanPopChanges) {
    auto& stack = make(with({}));
    int changed = 0;
    auto stop = vexo::subscribe(stack.navigationChanges(), [&] { ++changed; });
    auto a = screen("a");
    stack.setConfiguration(with({a}));
    // The answer itself changes at once, and only the notification waits for the next frame. A
    // listener must therefore not take its silence to mean that nothing has changed.
    EXPECT_TRUE(stack.canPop());
    EXPECT_EQ(changed, 0);
    time.frame();
    EXPECT_EQ(changed, 1);
    stack.setConfiguration(with({a}));
    settle();
    EXPECT_EQ(changed, 1); // no change, no notification
    stop();
}

// Home is matched by class, not by equality, and unlike an equal stacked screen the new object
// takes over the entry: presenterOf finds the old content under it. A home of another class gets
// content of its own.
TEST_F(BareStackTest, HomeOfTheSameClassKeepsItsEntryAnotherClassReplacesIt) {
    auto& stack = make(with({}));
    QWidget* homeContent = stack.presenterOf(*home);

    auto sameClass = std::make_shared<tovik::test::HomeScreen>(&log);
    auto configuration = with({});
    configuration.home = sameClass;
    stack.setConfiguration(configuration);
    EXPECT_EQ(stack.presenterOf(*sameClass), homeContent);
    EXPECT_EQ(sameClass->presentersBuilt, 0);

    auto otherClass = screen("other home");
    configuration.home = otherClass;
    stack.setConfiguration(configuration);
    EXPECT_EQ(otherClass->presentersBuilt, 1);
    EXPECT_NE(stack.presenterOf(*otherClass), homeContent);
}

TEST_F(BareStackTest, NotifyingScreenUpdatesItsContentInPlace) {
    auto page = std::make_shared<NotifyingScreen>(QStringLiteral("page"), &log);
    auto& stack = make(with({page}));
    QWidget* content = stack.presenterOf(*page);
    page->notifyListeners();
    page->notifyListeners();
    // Two notifications give two updates without a frame between them, so they are neither delayed
    // nor merged.
    EXPECT_EQ(page->rebuilds, 2);
    EXPECT_EQ(page->presentersBuilt, 1);
    EXPECT_EQ(stack.presenterOf(*page), content);
}

TEST_F(BareStackTest, OnlyTheTopCoveringEntryOffersTheSwipe) {
    auto a = screen("a");
    auto b = screen("b");
    auto& stack = make(with({a, b}));
    // Swiping a covered screen away would leave the one above it in place, so only the top entry
    // has the strip.
    EXPECT_FALSE(stack.backHandlerOf(*a)->hasSwipeStrip());
    EXPECT_TRUE(stack.backHandlerOf(*b)->hasSwipeStrip());
    // The strip follows this flag right away, with no new configuration in between.
    b->allowSwipe = false;
    EXPECT_FALSE(stack.backHandlerOf(*b)->hasSwipeStrip());
    b->allowSwipe = true;
    b->allowPop = false;
    // The same list is handed over again so that the stack takes up the changed flag; a screen
    // that may not be popped has its back handler switched off altogether.
    stack.setConfiguration(with({a, b}));
    EXPECT_FALSE(stack.backHandlerOf(*b)->isEnabled());
}

} // namespace TOVIK_UNITY_ID
} // namespace
