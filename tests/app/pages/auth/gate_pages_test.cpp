// The activation and password screens driven by keys and clicks against the simulator, shown
// by the application's router in a window as the sign-in state demands.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/app_localizations.h"
#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/password_pages.h"
#include "app/pages/auth/register_page.h"
#include "app/pages/home/home_page.h"
#include "app/shell/app_router.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/otp_input.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/pages/auth/auth_screen_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_router_view.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Request numbers by which the simulator counts and scripts: activation, and the password update
// that both the forced change and the password page send.
constexpr std::uint16_t kActivate = 23;
constexpr std::uint16_t kUpdatePassword = 26;

const QString kRuleText =
    QStringLiteral("Password must be at least 6 characters and include a letter and a number");

// Two ways to show a screen meet here. openRouter() shows whatever the sign-in state demands,
// while show() from the base class puts up a single screen without a router. Tests of the gates
// use the first and most tests of the password page the second.
class GatePagesTest : public test::AuthScreenTest {
protected:
    void SetUp() override {
        test::SessionTest::SetUp();
        start();
    }
    void TearDown() override {
        // The router refers to the session without owning it, so the window and router must be
        // gone before the base class takes the session down.
        closeWindow();
        test::AuthScreenTest::TearDown();
    }

    // The application's router shown in a window of `size`.
    void openRouter(QSize size = {420, 820}) {
        // The session pointer is built from an empty owner, so it counts no references and deletes
        // nothing. The fixture keeps the session, which must therefore outlive the router.
        router = std::make_unique<AppRouter>(
            locale, makeAppRouteParser({QStringLiteral("tovik.test")}),
            std::shared_ptr<AppSession>(std::shared_ptr<AppSession>(), &session()));
        window = std::make_unique<QWidget>();
        window->resize(size);
        view = new vexo::XRouterView(*router, window.get());
        view->setGeometry(window->rect());
        test::showActive(*window);
        QApplication::processEvents();
    }
    void closeWindow() {
        // The window goes first because the view inside it refers to the router.
        window.reset();
        router.reset();
    }

