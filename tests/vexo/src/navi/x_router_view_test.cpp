/*
 * Joins the router to its view, route parser, URL provider and application widget, and checks the
 * way from a URL to a screen as well as clicks and keys on real widgets. A URL is normalised and
 * matched to a pattern that builds a home or chat screen, and the router then pushes that screen
 * or finds an equal one already open. Log lines are captured in a list, so a test can tell a
 * silent outcome from a reported one. Widget tests advance transitions by stepping frames by hand.
 */
#include "tests/support/fake_time.h"
#include "tests/vexo/src/navi/test_screens.h"
#include "vexo/src/core/log.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_route_parser.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using tovik::test::ChatScreen;
using tovik::test::EventLog;
using tovik::test::FakeTime;
using tovik::test::HomeScreen;
using vexo::ScreenPtr;

namespace {
namespace TOVIK_UNITY_ID {

// The application's own scheme folded into plain paths: tvk://c/G-1 reads as /c/G-1.
QUrl normalise(const QUrl& url) {
    if (url.scheme() == QLatin1String("tvk") && !url.host().isEmpty()) {
        return QUrl(QLatin1Char('/') + url.host() + url.path());
    }
    return url;
}

class RouteWiringTest : public ::testing::Test {
protected:
    RouteWiringTest() {
        // The sink captures `this` and writes to `lines`, so the destructor has to take it out
        // before the members go.
        vexo::Log::configure(std::make_shared<vexo::ConsoleSink>(
            vexo::LogLevel::trace, false, 8, [this](const QString& line) { lines.append(line); }));
        auto routes = vexo::UriParser<ScreenPtr>({
            vexo::UriMap<ScreenPtr>(QStringLiteral("/"),
                                    [this](const vexo::UriMatch&) -> ScreenPtr {
                                        return std::make_shared<HomeScreen>(&log);
                                    }),
            vexo::UriMap<ScreenPtr>(QStringLiteral("/c/{id}"),
                                    [this](const vexo::UriMatch& m) -> ScreenPtr {
                                        // The id is the path segment matched by {id}: "/c/G-42"
                                        // gives "G-42".
                                        return std::make_shared<ChatScreen>(m["id"], &log);
                                    }),
        });
        router = std::make_unique<vexo::XRouter>(
            home, vexo::XRouterOptions{
                      false, std::make_shared<vexo::XRouteParser>(std::move(routes), normalise)});
    }
    // The order matters: popping completes the open futures, the event loop then resumes what
    // waits for them, and the log is reset last so that lines written meanwhile still reach a live
    // sink.
    ~RouteWiringTest() override {
        router->popAll();
        QCoreApplication::processEvents();
        vexo::Log::reset();
    }

    FakeTime time;
    QStringList lines;
    EventLog log;
    std::shared_ptr<HomeScreen> home = std::make_shared<HomeScreen>(&log);
    std::unique_ptr<vexo::XRouter> router;
};

TEST_F(RouteWiringTest, InitialRouteOfTheHomeChangesNothing) {
    vexo::XRouterView view(*router);
    EXPECT_TRUE(router->stack().isEmpty());
    // An empty log shows that the initial route was resolved, not rejected with a message.
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(RouteWiringTest, DeepLinkPushesItsScreen) {
    vexo::XRouterView view(*router);
    // The URL is handled within this call; the stack and the entry widget are checked below
    // without running the event loop.
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("tvk://c/G-42")));
    ASSERT_EQ(router->stack().length(), 1u);
    auto* chat = dynamic_cast<ChatScreen*>(router->stack().first().get());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->dialogId, QStringLiteral("G-42"));
    EXPECT_NE(view.stack().entryWidget(*chat), nullptr);

    // The same link again brings the open chat forward instead of a second copy.
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("tvk://c/G-42")));
    EXPECT_EQ(router->stack().length(), 1u);

    // A link to the home pops everything.
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("/")));
    EXPECT_TRUE(router->stack().isEmpty());
}

