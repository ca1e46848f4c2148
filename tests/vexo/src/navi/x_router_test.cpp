/*
 * Drives the router with no view attached: tests push and pop recording screens, then compare the
 * stack, the returned futures and one shared event log. The fixture's home takes chat screens into
 * its own pane, so a chat pushed onto an empty stack lands in the home's list, while other screens
 * are stacked. Tests that need a different home policy build a local router. Futures complete
 * inside pop(), but coroutines waiting on them resume through the event loop, so those tests have
 * to run the loop before they look.
 */
#include "tests/support/run_task.h"
#include "tests/vexo/src/navi/test_screens.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_delegate.h"

#include <QTimer>

#include <gtest/gtest.h>

using tovik::test::ChatScreen;
using tovik::test::EventLog;
using tovik::test::HomeScreen;
using tovik::test::runTask;
using tovik::test::TestScreen;
using vexo::ScreenPtr;

namespace {
namespace TOVIK_UNITY_ID {

// The router without any widget: what it stacks, hosts, pops and answers.
class XRouterTest : public ::testing::Test {
protected:
    std::shared_ptr<TestScreen> screen(const char* name) {
        return std::make_shared<TestScreen>(QString::fromLatin1(name), &log);
    }

    // The cast is unchecked, so whatever a test stacks in this router must derive from TestScreen.
    std::vector<QString> stackNames() const {
        std::vector<QString> names;
        for (const auto& s : router->stack()) {
            names.push_back(static_cast<TestScreen&>(*s).name);
        }
        return names;
    }