    // The visible page of type T, or null.
    template <typename T> T* shown() const {
        // Walks the router's pages from the bottom and returns the first match. The pointer is
        // borrowed, so fetch it again after navigation and don't keep it.
        for (const auto& page : router->pages()) {
            if (auto* typed = dynamic_cast<T*>(page.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    // A gate means exactly two pages: the sign-in page at the bottom and the demanded screen on
    // it. A dialog or home page on top would make this false.
    template <typename T> bool onlyGate() const {
        const auto pages = router->pages();
        return pages.size() == 2 && dynamic_cast<AuthPage*>(pages[0].get()) &&
               dynamic_cast<T*>(pages[1].get());
    }

    // The activation form once its screen shows and has drawn its first frame.
    ActivationForm& activationForm() {
        // Visibility alone is not enough for callers that type or send codes: the form also has to
        // have drawn its first frame, which is what releases a code that came with the page.
        EXPECT_TRUE(waitUntil([&] {
            auto* page = shown<ActivationPage>();
            return page && page->form() && page->form()->isVisible() &&
                   page->form()->firstFrameDrawn();
        }));
        return *shown<ActivationPage>()->form();
    }
    ForcedPasswordForm& forcedForm() {
        EXPECT_TRUE(waitUntil([&] {
            auto* page = shown<ForcedPasswordPage>();
            return page && page->form() && page->form()->isVisible();
        }));
        return *shown<ForcedPasswordPage>()->form();
    }
    // Home stands alone: the sign-in page and any gate must have left the list, not merely be
    // covered.
    bool atHome() const {
        const auto pages = router->pages();
        return pages.size() == 1 && dynamic_cast<HomePage*>(pages[0].get());
    }

    // Unlike typeInto, this adds to the digits already there. Tests rely on that to complete or
    // correct a code.
    static void typeCode(ActivationForm& form, const QString& keys) {
        QTest::keyClicks(&form.codeInput().input(), keys);
    }
    static void backspace(ActivationForm& form, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&form.codeInput().input(), Qt::Key_Backspace);
        }
    }

    // The question on top of the router, once it shows.
    TovikDialog* waitForDialog() {
        TovikDialog* dialog = nullptr;
        // The wait's result is not checked here, so callers have to test the returned pointer for
        // null.
        waitUntil([&] {
            dialog = shown<TovikDialog>();
            return dialog && dialog->frame() && dialog->frame()->isVisible();
        });
        return dialog;
    }

    static void fillPasswordForm(PasswordForm& form, const QString& current, const QString& fresh,
                                 const QString& confirmation) {
        typeInto(form.currentPassword(), current);
        typeInto(form.newPassword(), fresh);
        typeInto(form.confirmation(), confirmation);
    }

    // Screens made by the router don't get the fixture's context(), so their toasts never reach
    // `toasts`. They are read back from the log instead, in the order logged.
    QStringList toastsLogged() const {
        QStringList texts;
        for (const auto& line : logs.withMessage(QStringLiteral("toast"))) {
            texts << line.field(QStringLiteral("text"));
        }
        return texts;
    }

    // The language the router is given. useLanguage() switches the shared current language and
    // leaves this one alone.
    vexo::ValueEmitter<UiLocale> locale{UiLocale{QStringLiteral("en")}};
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<QWidget> window;
    // Parented to `window`, which deletes it, so it is valid only between openRouter() and
    // closeWindow().
    vexo::XRouterView* view = nullptr;
};

// ---- activation ----

TEST_F(GatePagesTest, RegistrationThenActivationWithTheIssuedCodeReachesHome) {
    // The whole way of a new user through the router: sign-in page, registration, activation,
    // home. Nothing navigates by hand after the registration link; the changing session state
    // moves the screens.
    openRouter();
    ASSERT_TRUE(waitUntil([&] { return shown<AuthPage>() && shown<AuthPage>()->form(); }));
    test::click(shown<AuthPage>()->form()->registerLink());
    ASSERT_TRUE(waitUntil([&] {
        auto* page = shown<RegisterPage>();
        return page && page->form() && page->form()->isVisible();
    }));
    RegisterForm& registration = *shown<RegisterPage>()->form();
    typeInto(registration.username(), QStringLiteral("newbie1"));
    typeInto(registration.password(), QStringLiteral("abc123"));
    typeInto(registration.confirmation(), QStringLiteral("abc123"));
    typeInto(registration.nickname(), QStringLiteral("Newbie"));
    test::click(registration.registerButton());

    ActivationForm& form = activationForm();
    EXPECT_TRUE(onlyGate<ActivationPage>()) << "registration gave way to activation";
    EXPECT_EQ(QApplication::focusWidget(), &form.codeInput().input()) << "the code takes focus";
    // Seven keys of which four are digits, so 1234 stays and the next box to fill is number 4,
    // counted from zero.
    typeCode(form, QStringLiteral("1a2 3-4"));
    EXPECT_EQ(form.codeInput().text(), QStringLiteral("1234")) << "only digits go in";
    EXPECT_EQ(form.codeInput().markedBox(), 4);
    // Four digits are not a full code, so nothing may have been sent yet.
    EXPECT_EQ(sim->requestCount(kActivate), 0);
    typeCode(form, QStringLiteral("5")); // the fifth digit submits, no button needed
    EXPECT_TRUE(auth().busy());
    ASSERT_TRUE(waitUntil([&] { return auth().activated(); }));
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    // Exactly one request shows that completing the code did not submit it twice.
    EXPECT_EQ(sim->requestCount(kActivate), 1);
    EXPECT_EQ(auth().user()->username(), QStringLiteral("newbie1"));
}

TEST_F(GatePagesTest, AWrongCodeShowsTheErrorInBothLanguagesAndACorrectedDigitSubmitsAgain) {
    openRouter();
    signIn("erin", "erin1234"); // seeded as not activated
    ActivationForm& form = activationForm();
    EXPECT_FALSE(form.errorLine().isVisibleTo(&form));

    // The fifth digit submits by itself. The code the simulator accepts in these tests is 12345,
    // so 12344 is refused.
    typeCode(form, QStringLiteral("12344"));
    waitIdle();
    EXPECT_TRUE(form.errorLine().isVisibleTo(&form));
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("Invalid activation code"));
    EXPECT_EQ(form.codeInput().text(), QStringLiteral("12344")) << "the digits stay";
    EXPECT_TRUE(onlyGate<ActivationPage>());

    useLanguage(true);
    // Removing one digit and typing another completes the code again, now as 12343, and that alone
    // sends the second request. The refusal is then worded in the language chosen just before.
    backspace(form);
    typeCode(form, QStringLiteral("3"));
    waitIdle();
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("激活码无效"));
    EXPECT_EQ(sim->requestCount(kActivate), 2);

