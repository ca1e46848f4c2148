// Links turned into routes, and the pages the router shows in each sign-in state.

#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/password_pages.h"
#include "app/pages/auth/register_page.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/home/home_page.h"
#include "app/shell/app_router.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/support/stand_in_screen.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/navi/x_router_delegate.h"

using namespace tovik;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// Two layers are checked here: the functions that turn a link into a route and a route into a
// screen, and an AppRouter driven by a real session against the simulator. The router tests change
// the sign-in state through the session, or push screens and routes, and then compare the visible
// pages by way of pageRoutes(). The stack and the visible pages are looked at separately, because
// a screen can be on the stack without being shown, and the sign-in and gate screens are shown
// while the stack is empty.
const QStringList kWebHosts{QStringLiteral("tovik.test"), QStringLiteral("www.tovik.test")};

TEST(AppLinks, NormaliseTheAppSchemeAndTheWebHosts) {
    const struct {
        const char* link;
        const char* route;
    } cases[] = {
        {"/m/G-42/1001", "/m/G-42/1001"},
        {"tvk://activate?code=X9", "/a/X9"},
        {"tvk://activate?code=", "/activate"},
        {"tvk://activate", "/activate"},
        {"tvk://m/G-42/1001", "/m/G-42/1001"},
        {"tvk:nohost", "tvk:nohost"},
        {"https://tovik.test/m/G-1/5?x=1#frag", "/m/G-1/5"},
        {"https://WWW.Tovik.test/m/G-1/5", "/m/G-1/5"},
        {"https://elsewhere.test/m/G-1/5", ""},
        {"http://tovik.test/m/G-1/5", ""},
        {"ftp://tovik.test/m/G-1/5", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normaliseAppLink(QUrl(QString::fromLatin1(c.link)), kWebHosts).toString(),
                  QString::fromLatin1(c.route))
            << c.link;
    }
}

TEST(AppLinks, RoutesBuildTheirScreens) {
    // The parser normalises links itself, so full links and plain routes can both be given to it.
    const auto parser = makeAppRouteParser(kWebHosts);
    auto parse = [&](const char* link) { return parser->parse(QUrl(QString::fromLatin1(link))); };

    EXPECT_NE(dynamic_cast<HomePage*>(parse("/").get()), nullptr);
    const auto chat = std::dynamic_pointer_cast<ChatPage>(parse("tvk://c/U-3-9"));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->dialogId(), QStringLiteral("U-3-9"));
    // The two screens are parsed separately and are different objects, so their likeness has to
    // come from equals() and not from the pointer.
    EXPECT_TRUE(chat->equals(*parse("/c/U-3-9"))) << "the open chat of a dialog comes forward";
    auto activation = std::dynamic_pointer_cast<ActivationPage>(parse("tvk://activate?code=AB12"));
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->code(), QStringLiteral("AB12"));
    // Both spellings must lead to the same message; the `utm` query of the web link must not end
    // up in the id.
    for (const char* link : {"tvk://m/G-42/1001", "https://www.tovik.test/m/G-42/1001?utm=1"}) {
        auto message = std::dynamic_pointer_cast<MessageLink>(parse(link));
        ASSERT_NE(message, nullptr) << link;
        EXPECT_EQ(message->chatId, QStringLiteral("G-42"));
        EXPECT_EQ(message->messageId, 1001);
    }
    // Each of these gives null for its own reason: an id that is not a number, an activation link
    // without a code, an id too large for 64 bits, a foreign host, an empty code and an unknown
    // path.
    for (const char* nothing : {"/m/G-42/abc", "tvk://activate", "/m/G-1/99999999999999999999999",
                                "https://elsewhere.test/", "/a/", "/unknown"}) {
        EXPECT_EQ(parse(nothing), nullptr) << nothing;
    }
}

class AppRouterTest : public test::SessionTest {
protected:
    void SetUp() override {
        test::SessionTest::SetUp();
        start();
        // The aliasing shared_ptr has no owner: it points at the fixture's session without keeping
        // it alive, and letting go of it deletes nothing. The session must therefore outlive the
        // router.
        router = std::make_unique<AppRouter>(
            locale, makeAppRouteParser(kWebHosts),
            std::shared_ptr<AppSession>(std::shared_ptr<AppSession>(), &session()));
    }
    void TearDown() override {
        // The router goes first because it holds a non-owning pointer to the session that the base
        // fixture tears down.
        router.reset();
        test::SessionTest::TearDown();
    }

