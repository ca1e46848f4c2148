// The sign-in and registration screens driven by keys and clicks against the simulator.

#include "app/core/design/design_colors.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/auth_shell.h"
#include "app/pages/auth/register_page.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/pages/auth/auth_screen_fixture.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QDir>
#include <QTest>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using AuthPagesTest = test::AuthScreenTest;

// One form goes through refusal, refusal in the other language and success, without being rebuilt.
// What was typed has to survive each refusal, because the second attempt resubmits the first one's
// input.
TEST_F(AuthPagesTest, WrongPasswordShowsTheErrorInBothLanguagesAndTheRightOneSignsIn) {
    start();
    AuthPage page(context());
    show(page);
    AuthForm& form = *page.form();
    EXPECT_FALSE(form.errorLine().isVisibleTo(&form));

    // The spaces around the name are deliberate: signing in at the end with this same field
    // content works only if the name is trimmed on its way out.
    typeInto(form.username(), QStringLiteral("  alice "));
    typeInto(form.password(), QStringLiteral("wrong999"));
    QTest::keyClick(&form.password().input(), Qt::Key_Return); // done key submits
    // Checked before any waiting, so the button must turn busy within the key press itself and not
    // on a later turn of the event loop.
    EXPECT_TRUE(form.loginButton().isBusy());
    waitIdle();
    EXPECT_TRUE(form.errorLine().isVisibleTo(&form));
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("Username or password incorrect"));
    EXPECT_EQ(form.username().text(), QStringLiteral("  alice ")) << "typed values stay";

    useLanguage(true);
    test::click(form.loginButton());
    waitIdle();
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("用户名或密码错误"));

    // typeInto replaces the whole field, so the password becomes alice123 and not
    // wrong999alice123.
    typeInto(form.password(), QStringLiteral("alice123"));
    test::click(form.loginButton());
    waitIdle();
    EXPECT_FALSE(auth().authError().has_value());
    EXPECT_TRUE(auth().signedIn()) << "the trimmed user name reached the service";
    EXPECT_TRUE(auth().activated());
    EXPECT_FALSE(form.errorLine().isVisibleTo(&form));
}

TEST_F(AuthPagesTest, RegisterLinkClearsTheErrorAndPushesRegistration) {
    start();
    AuthPage page(context());
    show(page);
    AuthForm& form = *page.form();
    test::click(form.loginButton()); // empty fields still go to the service
    waitIdle();
    // Without an error here the check after the click would pass even if the link cleared nothing.
    ASSERT_TRUE(auth().authError().has_value());
    test::click(form.registerLink());
    EXPECT_FALSE(auth().authError().has_value());
    ASSERT_EQ(pushed.size(), 1u);
    // The pushed screen and the fresh RegisterPage are different objects, so this holds only
    // through equals, not through pointer identity.
    EXPECT_TRUE(pushed[0]->equals(RegisterPage(context())));
    EXPECT_TRUE(page.equals(AuthPage(context()))) << "equal by type";
}

TEST_F(AuthPagesTest, ShellLayoutFollowsTheWindowSize) {
    start();
    struct Case {
        QSize size;
        bool wide;
    };
    // Height counts as well as width: 1000x800 is wide, but 1000x600 falls back to the narrow
    // layout at the same width.
    for (const Case c : {Case{{1200, 800}, true}, Case{{1000, 800}, true}, Case{{1000, 600}, false},
                         Case{{420, 820}, false}}) {
        AuthPage page(context());
        QWidget& content = show(page, c.size);
        auto* shell = qobject_cast<AuthShell*>(&content);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->isWideLayout(), c.wide) << c.size.width() << "x" << c.size.height();
        // The page ends with this iteration while the window is a fixture member, so the window is
        // dropped first and does not outlive the page that built its content.
        host.reset();
    }
}