    backspace(form);
    // The third code is 12345, so the count ends at 3: one request for each completed code and
    // none for the deletions.
    typeCode(form, QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    EXPECT_EQ(sim->requestCount(kActivate), 3);
}

TEST_F(GatePagesTest, DoneSendsAPartialCodeAndNothingWhenEmpty) {
    openRouter();
    signIn("erin", "erin1234");
    ActivationForm& form = activationForm();
    // Return on an empty input must be ignored, and the events are processed so that a request
    // started late would still be noticed.
    QTest::keyClick(&form.codeInput().input(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(auth().busy());
    EXPECT_EQ(sim->requestCount(kActivate), 0) << "an empty code is not sent";

    typeCode(form, QStringLiteral("123"));
    // Three digits never submit by themselves, but Return sends them as they are and leaves the
    // refusal to the service.
    QTest::keyClick(&form.codeInput().input(), Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(sim->requestCount(kActivate), 1);
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("Invalid activation code"));

    // The boxes still hold 123 after the refusal, so the button sends the same partial code and
    // the count rises to 2.
    test::click(form.activateButton()); // the button sends whatever is there too
    waitIdle();
    EXPECT_EQ(sim->requestCount(kActivate), 2);
}

TEST_F(GatePagesTest, PastingKeepsTheFirstFiveDigits) {
    openRouter();
    signIn("erin", "erin1234");
    ActivationForm& form = activationForm();
    // The separators drop out and leave 12345678, of which the first five digits fit. The full
    // code then submits itself, which is why no key press follows the paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("12-34 5678"));
    QTest::keyClick(&form.codeInput().input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.codeInput().text(), QStringLiteral("12345"));
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));
}

TEST_F(GatePagesTest, AnActivationLinkFillsTheBoxesAndSubmitsOnce) {
    openRouter();
    signIn("erin", "erin1234");
    ActivationForm& form = activationForm();
    // A digit is already in the boxes, so the check below shows that the link's code replaces what
    // was typed. If it were appended, the result would start with 9.
    typeCode(form, QStringLiteral("9"));
    // The way the host delivers a link it was started with or handed.
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("tvk://activate?code=12345")));
    ASSERT_TRUE(waitUntil([&] { return form.codeInput().text() == QStringLiteral("12345"); }));
    // The session holds the link's code only until a screen takes it. A code left behind could be
    // submitted again.
    EXPECT_FALSE(auth().pendingActivationCode().has_value()) << "taken by the screen";
    EXPECT_TRUE(router->stack().isEmpty()) << "no second activation screen";
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    // Filling the boxes from the link submits once, although both the arrival of the code and the
    // fifth digit could trigger it.
    EXPECT_EQ(sim->requestCount(kActivate), 1);
}

TEST_F(GatePagesTest, AnActivationLinkOpenedWhileSignedOutIsUsedAfterSigningIn) {
    openRouter();
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("tvk://activate?code=12345")));
    // The link is accepted while signed out and waits on the router's stack, but the visible pages
    // don't change until the account allows it.
    ASSERT_TRUE(waitUntil([&] { return !router->stack().isEmpty(); }));
    EXPECT_EQ(router->pages().size(), 1U) << "the sign-in screen still shows";
    signIn("erin", "erin1234");
    // Nothing is typed after signing in: the waiting code alone carries the account through
    // activation.
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    EXPECT_EQ(sim->requestCount(kActivate), 1);
    EXPECT_TRUE(router->stack().isEmpty());
}

TEST_F(GatePagesTest, ACodeThatCameWithThePageIsSubmittedOnceAfterItsFirstFrame) {
    signIn("erin", "erin1234");
    // Installed before the page is built, so that the page's first frame is under the test's
    // control and the moment before it can be observed.
    test::FakeTime time; // frames come only when the test makes them
    auto page = std::make_shared<ActivationPage>(context(), QStringLiteral("12345"));
    show(*page);
    ASSERT_NE(page->form(), nullptr);
    EXPECT_FALSE(auth().busy()) << "nothing is sent before the first frame";
    time.frame();
    // A single frame is enough to send the code, and the session is busy before any answer is
    // waited for.
    EXPECT_TRUE(auth().busy());
    ASSERT_TRUE(waitUntil([&] { return auth().activated(); }));
    // More frames and paints submit nothing more; a second submission would still be in flight.
    for (int i = 0; i < 5; ++i) {
        // Both a repaint and a frame are forced each time, since either could wrongly count as a
        // first frame again.
        page->form()->repaint();
        time.frame();
    }
    waitIdle();
    EXPECT_EQ(sim->requestCount(kActivate), 1);
}