    // The routes of the visible pages, bottom first.
    QStringList pageRoutes() const {
        QStringList routes;
        for (const auto& page : router->pages()) {
            if (dynamic_cast<const HomePage*>(page.get())) {
                routes << QStringLiteral("/");
            } else if (const auto* standIn = dynamic_cast<const test::StandInScreen*>(page.get())) {
                routes << standIn->route();
            } else if (dynamic_cast<const ActivationPage*>(page.get())) {
                routes << QStringLiteral("/a");
            } else if (dynamic_cast<const ForcedPasswordPage*>(page.get())) {
                routes << QStringLiteral("/password");
            } else if (dynamic_cast<const AuthPage*>(page.get())) {
                routes << QStringLiteral("/auth");
            } else if (dynamic_cast<const RegisterPage*>(page.get())) {
                routes << QStringLiteral("/register");
            } else {
                // An unlisted page type still takes a place in the list, so an unexpected page
                // fails the comparison instead of going unnoticed.
                routes << QStringLiteral("?");
            }
        }
        return routes;
    }

    vexo::ValueEmitter<UiLocale> locale{UiLocale{QStringLiteral("en")}};
    std::unique_ptr<AppRouter> router;
};

TEST_F(AppRouterTest, SignedOutShowsSignInAndTheRegistrationScreens) {
    EXPECT_EQ(pageRoutes(), QStringList{QStringLiteral("/auth")});
    // Holding the pointer lets the test check later that the very same screen object is still at
    // the bottom, not a new one of the same type.
    const auto signIn = router->pages().front();
    router->push(std::make_shared<RegisterPage>(AuthContext{session(), {}, {}}));
    router->push(std::make_shared<ForcedPasswordPage>(
        AuthContext{session(), {}, {}})); // on the stack, but not shown
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(pageRoutes(), (QStringList{QStringLiteral("/auth"), QStringLiteral("/register")}));
    EXPECT_EQ(router->pages().front(), signIn) << "the sign-in screen keeps its state";
}

TEST_F(AppRouterTest, SigningInClosesRegistrationAndSigningOutPopsEverything) {
    // The test keeps its own reference so that popped() can still be read after the router has let
    // go of the page.
    auto registration = std::make_shared<RegisterPage>(AuthContext{session(), {}, {}});
    router->push(registration);
    signIn("alice", "alice123");
    EXPECT_TRUE(registration->popped());
    EXPECT_EQ(pageRoutes(), QStringList{QStringLiteral("/")});

    auto other = std::make_shared<ForcedPasswordPage>(AuthContext{session(), {}, {}});
    router->push(other);
    // The same type of page that stays hidden while signed out counts as visible here, above the
    // home page.
    EXPECT_EQ(router->pages().size(), 2U);
    runTask(session().logout());
    EXPECT_TRUE(other->popped());
    EXPECT_TRUE(router->stack().isEmpty());
    EXPECT_EQ(pageRoutes(), QStringList{QStringLiteral("/auth")});
}

TEST_F(AppRouterTest, AnActivationLinkWhileAwaitingActivationFillsInTheCode) {
    // Registering signs the account in but leaves it inactive, so the router puts the activation
    // screen above the sign-in screen without any push.
    runTask(auth().submitRegister(QStringLiteral("zoe"), QStringLiteral("zoe12345"),
                                  QStringLiteral("Zoe")));
    ASSERT_TRUE(auth().signedIn());
    ASSERT_FALSE(auth().activated());
    EXPECT_EQ(pageRoutes(), (QStringList{QStringLiteral("/auth"), QStringLiteral("/a")}));

    // The link becomes `/a/123456` and then an ActivationPage, but as that screen is already
    // showing, only its code is passed on to the auth state.
    runTask(router->setNewRoutePath(
        router->routeParser()->parse(QUrl(QStringLiteral("tvk://activate?code=123456")))));
    EXPECT_EQ(auth().pendingActivationCode(), QStringLiteral("123456"));
    EXPECT_TRUE(router->stack().isEmpty()) << "no second activation screen";
}