    // Must stay declared before the home and the router. The home takes its address during
    // initialisation, and reverse destruction keeps the list alive for events recorded while the
    // router and its screens go down.
    EventLog log;
    // With `true`, accept() takes ChatScreens and refuses other screens, which therefore go onto
    // the stack.
    std::shared_ptr<HomeScreen> home = std::make_shared<HomeScreen>(&log, true);
    std::unique_ptr<vexo::XRouter> router = std::make_unique<vexo::XRouter>(home);
};

// The screen is taken by value so that the coroutine frame shares its ownership while suspended.
// The router is held by reference and has to outlive the task.
QCoro::Task<std::optional<int>> pushAndWait(vexo::XRouter& router,
                                            std::shared_ptr<TestScreen> screen) {
    co_return co_await router.push(std::move(screen));
}

TEST_F(XRouterTest, PushReturnsThePoppedScreensResult) {
    struct Case {
        const char* name;
        std::optional<int> popWith;
    };
    for (const auto& c : {Case{"with a result", 42}, Case{"without one", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        auto dialog = screen("dialog");
        // The callback runs once runTask turns the event loop, so the screen is already stacked
        // when it is popped. Capturing by reference works because runTask does not return before
        // that pop.
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(router->stack().length(), 1u);
            c.popWith ? dialog->pop(*c.popWith) : dialog->pop();
        });
        EXPECT_EQ(runTask(pushAndWait(*router, dialog)), c.popWith);
        EXPECT_TRUE(router->stack().isEmpty());
    }
}

TEST_F(XRouterTest, PoppingTwiceDeliversTheFirstResultOnceAndDetachesOnce) {
    auto dialog = screen("dialog");
    auto result = router->push(dialog);
    dialog->pop(1);
    dialog->pop(2);
    dialog->pop();
    // The first pop settles the future with 1 before pop() returns; the later pop(2) and the empty
    // pop() neither replace the value nor detach again.
    EXPECT_TRUE(result.isCompleted());
    EXPECT_EQ(result.result(), 1);
    EXPECT_EQ(log.count(QStringLiteral("detach dialog")), 1);
    // A caller that only now asks gets the same first result.
    EXPECT_EQ(dialog->future().result(), 1);
}

TEST_F(XRouterTest, ResultArrivesOnALaterTurnOfTheEventLoop) {
    auto dialog = screen("dialog");
    bool resumed = false;
    // The lambda captures nothing and gets its state as parameters, which the coroutine frame
    // keeps. Captures would live in the temporary lambda and dangle after this statement, while
    // the coroutine is still suspended.
    auto waiter = [](vexo::ScreenFuture<int> future, bool& resumed) -> QCoro::Task<void> {
        co_await future;
        resumed = true;
    }(router->push(dialog), resumed);
    dialog->pop(7);
    EXPECT_FALSE(resumed); // the popping code finishes first
    EXPECT_TRUE(tovik::test::waitUntil([&] { return resumed; }));
}

TEST_F(XRouterTest, PushingAScreenEqualToTheHomePopsEverythingAndReturnsNothingAtOnce) {
    auto a = screen("a");
    auto b = screen("b");
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    auto aResult = router->push(a);
    auto bResult = router->push(b);
    auto chatResult = router->push(chat); // b is on top: the home does not take it
    ASSERT_EQ(router->stack().length(), 3u);

    // HomeScreen compares by type, so this new object equals the current home, although it is a
    // different instance with different hosting.
    auto again = router->push(std::make_shared<HomeScreen>(&log));

    EXPECT_TRUE(again.isCompleted());
    EXPECT_TRUE(router->stack().isEmpty());
    // Screens popped on the way to another one carry no value, so their callers get a completed
    // future holding nullopt rather than waiting on.
    for (auto* result : {&aResult, &bResult, &chatResult}) {
        EXPECT_TRUE(result->isCompleted());
        EXPECT_EQ(result->result(), std::nullopt);
    }
    EXPECT_EQ(router->activeScreen(), home);
}

TEST_F(XRouterTest, PushingAnOpenChatBringsItForwardAndReturnsItsResult) {
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    auto other = std::make_shared<ChatScreen>(QStringLiteral("G-2"), &log);
    auto first = router->push(chat);   // the home hosts it in its pane
    auto second = router->push(other); // and this one too, shown now
    auto above = screen("settings");
    auto aboveResult = router->push(above);
    ASSERT_EQ(home->chats.size(), 2u);
    ASSERT_EQ(stackNames(), std::vector<QString>{QStringLiteral("settings")});

    // A different object with the same dialogId: equals() matches it to the chat already hosted by
    // the home.
    auto again = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    auto result = router->push(again);

    EXPECT_TRUE(router->stack().isEmpty()); // everything stacked above the home was popped
    EXPECT_TRUE(aboveResult.isCompleted());
    // Hosting goes through accept(), which leaves `shown` alone, so the single entry proves that
    // show() ran once, for the second push of G-1.
    EXPECT_EQ(home->shown, QStringList{QStringLiteral("chat G-1")});
    // show() rotates the found chat to the end: [G-1, G-2] becomes [G-2, G-1], and pages() reports
    // the last one.
    EXPECT_EQ(home->pages().front(), chat);
    EXPECT_EQ(log.count(QStringLiteral("push chat G-1")), 1); // the new object is not used
    chat->pop(5);
    EXPECT_EQ(result.result(), 5); // the caller receives the open chat's result
    EXPECT_EQ(first.result(), 5);
}

TEST_F(XRouterTest, PushingAScreenEqualToAStackedOnePopsTheScreensAboveIt) {
    // Shadows the fixture's home with one that refuses chats, so the chat itself goes onto the
    // stack.
    auto home = std::make_shared<HomeScreen>(&log, false);
    vexo::XRouter plain(home);
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-9"), &log);
    auto chatResult = plain.push(chat);
    auto a = plain.push(screen("a"));
    auto b = plain.push(screen("b"));

    auto again = plain.push(std::make_shared<ChatScreen>(QStringLiteral("G-9"), &log));

    ASSERT_EQ(plain.stack().length(), 1u);
    EXPECT_EQ(plain.stack().first(), chat);
    EXPECT_TRUE(a.isCompleted());
    EXPECT_TRUE(b.isCompleted());
    EXPECT_EQ(b.result(), std::nullopt);
    // The chat is still open, so the second caller waits as well. Both futures share one promise,
    // and a later pop will answer them together.
    EXPECT_FALSE(again.isCompleted());
    EXPECT_TRUE(again.promise().sameAs(chatResult.promise()));
}

TEST_F(XRouterTest, BackIsAnsweredByTheTopScreenThenByTheHome) {
    // `handled` is what popRoute() returns and `popped` tells whether the top screen closed. They
    // differ when a screen consumes back: handled is true, yet the screen stays open.
    struct Case {
        const char* name;
        bool stacked;
        bool consumes;
        bool canPop;
        bool handled;
        bool popped;
    };
    const Case cases[] = {
        {"empty stack: the home answers (no)", false, false, true, false, false},
        {"empty stack: the home answers (yes)", false, true, true, true, false},
        {"top consumes it", true, true, true, true, false},
        {"top consumes it even when it may not pop", true, true, false, true, false},
        {"top may not pop: not handled", true, false, false, false, false},
        {"top pops", true, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto home = std::make_shared<HomeScreen>(&log);
        // Home and top get the same answer, and `stacked` decides which of them is asked. A top
        // that does not consume back is popped if canPop() allows it; with consumes and canPop
        // both false the result is unhandled and still open.
        home->consumesBack = c.consumes;
        vexo::XRouter fresh(home);
        auto top = screen("top");
        top->consumesBack = c.consumes;
        top->allowPop = c.canPop;
        if (c.stacked) {
            fresh.push(top);
        }
        EXPECT_EQ(fresh.delegate().popRoute(), c.handled);
        EXPECT_EQ(top->popped(), c.popped);
        // Closes a top that back left open, so that no case ends with it still stacked. A pop by
        // the screen itself is not held up by canPop().
        top->pop();
    }
}

TEST_F(XRouterTest, PopAllPopsStackedScreensTopFirstThenHostedOnes) {
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    router->push(chat);
    router->push(screen("a"));
    router->push(screen("b"));
    log.clear();

    router->popAll();

    // Filtering keeps the order but drops the active and inactive events in between. The chat was
    // pushed first yet detaches last, because hosted screens go after the whole stack.
    const QStringList detaches = log.filter(QStringLiteral("detach"));
    EXPECT_EQ(detaches, (QStringList{QStringLiteral("detach b"), QStringLiteral("detach a"),
                                     QStringLiteral("detach chat G-1")}));
    EXPECT_TRUE(router->stack().isEmpty());
    EXPECT_FALSE(router->canPop());
    router->popAll(); // nothing left: nothing happens
    EXPECT_EQ(log.filter(QStringLiteral("detach")).size(), 3);
}

TEST_F(XRouterTest, CanPopFollowsTheTopScreenOrTheHomesPages) {
    EXPECT_FALSE(router->canPop());
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    router->push(chat);
    EXPECT_TRUE(router->canPop()); // the home shows a page
    auto locked = screen("locked");
    locked->allowPop = false;
    router->push(locked);
    // The top screen decides alone: its refusal counts even though the home still shows a page
    // beneath it.
    EXPECT_FALSE(router->canPop());
    EXPECT_EQ(router->currentConfiguration(), locked);
    locked->pop();
    // The chat is still hosted here, but the current configuration follows the stack and so falls
    // back to the home, not to its page.
    EXPECT_EQ(router->currentConfiguration(), home);
}

TEST_F(XRouterTest, ActiveScreenGetsInactiveBeforeTheNextActiveAndBackOnPop) {
    // Building the router already logged "active home"; clearing it lets the comparison below
    // start at the push.
    log.clear();
    auto a = screen("a");
    a->orientations = {vexo::DeviceOrientation::portraitUp};
    router->push(a);
    EXPECT_EQ(log, (QStringList{QStringLiteral("push a"), QStringLiteral("inactive home"),
                                QStringLiteral("active a")}));
    EXPECT_EQ(router->preferredOrientations(), a->orientations);
    log.clear();
    a->pop();
    // On a pop, detach comes before inactive, and the home becomes active after both.
    EXPECT_EQ(log, (QStringList{QStringLiteral("detach a"), QStringLiteral("inactive a"),
                                QStringLiteral("active home")}));
    // The preferred orientations follow the active screen: portraitUp while `a` is on top, all of
    // them once the home is active again.
    EXPECT_EQ(router->preferredOrientations(), vexo::allOrientations());
}

TEST_F(XRouterTest, HomeIsActiveFromConstructionAndOnlyOnce) {
    EXPECT_EQ(log.count(QStringLiteral("active home")), 1);
    // Reporting changed pages leaves the home as the active screen, so it must not be told a
    // second time.
    router->pagesChanged();
    EXPECT_EQ(log.count(QStringLiteral("active home")), 1);
}

// Tracks whether the router took the keyboard focus away.
class FocusCountingRouter : public vexo::XRouter {
public:
    using XRouter::XRouter;
    int focusDrops = 0;

protected:
    // Replaces the base behaviour instead of adding to it, so drops can be counted without a
    // focused widget.
    void dropKeyboardFocus() override { ++focusDrops; }
};

TEST_F(XRouterTest, BesideShellKeepsTheFocusOnlyWhenItAcceptsTheScreen) {
    auto wide = std::make_shared<HomeScreen>(&log, true);
    wide->beside = true;
    FocusCountingRouter focusing(wide);

    // The wide home takes the chat into its pane beside the list, so whatever has the focus there
    // may keep it.
    focusing.push(std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log));
    EXPECT_EQ(focusing.focusDrops, 0);

    // accept() refuses a plain TestScreen, which is then stacked over the home and takes the focus
    // away.
    focusing.push(screen("settings"));
    EXPECT_EQ(focusing.focusDrops, 1);
}

TEST_F(XRouterTest, SetNewRoutePathPushesOtherScreensAndPopsForTheHomesClass) {
    auto a = screen("a");
    bool completed = false;
    auto route = [](vexo::XRouter& router, ScreenPtr s, bool& done) -> QCoro::Task<void> {
        co_await router.delegate().setNewRoutePath(std::move(s));
        done = true;
    }(*router, a, completed);
    // The push happens before the coroutine first suspends, so the stack can be checked without
    // running the event loop.
    EXPECT_EQ(router->stack().length(), 1u);

    auto home = [](vexo::XRouter& router) -> QCoro::Task<void> {
        // A null log is allowed: record() skips it, and the lifecycle of this throwaway home stays
        // out of the test's log.
        co_await router.setNewRoutePath(std::make_shared<HomeScreen>(nullptr));
    }(*router);
    EXPECT_TRUE(router->stack().isEmpty()); // no second home: everything popped
    EXPECT_TRUE(tovik::test::waitUntil([&] { return completed; }));
}

TEST_F(XRouterTest, StackConfigurationShowsHiddenAndBesideScreens) {
    home->beside = true;
    auto chat1 = std::make_shared<ChatScreen>(QStringLiteral("G-1"), &log);
    auto chat2 = std::make_shared<ChatScreen>(QStringLiteral("G-2"), &log);
    router->push(chat1);
    router->push(chat2);
    auto top = screen("top");
    router->push(top);

    const auto configuration = router->stackConfiguration();
    EXPECT_EQ(configuration.home, home);
    // The home's hidden chat follows the home; its shown chat is a page of its own.
    EXPECT_EQ(configuration.stack, (std::vector<ScreenPtr>{chat1, chat2, top}));
    // Hidden are hosted chats that pages() does not report: hosted {chat1, chat2} less the page
    // {chat2} leaves {chat1}.
    EXPECT_EQ(configuration.hidden, std::vector<ScreenPtr>{chat1});
    EXPECT_EQ(configuration.beside, (std::vector<ScreenPtr>{chat1, chat2}));
    // An assertion that stops the test, because the next line calls `place`.
    ASSERT_TRUE(configuration.place);
    EXPECT_EQ(configuration.place(*top, QRect(0, 0, 10, 10)), std::nullopt);
    router->popAll();
}

TEST_F(XRouterTest, DelegateNotifiesOnEveryChange) {
    int notified = 0;
    auto stop = vexo::subscribe(router->delegate(), [&] { ++notified; });
    auto a = screen("a");
    router->push(a);
    // One push moves several lifecycle events (push, inactive home, active a) but gives a single
    // notification.
    EXPECT_EQ(notified, 1);
    a->pop();
    EXPECT_EQ(notified, 2);
    // The router belongs to the fixture and outlives `notified`, so the listener that refers to it
    // has to leave first.
    stop();
}

} // namespace TOVIK_UNITY_ID
} // namespace