TEST_F(GatePagesTest, LogoutAsksFirstAndDoesNothingWhileActivating) {
    openRouter();
    signIn("erin", "erin1234");
    ActivationForm& form = activationForm();

    test::click(form.logoutLink());
    TovikDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Log out of Velmo?"));
    EXPECT_EQ(dialog->options().body,
              QStringLiteral("You'll need to log in again to access your messages."));
    EXPECT_TRUE(dialog->options().danger);
    // The first click lands on the dialog's surface and must leave it open. The second hits the
    // frame beside the surface, which dismisses the question as a "no", so the user stays signed
    // in.
    test::click(dialog->frame()->surface(), QPointF(10, 10)); // inside: nothing
    test::click(*dialog->frame(), QPointF(3, 3));             // outside: dismissed
    ASSERT_TRUE(waitUntil([&] { return shown<TovikDialog>() == nullptr; }));
    EXPECT_TRUE(auth().signedIn());

    // The long delay keeps the activation in flight while the link is clicked. With a quick answer
    // the click could come after the request and prove nothing.
    sim->faults().script(kActivate, {.delay = 800ms});
    // The code is wrong on purpose: the screen has to stay so that logging out can be tried again
    // afterwards.
    typeCode(form, QStringLiteral("12344"));
    ASSERT_TRUE(auth().busy());
    EXPECT_TRUE(form.activateButton().isBusy());
    test::click(form.logoutLink());
    QApplication::processEvents();
    EXPECT_EQ(shown<TovikDialog>(), nullptr) << "no question while activating";
    waitIdle();

    test::click(form.logoutLink());
    dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // Only the confirm button logs out, and the router then drops the gate and shows the sign-in
    // page alone.
    test::click(*dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !auth().signedIn(); }));
    ASSERT_TRUE(waitUntil([&] { return router->pages().size() == 1 && shown<AuthPage>(); }));
}

// ---- forced password change ----

TEST_F(GatePagesTest, AForcedChangeBlocksEverythingUntilANewPasswordIsSet) {
    openRouter();
    signIn("frank", "frank123"); // the service demands a new password
    ForcedPasswordForm& form = forcedForm();
    EXPECT_TRUE(onlyGate<ForcedPasswordPage>());
    // Nothing else opens meanwhile: home, links, other screens.
    runTask(router->setNewRoutePath(std::make_shared<HomePage>()));
    // A link to another place, unlike the activation links above. It must not get past the gate
    // either.
    router->routeInformationProvider()->pushUrl(QUrl(QStringLiteral("tvk://m/G-1/5")));
    auto question = std::make_shared<TovikDialog>(QStringLiteral("No"), QStringLiteral("Yes"),
                                                  QStringLiteral("Anything?"));
    router->push(question);
    QApplication::processEvents();
    // All three attempts, home, the link and the pushed dialog, leave the visible pages as they
    // were.
    EXPECT_TRUE(onlyGate<ForcedPasswordPage>());
    question->pop();

    EXPECT_FALSE(form.continueButton().isInertEnabled());
    typeInto(form.newPassword(), QStringLiteral("abcdef"));
    EXPECT_EQ(form.newPassword().errorText(), kRuleText);
    EXPECT_FALSE(form.continueButton().isInertEnabled());
    // Typed at the end without clearing, so abcdef becomes abcdef9 and the rule's error disappears
    // as soon as the digit is in.
    QTest::keyClicks(&form.newPassword().input(), QStringLiteral("9"));
    EXPECT_EQ(form.newPassword().errorText(), std::nullopt);
    EXPECT_FALSE(form.continueButton().isInertEnabled()) << "no confirmation yet";
    typeInto(form.confirmation(), QStringLiteral("abcdef8"));
    EXPECT_EQ(form.confirmation().errorText(), QStringLiteral("Passwords don't match"));
    // Return must obey the same condition as the disabled button, or it would be a way round it
    // with abcdef9 against abcdef8.
    QTest::keyClick(&form.confirmation().input(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(form.saving()) << "done with unacceptable input does nothing";
    typeInto(form.confirmation(), QStringLiteral("abcdef9"));
    EXPECT_EQ(form.confirmation().errorText(), std::nullopt);
    ASSERT_TRUE(form.continueButton().isInertEnabled());

    // No script is set, so the simulator handles the change itself and the new password can be
    // proved by signing in again below.
    test::click(form.continueButton());
    ASSERT_TRUE(waitUntil([&] { return !auth().passwordChangePending(); }));
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));

    // Signing in afresh with abcdef9 shows that the service stored the password and dropped its
    // demand, not just that the client stopped asking.
    runTask(session().logout());
    signIn("frank", "abcdef9");
    EXPECT_FALSE(auth().passwordChangePending()) << "the new password is the password now";
}