// A question asked over a gate screen must not be left over the home screen once the gate opens.
TEST_F(AppRouterTest, QuestionsAskedAtAGateCloseWhenItOpens) {
    const struct {
        const char* username;
        const char* password;
        // The step that lifts the gate for this account: activation for erin, replacing the
        // temporary password for frank.
        std::function<void()> openGate;
    } cases[] = {
        {"erin", "erin1234", [&] { runTask(auth().activate(QStringLiteral("12345"))); }},
        {"frank", "frank123",
         [&] { runTask(auth().changeTemporaryPassword(QStringLiteral("frank456"))); }},
    };
    for (const auto& c : cases) {
        signIn(c.username, c.password);
        // Without a closed gate at this point the rest of the case would prove nothing.
        ASSERT_NE(pageRoutes(), QStringList{QStringLiteral("/")}) << c.username;
        auto question = std::make_shared<TovikDialog>(QStringLiteral("Cancel"),
                                                      QStringLiteral("Log out"), QString());
        router->push(question);
        c.openGate();
        ASSERT_TRUE(auth().activated() && !auth().passwordChangePending()) << c.username;
        EXPECT_TRUE(question->popped()) << c.username;
        EXPECT_EQ(pageRoutes(), QStringList{QStringLiteral("/")}) << c.username;
        // The next case signs in as another user and has to start from the signed-out state.
        runTask(session().logout());
    }
}

TEST_F(AppRouterTest, AMessageLinkGoesToItsHandlerAndOpensNothing) {
    std::vector<std::pair<QString, std::int64_t>> opened;
    router->setMessageLinkHandler(
        [&](const MessageLink& link) { opened.emplace_back(link.chatId, link.messageId); });
    signIn("alice", "alice123");
    // A MessageLink is pushed like a screen but only reaches the handler. The call happens within
    // push(), since the result is checked without running the event loop.
    router->push(std::make_shared<MessageLink>(QStringLiteral("G-42"), 1001));
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front().first, QStringLiteral("G-42"));
    EXPECT_EQ(opened.front().second, 1001);
    EXPECT_TRUE(router->stack().isEmpty());
}

TEST_F(AppRouterTest, TheHomeLinkPopsEverythingAndALanguageSwitchRebuildsThePages) {
    signIn("alice", "alice123");
    auto page = std::make_shared<ForcedPasswordPage>(AuthContext{session(), {}, {}});
    router->push(page);
    runTask(router->setNewRoutePath(std::make_shared<HomePage>()));
    EXPECT_TRUE(page->popped());

    // The view brings every screen up to date when the language changes.
    bool screensRebuilt = false;
    // The rebuild request is read inside the callback, and the check right after setValue()
    // requires the delegate to notify within that call.
    auto stop = vexo::subscribe(router->delegate(),
                                [&] { screensRebuilt = router->delegate().takeScreensRebuild(); });
    locale.setValue(UiLocale{QStringLiteral("zh")});
    EXPECT_TRUE(screensRebuilt);
    // The callback writes to a local variable, while the router lives on until TearDown, so the
    // subscription must end before the test body does.
    stop();
}

// A stacked pane with unsaved input whose answer the test gives.
class UnsavedPane final : public test::StandInScreen, public vexo::PaneStacked {
public:
    UnsavedPane() : StandInScreen(QStringLiteral("/editor")) {}
    QCoro::Task<bool> mayLeave() override {
        // Counting the calls lets the test tell a question asked once from one that was repeated
        // or left out.
        ++asked;
        co_return answer;
    }
    // Leaving is refused until the test sets this to true.
    bool answer = false;
    int asked = 0;
};

TEST_F(AppRouterTest, GoingHomeAsksStackedPanesAndARefusalKeepsEverything) {
    signIn("alice", "alice123");
    // The plain screen lies under the editor, so a refusal from the top pane must also save a
    // screen that has no objection of its own.
    auto below = std::make_shared<test::StandInScreen>(QStringLiteral("/b"));
    auto editor = std::make_shared<UnsavedPane>();
    router->push(below);
    router->push(editor);
    const QStringList before = pageRoutes();
    runTask(router->setNewRoutePath(std::make_shared<HomePage>()));
    // Runs whatever is still queued, so that a late pop would show up in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->asked, 1);
    EXPECT_EQ(pageRoutes(), before) << "refused: nothing popped";
    EXPECT_FALSE(below->popped());

    // The second attempt must ask again: the earlier refusal is not remembered, and the count goes
    // from 1 to 2.
    editor->answer = true;
    runTask(router->setNewRoutePath(std::make_shared<HomePage>()));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->asked, 2);
    EXPECT_TRUE(editor->popped());
    EXPECT_TRUE(below->popped());
    EXPECT_EQ(pageRoutes(), QStringList{QStringLiteral("/")});
}

} // namespace TOVIK_UNITY_ID
} // namespace
