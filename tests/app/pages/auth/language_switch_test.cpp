// The sign-in, activation and password screens, built and showing an error in English, read
// again after a switch to Chinese and back: every visible text follows at once, without a
// rebuild and without another request.

#include "app/core/session/session_auth.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/auth_shell.h"
#include "app/pages/auth/password_pages.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_label.h"
#include "tests/app/pages/auth/auth_screen_fixture.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QLineEdit>

#include <functional>
#include <memory>
#include <vector>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// One text a screen shows, and how the catalogue words it.
struct Shown {
    const char* what;
    // Runs again at every comparison, three times per table, so it has to fetch the text from the
    // live widget. A string captured when the table is built would still hold the first language
    // after the switch.
    std::function<QString()> read;
    // Kept as a phrase rather than a finished string, so the same row can be worded from either
    // catalogue.
    Phrase phrase;
};

// The texts of every label inside `widget`.
QStringList labelsIn(const QWidget& widget) {
    QStringList texts;
    // findChildren searches all depths and does not skip hidden widgets, so a label counts here
    // even when it isn't visible.
    for (const auto* label : widget.findChildren<TextLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// Reads whether `widget` holds a label with `phrase`, as text for the comparison.
std::function<QString()> labelWith(const QWidget& widget, Phrase phrase) {
    // The widget is held by reference and must outlive the returned function. The phrase is worded
    // at call time in the current language, and a label matches only if its whole text is equal.
    // On a miss the result is all label texts joined by '|', so the failed comparison prints what
    // the screen really showed.
    return [&widget, phrase] {
        const QString wanted = phrase.in(l10n());
        return labelsIn(widget).contains(wanted) ? wanted : labelsIn(widget).join(u'|');
    };
}

class ScreensLanguageSwitchTest : public test::AuthScreenTest {
protected:
    void expectAllIn(const std::vector<Shown>& shown, const AppLocalizations& texts) {
        for (const auto& s : shown) {
            // EXPECT rather than ASSERT, so one stale text doesn't hide the others in the same
            // table.
            EXPECT_EQ(s.read(), s.phrase.in(texts))
                << s.what << " in " << texts.languageCode().toStdString();
        }
    }

    // English as built, Chinese after the switch, English again after switching back.
    void expectFollowsTheLanguage(const std::vector<Shown>& shown) {
        expectAllIn(shown, english);
        {
            // The switch lasts only as long as this object, so the Chinese check must stay inside
            // the braces and the last English check outside them.
            test::LanguageScope switched("zh");
            expectAllIn(shown, chinese);
        }
        expectAllIn(shown, english);
    }

    // Expected words come from these two fixed catalogues and not from l10n(), so a language
    // switch that had no effect can't make both sides agree.
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
};

TEST_F(ScreensLanguageSwitchTest, TheSignInScreenAndItsError) {
    start();
    AuthPage page(context());
    QWidget& content = show(page);
    AuthForm& form = *page.form();
    typeInto(form.username(), QStringLiteral("alice"));
    typeInto(form.password(), QStringLiteral("wrong999"));
    test::click(form.loginButton());
    waitIdle();
    // Stops the test here if the sign-in produced no error, since the error row below would have
    // nothing to reword.
    ASSERT_TRUE(form.errorLine().isVisibleTo(&form));
    // Taken after the failed sign-in has finished, so that request is part of the baseline and
    // only later ones change the count.
    const int requests = sim->requestCount(22);

    expectFollowsTheLanguage({
        {"title", labelWith(content, &AppLocalizations::welcomeBack),
         &AppLocalizations::welcomeBack},
        {"wordmark", labelWith(content, &AppLocalizations::appTitle), &AppLocalizations::appTitle},
        {"user name label", [&] { return form.username().input().accessibleName(); },
         &AppLocalizations::usernameLabel},
        {"password label", [&] { return form.password().input().accessibleName(); },
         &AppLocalizations::passwordLabel},
        {"password toggle", [&] { return form.password().toggleButton()->toolTip(); },
         &AppLocalizations::showPassword},
        {"login button", [&] { return form.loginButton().label(); },
         &AppLocalizations::loginAction},
        {"register link", [&] { return form.registerLink().label(); },
         &AppLocalizations::noAccountRegister},
        {"error line", [&] { return form.errorLine().text(); },
         &AppLocalizations::usernameOrPasswordIncorrect},
    });
    EXPECT_EQ(sim->requestCount(22), requests) << "the error is worded again, not asked again";
}

TEST_F(ScreensLanguageSwitchTest, TheActivationScreen) {
    start();
    ActivationPage page(context());
    QWidget& content = show(page);
    ActivationForm& form = *page.form();
    expectFollowsTheLanguage({
        {"title", labelWith(content, &AppLocalizations::enterActivationCode),
         &AppLocalizations::enterActivationCode},
        {"where the code comes from", labelWith(content, &AppLocalizations::activationCodeSource),
         &AppLocalizations::activationCodeSource},
        {"subtitle's first line",
         labelWith(content, Phrase::Compose([](const AppLocalizations& texts) {
                       // split cuts at the line break, so "A\nB" gives "A" and a text without a
                       // break comes back whole; value(0) is bounds-safe. This copy finds the
                       // label in the current language, while the one below words the expected
                       // text from a given catalogue, so both must cut the same way.
                       return texts.activationSubtitle().split(u'\n').value(0);
                   })),
         Phrase::Compose([](const AppLocalizations& texts) {
             return texts.activationSubtitle().split(u'\n').value(0);
         })},
        {"activate button", [&] { return form.activateButton().label(); },
         &AppLocalizations::activateAction},
        {"logout link", [&] { return form.logoutLink().label(); }, &AppLocalizations::logoutAction},
    });
}

TEST_F(ScreensLanguageSwitchTest, ThePasswordPageAndItsFieldErrors) {
    start();
    PasswordPage page(context());
    QWidget& content = show(page);
    PasswordForm& form = *page.form();
    // The two entries differ only in the last letter, which gives the mismatch error, while the
    // first also breaks the password rule. Save is never clicked in this test.
    typeInto(form.newPassword(), QStringLiteral("abcdef"));
    typeInto(form.confirmation(), QStringLiteral("abcdeg"));
    auto* header = content.findChild<PageHeader*>();
    // The title row dereferences this pointer, so a missing header has to end the test before the
    // table is read.
    ASSERT_NE(header, nullptr);
    // value_or turns an absent field error into an empty string, so an error lost during a switch
    // shows up as a failed comparison instead of a read from an empty optional.
    expectFollowsTheLanguage({
        {"title", [&] { return header->title(); }, &AppLocalizations::passwordTitle},
        {"save action", [&] { return form.saveAction()->label(); }, &AppLocalizations::saveAction},
        {"current password label", [&] { return form.currentPassword().input().accessibleName(); },
         &AppLocalizations::currentPasswordLabel},
        {"new password hint", [&] { return form.newPassword().input().placeholderText(); },
         &AppLocalizations::passwordRuleHint},
        {"rule error", [&] { return form.newPassword().errorText().value_or(QString()); },
         &AppLocalizations::passwordRuleError},
        {"mismatch error", [&] { return form.confirmation().errorText().value_or(QString()); },
         &AppLocalizations::passwordsDontMatch},
    });
}

} // namespace TOVIK_UNITY_ID
} // namespace