TEST_F(GatePagesTest, AForcedChangeShowsRejectionsAndLogsOutWithoutAsking) {
    openRouter();
    signIn("frank", "frank123");
    ForcedPasswordForm& form = forcedForm();
    // This password passes the local rule, so the error below can come only from the service's
    // answer.
    typeInto(form.newPassword(), QStringLiteral("abc123"));
    typeInto(form.confirmation(), QStringLiteral("abc123"));

    sim->faults().script(kUpdatePassword, {.status = 1002});
    QTest::keyClick(&form.confirmation().input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(form.newPassword().errorText(), kRuleText) << "the service's rejection";
    // Makes the new password abc123x against the confirmation abc123. The Backspace below restores
    // the text the service refused, and the error stays away, because a rejection is dropped on
    // editing and not remembered by value.
    QTest::keyClicks(&form.newPassword().input(), QStringLiteral("x"));
    EXPECT_EQ(form.confirmation().errorText(), QStringLiteral("Passwords don't match"));
    QTest::keyClick(&form.newPassword().input(), Qt::Key_Backspace);
    EXPECT_EQ(form.newPassword().errorText(), std::nullopt) << "editing clears it";

    // A status that belongs to no field becomes a toast, and the demand for a new password remains
    // in force.
    sim->faults().script(kUpdatePassword, {.status = 500});
    test::click(form.continueButton());
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(toastsLogged(), QStringList{QStringLiteral("Couldn't save, please try again")});
    EXPECT_TRUE(auth().passwordChangePending());

    // The answer is held back so that the link can be clicked in the middle of saving, and it is a
    // failure so that the screen is still there afterwards.
    sim->faults().script(kUpdatePassword, {.status = 500, .delay = 800ms});
    test::click(form.continueButton());
    ASSERT_TRUE(form.saving());
    EXPECT_TRUE(form.continueButton().isBusy());
    test::click(form.logoutLink());
    QApplication::processEvents();
    EXPECT_TRUE(auth().signedIn()) << "the link does nothing while saving";
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));

    // The same link works once saving has ended. Here it logs out at once, unlike on the
    // activation screen, where a dialog asks first.
    test::click(form.logoutLink());
    ASSERT_TRUE(waitUntil([&] { return !auth().signedIn(); }));
    EXPECT_EQ(shown<TovikDialog>(), nullptr) << "no question";
    ASSERT_TRUE(waitUntil([&] { return router->pages().size() == 1 && shown<AuthPage>(); }));
}

// ---- the password page ----

TEST_F(GatePagesTest, ThePasswordPageValidatesWhileTyping) {
    signIn("alice", "alice123");
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirmation;
        std::optional<QString> freshError;
        std::optional<QString> confirmationError;
        bool saveable;
    };
    // An error and a disabled save are separate results: an empty current password or confirmation
    // shows no error but still blocks saving. " abc1 " is valid because its spaces count towards
    // the six characters, while 123456 fails for want of a letter.
    const Case cases[] = {
        {"alice123", "abcdef", "abcdef", kRuleText, std::nullopt, false},
        {"alice123", "abcdef1", "abcdef1", std::nullopt, std::nullopt, true},
        {"alice123", "abcdef1", "abcdef2", std::nullopt, QStringLiteral("Passwords don't match"),
         false},
        {"alice123", "abcdef1", "", std::nullopt, std::nullopt, false},
        {"", "abcdef1", "abcdef1", std::nullopt, std::nullopt, false},
        {"alice123", " abc1 ", " abc1 ", std::nullopt, std::nullopt, true},
        {"alice123", "123456", "123456", kRuleText, std::nullopt, false},
    };
    auto page = std::make_shared<PasswordPage>(context());
    show(*page);
    PasswordForm& form = *page->form();
    ASSERT_NE(form.saveAction(), nullptr);
    // The same form takes every row, so errors and the save action must also recover from the row
    // before.
    for (const auto& c : cases) {
        fillPasswordForm(form, QString::fromLatin1(c.current), QString::fromLatin1(c.fresh),
                         QString::fromLatin1(c.confirmation));
        const std::string name = std::string(c.current) + "/" + c.fresh + "/" + c.confirmation;
        EXPECT_EQ(form.newPassword().errorText(), c.freshError) << name;
        EXPECT_EQ(form.confirmation().errorText(), c.confirmationError) << name;
        // The save action is switched off by having no tap handler, so that is what tells whether
        // it can be used.
        EXPECT_EQ(form.saveAction()->hasTap(), c.saveable) << name;
    }
}