// Later fields are left empty or wrong in the early rows, so the expected value proves which rule
// is checked first. The limits come in pairs: 5 letters are too few and 21 too many, while 6 and
// 20 pass. The password " abc1 " counts as 6 characters with its spaces, and " abc1" does not
// match it, so passwords are compared untrimmed.
TEST_F(AuthPagesTest, RegistrationValidatesInOrder) {
    using E = RegisterValidationError;
    struct Case {
        const char* username;
        const char* password;
        const char* confirmation;
        const char* nickname;
        std::optional<E> expected;
    };
    const Case cases[] = {
        {"", "", "", "", E::usernameRequired},
        {"abcde", "", "", "", E::usernameLength},
        {"abcdefghijklmnopqrstu", "", "", "", E::usernameLength},
        {"abc def", "", "", "", E::usernameAlphanum},
        {"abcdé1", "", "", "", E::usernameAlphanum},
        {"abcdef", "", "", "", E::passwordRequired},
        {"abcdefghijklmnopqrst", "abcdef", "", "", E::passwordRule},
        {"abcdef", " abc1 ", " abc1", "", E::passwordsMismatch},
        {"abcdef", "abc123", "abc123", "x", E::nicknameLength},
        {"abcdef", "abc123", "abc123", "", std::nullopt},
        {"abcdef", " abc1 ", " abc1 ", "Al", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            validateRegisterInput(QString::fromUtf8(c.username), QString::fromUtf8(c.password),
                                  QString::fromUtf8(c.confirmation), QString::fromUtf8(c.nickname)),
            c.expected)
            << c.username << "/" << c.password;
    }
}

TEST_F(AuthPagesTest, RegistrationFormShowsTheFirstFaultThenRegisters) {
    start();
    RegisterPage page(context());
    show(page);
    RegisterForm& form = *page.form();
    typeInto(form.username(), QStringLiteral("  newbie1  "));
    // Six letters without a digit break the password rule. The confirmation is empty too, but the
    // password fault comes earlier in the order and is the one shown.
    typeInto(form.password(), QStringLiteral("abcdef"));
    test::click(form.registerButton());
    EXPECT_EQ(form.errorLine().text(),
              QStringLiteral("Password must be at least 6 characters and include a letter and a "
                             "number"));
    EXPECT_FALSE(auth().busy()) << "nothing was sent";

    test::click(*form.tabs().findChild<QWidget*>(QStringLiteral("segment-1")));
    EXPECT_EQ(form.tab(), RegisterTab::phone);
    EXPECT_TRUE(form.errorLine().isVisibleTo(&form)) << "the result stays across tabs";
    // The phone tab has nothing to submit, so the register button is disabled there even though
    // the form's fields still hold their text.
    EXPECT_FALSE(form.registerButton().isInertEnabled());
    auto* soon = form.findChild<TextLabel*>(QStringLiteral("coming-soon-Phone"));
    ASSERT_NE(soon, nullptr);
    EXPECT_EQ(soon->text(), QStringLiteral("Phone sign-up — Coming soon"));
    test::click(*form.tabs().findChild<QWidget*>(QStringLiteral("segment-0")));

    // The user name is not typed again: it has to survive the trip to the phone tab and back, and
    // it arrives trimmed as newbie1.
    typeInto(form.password(), QStringLiteral("abc123"));
    typeInto(form.confirmation(), QStringLiteral("abc123"));
    typeInto(form.nickname(), QStringLiteral(" Newbie "));
    QTest::keyClick(&form.nickname().input(), Qt::Key_Return);
    waitIdle();
    EXPECT_FALSE(auth().authError().has_value());
    ASSERT_TRUE(auth().signedIn());
    EXPECT_EQ(auth().user()->username(), QStringLiteral("newbie1"));
    EXPECT_FALSE(auth().activated()) << "a new account awaits activation";
}

TEST_F(AuthPagesTest, RegistrationOfATakenNameShowsTheServiceText) {
    start();
    RegisterPage page(context());
    show(page);
    RegisterForm& form = *page.form();
    typeInto(form.username(), QStringLiteral("carol1"));
    typeInto(form.password(), QStringLiteral("abc123"));
    typeInto(form.confirmation(), QStringLiteral("abc123"));
    // The refusal is scripted: request 21, the registration, is answered with status 1001, so the
    // test does not depend on which accounts the simulator knows.
    sim->faults().script(21, {.status = 1001});
    test::click(form.registerButton());
    waitIdle();
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("Username already exists"));
    // A later local fault replaces the server text.
    typeInto(form.confirmation(), QStringLiteral("abc12"));
    // No wait follows, because abc12 against abc123 is caught locally and the text changes during
    // the click.
    test::click(form.registerButton());
    EXPECT_EQ(form.errorLine().text(), QStringLiteral("Passwords don't match"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