TEST_F(RouteWiringTest, UnknownDeepLinkIsLoggedAndChangesNothing) {
    vexo::XRouterView view(*router);
    auto a = std::make_shared<tovik::test::TestScreen>(QStringLiteral("a"), &log);
    router->push(a);
    // Normalises to "/x/y", which neither pattern matches.
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("tvk://x/y?code=s3cret")));
    EXPECT_EQ(router->stack().length(), 1u);
    EXPECT_EQ(router->stack().first(), a);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("uncaught async")));
    // The message names the route in its own tvk form, not the normalised path, and leaves out the
    // query.
    EXPECT_TRUE(lines.front().contains(QStringLiteral("no screen for route tvk://x/y")));
    EXPECT_FALSE(lines.front().contains(QStringLiteral("s3cret")));
}

TEST_F(RouteWiringTest, OverlayStaysAboveScreensAndPassesClicksElsewhere) {
    QWidget window;
    window.resize(400, 300);
    vexo::XApp app({router.get(), QStringLiteral("Tovik"), {QLocale(QLocale::Chinese)}}, &window);
    app.setGeometry(window.rect());
    // Created before the page is pushed, so the test shows that a later screen still goes beneath
    // the overlay.
    auto* toast = new QLabel(QStringLiteral("toast"), &app.overlay());
    toast->setGeometry(10, 10, 100, 20);
    toast->show();
    window.show();

    auto page = std::make_shared<tovik::test::TestScreen>(QStringLiteral("page"), &log);
    page->withFields = true;
    router->push(page);
    // Lets the push transition, 300 ms by default, run before positions are tested.
    for (int i = 0; i < 40; ++i) {
        time.frame();
    }
    // The point lies inside the toast, which covers x 10 to 109 and y 10 to 29.
    EXPECT_EQ(window.childAt(20, 15), toast);
    // This point is clear of the toast. If the overlay took the mouse here, childAt would return
    // the overlay and not a widget inside the page's entry.
    EXPECT_TRUE(
        app.routerView().stack().entryWidget(*page)->isAncestorOf(window.childAt(200, 200)));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Tovik"));
    EXPECT_EQ(app.locale().language(), QLocale::Chinese);
}

TEST_F(RouteWiringTest, ArrowKeysMoveTheFocusAndEnterActivatesIt) {
    QWidget window;
    window.resize(400, 300);
    vexo::XApp app({router.get(), QStringLiteral("Tovik"), {}}, &window);
    app.setGeometry(window.rect());
    window.show();
    // QApplication::focusWidget() reports a widget of the active window, so the window has to be
    // active before focus is checked.
    QApplication::setActiveWindow(&window);
    auto page = std::make_shared<tovik::test::TestScreen>(QStringLiteral("page"), &log);
    page->withFields = true;
    router->push(page);
    for (int i = 0; i < 40; ++i) {
        time.frame();
    }
    // The buttons join the finished page outside its layout, so the geometry set below stays. Both
    // sit at y 250, which makes them plain left and right neighbours.
    auto* left =
        new QPushButton(QStringLiteral("left"), app.routerView().stack().presenterOf(*page));
    auto* right = new QPushButton(QStringLiteral("right"), left->parentWidget());
    left->setGeometry(10, 250, 80, 30);
    right->setGeometry(200, 250, 80, 30);
    // Children added to a parent that is already visible stay hidden until shown, and a hidden
    // widget cannot take the focus.
    left->show();
    right->show();

    left->setFocus();
    QTest::keyClick(left, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), right);
    QTest::keyClick(right, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), left);

    page->secondField->setFocus();
    QTest::keyClick(page->secondField, Qt::Key_Down); // text fields keep their arrows
    EXPECT_EQ(QApplication::focusWidget(), page->secondField);

    int clicks = 0;
    QObject::connect(right, &QPushButton::clicked, [&] { ++clicks; });
    right->setFocus();
    QTest::keyClick(right, Qt::Key_Return);
    QTest::keyClick(right, Qt::Key_Enter, Qt::KeypadModifier);
    // One click from the main Return key and one from Enter on the keypad, which Qt reports as
    // separate keys.
    EXPECT_EQ(clicks, 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