TEST_F(GatePagesTest, ThePasswordPageMapsRejectionsToFieldsAndClosesOnSuccess) {
    signIn("alice", "alice123");
    auto page = std::make_shared<PasswordPage>(context());
    show(*page);
    PasswordForm& form = *page->form();
    // The new password is valid and confirmed, so only the wrong current one can be refused, and
    // the error has to land on that field.
    fillPasswordForm(form, QStringLiteral("wrong999"), QStringLiteral("alice456"),
                     QStringLiteral("alice456"));
    test::click(*form.saveAction());
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(form.currentPassword().errorText(), QStringLiteral("Incorrect password"));
    EXPECT_FALSE(page->popped());
    // Leaves wrong99, which is still not the password. The error goes because the field was
    // edited, not because the value became right.
    QTest::keyClick(&form.currentPassword().input(), Qt::Key_Backspace);
    EXPECT_EQ(form.currentPassword().errorText(), std::nullopt) << "typing removes it";

    useLanguage(true);
    typeInto(form.currentPassword(), QStringLiteral("wrong998"));
    // Return in the last field saves just as the action in the header does.
    QTest::keyClick(&form.confirmation().input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(form.currentPassword().errorText(), QStringLiteral("密码错误"));
    useLanguage(false);

    // The current password is right from here on, so the scripted status decides the outcome: 1002
    // is shown at the new password.
    sim->faults().script(kUpdatePassword, {.status = 1002});
    typeInto(form.currentPassword(), QStringLiteral("alice123"));
    test::click(*form.saveAction());
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(form.newPassword().errorText(), kRuleText);

    sim->faults().script(kUpdatePassword, {.status = 500});
    test::click(*form.saveAction());
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Couldn't save, please try again")});

    // Both scripted refusals are used up, so the same input now reaches the simulator's own check
    // and succeeds. The fields were kept through the failures, and nothing has to be typed again.
    test::click(*form.saveAction());
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("Password changed"));
    // The new password has to work for a fresh sign-in, which the closing page and its toast alone
    // would not prove.
    runTask(session().logout());
    signIn("alice", "alice456");
}

TEST_F(GatePagesTest, AResultAfterThePasswordPageClosedShowsNothing) {
    signIn("alice", "alice123");
    auto page = std::make_shared<PasswordPage>(context());
    show(*page);
    PasswordForm& form = *page->form();
    fillPasswordForm(form, QStringLiteral("wrong999"), QStringLiteral("alice456"),
                     QStringLiteral("alice456"));
    // The service never answers; the request's time-out is the result, at a time of our choosing.
    test::FakeTime time;
    // The silence has to last for all three requests of this test, two from the page and one made
    // directly.
    sim->faults().script(kUpdatePassword, {.noAnswer = true, .times = 0});
    test::click(*form.saveAction());
    // The clock is moved only after the request has reached the simulator, so the time-out surely
    // belongs to this request.
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kUpdatePassword) == 1; }));
    time.advance(Connection::kDefaultTimeout);
    ASSERT_TRUE(waitUntil([&] { return !form.saving(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Couldn't save, please try again")})
        << "while shown, the time-out shows";

    test::click(*form.saveAction());
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kUpdatePassword) == 2; }));
    // Popping closes the page but leaves its form in `host`, so the late result still finds a
    // living form and must be held back because the page is closed. Deletion of the form is a
    // different case, tested below.
    page->pop();
    // A request of our own, made after the page's, fails by the same time-out after it: once
    // ours has its result, the page has had its own.
    auto later = auth().changePassword(QStringLiteral("wrong999"), QStringLiteral("alice456"));
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kUpdatePassword) == 3; }));
    time.advance(Connection::kDefaultTimeout);
    EXPECT_THROW(runTask(std::move(later)), RpcTimeoutException);
    // Still the one toast from the first round: the second time-out added nothing.
    EXPECT_EQ(toasts.size(), 1) << "once closed, it shows nothing";
}

TEST_F(GatePagesTest, DestroyingThePasswordFormWhileItsSaveIsInFlightTouchesNothingLater) {
    signIn("alice", "alice123");
    auto page = std::make_shared<PasswordPage>(context());
    show(*page);
    PasswordForm& form = *page->form();
    fillPasswordForm(form, QStringLiteral("wrong999"), QStringLiteral("alice456"),
                     QStringLiteral("alice456"));
    // The answer is a failure that would normally raise a toast, so a form that still reacted
    // after its deletion would show in `toasts`.
    sim->faults().script(kUpdatePassword, {.status = 500, .delay = 100ms});
    test::click(*form.saveAction());
    // Makes sure the request is really under way. If it had not started, deleting the form would
    // test nothing.
    ASSERT_GT(session().inFlight().value(), 0);

    host.reset(); // the form is deleted, not just popped, while it waits
    // Waits for the session's own count and not for the form, which no longer exists to be asked.
    ASSERT_TRUE(waitUntil([&] { return session().inFlight().value() == 0; }));
    QCoreApplication::processEvents(); // the waiter resumes on a later turn
    EXPECT_TRUE(toasts.isEmpty()) << "a write to the deleted form is a use after free";
}

TEST_F(GatePagesTest, APageOutlivingItsSessionLetsGoOfItWithoutTouchingIt) {
    auto signInPage = std::make_shared<AuthPage>(context());
    show(*signInPage);
    auto activation = std::make_shared<ActivationPage>(context());
    QWidget second;
    // show() would replace `host` and with it the first page's widgets, so the second page is
    // built in a window of its own and both are alive when the session stops.
    activation->buildPresenter(&second);

    // Held weakly, so the test itself does not keep the account alive and expiry tells whether a
    // page does.
    const std::weak_ptr<AccountSession> graph = session().accountPtr();
    stop(); // the session dies first
    EXPECT_TRUE(graph.expired()) << "a page kept the account graph alive";

    // Dropping the pages' subscriptions must not reach into the dead session, and the pages go
    // with their last holder.
    const std::weak_ptr<AuthPage> signInGone = signInPage;
    const std::weak_ptr<ActivationPage> activationGone = activation;
    // The widgets go before the pages they came from. If both weak pointers then expire, no
    // callback or widget keeps a page alive in a cycle.
    host.reset();
    signInPage.reset();
    activation.reset();
    EXPECT_TRUE(signInGone.expired());
    EXPECT_TRUE(activationGone.expired());
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(GatePagesTest, ThePasswordPageIsADialogOnWideWindowsAndAPageOnNarrowOnes) {
    signIn("alice", "alice123");
    auto wide = std::make_shared<PasswordPage>(context());
    // The same page class gives two kinds of content: the type of the built widget tells which one
    // was chosen for the window's size.
    QWidget& dialog = show(*wide, {1200, 800});
    auto* frame = qobject_cast<ModalDialog*>(&dialog);
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(frame->surface().width(), 480);
    EXPECT_LE(frame->surface().height(), 420);
    // The surface is at most 480x420 in a window of 1200x800, and a point near the corner is on
    // the frame around it.
    test::click(*frame, QPointF(5, 5));
    EXPECT_TRUE(wide->popped()) << "a tap outside closes it";

    auto narrow = std::make_shared<PasswordPage>(context());
    // Uses the fixture's default size of 420x820, narrow enough for a full page with a header and
    // a back control.
    QWidget& page = show(*narrow);
    auto* scaffold = qobject_cast<PageScaffold*>(&page);
    ASSERT_NE(scaffold, nullptr);
    EXPECT_EQ(scaffold->header().title(), QStringLiteral("Password"));
    ASSERT_NE(scaffold->header().backControl(), nullptr);
    test::click(*scaffold->header().backControl());
    EXPECT_TRUE(narrow->popped());
}

// ---- what was opened over a gate ----

TEST_F(GatePagesTest, WhatWasOpenedOverAGateClosesWithIt) {
    struct Case {
        const char* username;
        const char* password;
    };
    // The two accounts meet different gates: frank must set a new password and erin must activate.
    // Both have to clear what was opened above them.
    for (const Case c : {Case{"frank", "frank123"}, Case{"erin", "erin1234"}}) {
        SCOPED_TRACE(c.username);
        openRouter();
        signIn(c.username, c.password);
        // Two pages are the sign-in page and the gate. Pushing before the gate is up would not
        // test screens opened over it.
        ASSERT_TRUE(waitUntil([&] { return router->pages().size() == 2; }));
        // The vector keeps its own references, so the screens can still be asked whether they were
        // popped after the router has let go of them.
        std::vector<vexo::ScreenPtr> opened{
            std::make_shared<TovikDialog>(QStringLiteral("No"), QStringLiteral("Yes"),
                                          QStringLiteral("Anything?")),
            std::make_shared<ActionSheet>(MenuLevel{{}, {MenuAction{.label = "Copy"}}})};
        for (const auto& screen : opened) {
            router->push(screen);
        }
        QApplication::processEvents();

        // The gate is lifted through the session and not through its form, since the form is not
        // what is being tested and the dialogs were opened over it.
        if (auth().passwordChangePending()) {
            runTask(auth().changeTemporaryPassword(QStringLiteral("abcdef9")));
        } else {
            runTask(auth().submitActivation(QStringLiteral("12345")));
        }
        ASSERT_TRUE(waitUntil([&] { return atHome(); }));
        for (const auto& screen : opened) {
            EXPECT_TRUE(screen->popped());
        }
        // Closing has to leave home active as well as visible: a popped screen that stayed the
        // active one would still take the input.
        EXPECT_TRUE(waitUntil([&] { return router->activeScreen() == router->pages().front(); }));
        // The next account needs a signed-out session and a new router, because both cases run in
        // one test.
        runTask(session().logout());
        closeWindow();
    }
}

// ---- keyboard ----

// The widgets the Tab key visits, once around, starting from the focused one.
std::vector<QWidget*> tabCycle() {
    std::vector<QWidget*> cycle;
    QWidget* start = QApplication::focusWidget();
    if (start && !(start->focusPolicy() & Qt::TabFocus)) {
        // The page itself holds the focus: the first Tab enters it.
        QTest::keyClick(start, Qt::Key_Tab);
        start = QApplication::focusWidget();
    }
    // Follows the focus by real key presses until it returns to the start. The limit of 30 ends
    // the walk if Tab gets caught in a loop that leaves the start out, and with no focus at all
    // the result is empty.
    for (QWidget* at = start; at && cycle.size() < 30;) {
        cycle.push_back(at);
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == start) {
            break;
        }
    }
    return cycle;
}

QString describeWidget(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
           widget->objectName();
}

// Tab goes through the page in reading order: row by row from the top, left to right in a row.
void expectReadingOrder(const std::vector<QWidget*>& cycle) {
    // With fewer than two stops there is no order to check, and the search for the first widget
    // below needs at least one.
    ASSERT_GE(cycle.size(), 2u);
    for (const QWidget* widget : cycle) {
        EXPECT_FALSE(dynamic_cast<const vexo::ScrollView*>(widget))
            << "a stop that shows no focus: " << describeWidget(widget).toStdString();
    }
    auto placeOf = [](const QWidget* widget) {
        // Window coordinates make widgets with different parents comparable.
        return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
    };
    auto before = [&](const QWidget* a, const QWidget* b) {
        const QRect ra = placeOf(a);
        const QRect rb = placeOf(b);
        // Two widgets share a row when their vertical extents overlap. A field from 100 to 139 and
        // a button from 110 to 129 do, since 100 < 129 and 110 < 139, so the left edge decides.
        // Comparing tops alone would misjudge controls of different heights on one line.
        const bool sameRow = ra.top() < rb.bottom() && rb.top() < ra.bottom();
        return sameRow ? ra.left() < rb.left() : ra.top() < rb.top();
    };
    // The cycle may start anywhere: begin at the widget that comes first on the page.
    auto first = std::min_element(cycle.begin(), cycle.end(), before);
    // Turns the cycle round without changing its order: if the walk gave C, A, B and A comes first
    // on the page, `order` becomes A, B, C.
    std::vector<QWidget*> order(first, cycle.end());
    order.insert(order.end(), cycle.begin(), first);
    // Only neighbours are compared, so a failure names the two widgets where the order breaks.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_TRUE(before(order[i - 1], order[i]))
            << describeWidget(order[i - 1]).toStdString() << " before "
            << describeWidget(order[i]).toStdString();
    }
}

TEST_F(GatePagesTest, TheSignInPageTakesTheKeyboardAndTabFollowsTheVisualOrder) {
    // Both layouts of the shell are covered, because the order on screen depends on how each one
    // places its parts.
    for (const QSize size : {QSize{420, 820}, QSize{1200, 800}}) {
        SCOPED_TRACE(size.width());
        openRouter(size);
        ASSERT_TRUE(waitUntil([&] {
            auto* page = shown<AuthPage>();
            return page && page->form() && page->form()->isVisible();
        }));
        AuthForm& form = *shown<AuthPage>()->form();
        // Focus arrives some time after the page shows, so it is waited for before asking who has
        // it.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        EXPECT_EQ(QApplication::focusWidget(), &form.username().input())
            << "the user name takes the focus";
        // The keys go to whatever holds the focus, not to the field by name, which proves that a
        // user can start typing at once.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
        EXPECT_EQ(form.username().text(), QStringLiteral("alice"));
        const auto cycle = tabCycle();
        // An exact count also catches an extra stop that happens to lie in reading order, which
        // the check below would accept.
        EXPECT_EQ(cycle.size(), 5u) << "user name, password, show password, log in, register";
        expectReadingOrder(cycle);

        test::click(form.registerLink());
        ASSERT_TRUE(waitUntil([&] {
            auto* page = shown<RegisterPage>();
            return page && page->form() && page->form()->isVisible() &&
                   QApplication::focusWidget() &&
                   page->form()->window()->isAncestorOf(QApplication::focusWidget());
        }));
        expectReadingOrder(tabCycle());
        closeWindow();
    }
}

TEST_F(GatePagesTest, TabFollowsTheVisualOrderOnTheGatePages) {
    openRouter();
    signIn("erin", "erin1234");
    ActivationForm& activation = activationForm();
    EXPECT_EQ(QApplication::focusWidget(), &activation.codeInput().input());
    expectReadingOrder(tabCycle());
    // The router stays open across the two accounts, so the second gate appears in the window
    // where the first one was.
    runTask(session().logout());

    signIn("frank", "frank123");
    ForcedPasswordForm& forced = forcedForm();
    // The forced form is visible before its focus is settled, and without a focused widget the Tab
    // walk would be empty.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    expectReadingOrder(tabCycle());
    EXPECT_TRUE(forced.isVisible());
}

} // namespace TOVIK_UNITY_ID
} // namespace
