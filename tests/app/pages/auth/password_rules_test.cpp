// The errors the password fields show while the user types, as pure rules.

#include "app/l10n/app_localizations.h"
#include "app/pages/auth/password_pages.h"

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// What a field should show, kept apart from any language so that one table row serves both
// localizations. expected() turns a value into the text to compare with, describe() into words for
// the failure message.
enum class Shown { nothing, rule, mismatch, service };

QString describe(Shown shown) {
    switch (shown) {
    case Shown::nothing:
        return QStringLiteral("nothing");
    case Shown::rule:
        return QStringLiteral("the rule");
    case Shown::mismatch:
        return QStringLiteral("the mismatch");
    case Shown::service:
        return QStringLiteral("the service's text");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when one is added.
    return {};
}

// Gives the text in the language of `l10n`, or nullopt where the field stays quiet. `service` is
// returned unchanged and matters only for Shown::service.
std::optional<QString> expected(Shown shown, const AppLocalizations& l10n, const QString& service) {
    switch (shown) {
    case Shown::nothing:
        return std::nullopt;
    case Shown::rule:
        return l10n.passwordRuleError();
    case Shown::mismatch:
        return l10n.passwordsDontMatch();
    case Shown::service:
        return service;
    }
    return std::nullopt;
}

// The order of precedence is the service's rejection, then silence for an empty field, then the
// rule. So "abc" with a rejection shows the rejection, and "" shows nothing unless there is one.
TEST(NewPasswordError, ShowsTheServiceRejectionFirstThenTheRuleOnceSomethingIsTyped) {
    const QString rejection = QStringLiteral("Rejected by the service");
    struct Case {
        const char* password;
        bool rejected;
        Shown shown;
        const char* why;
    };
    // The accented row has six characters and a digit, so the missing ASCII letter alone makes it
    // fail; " abc1 " reaches six only because its two spaces count.
    const Case cases[] = {
        {"", false, Shown::nothing, "nothing typed yet"},
        {"abcde1", false, Shown::nothing, "six characters with a letter and a digit"},
        {"ab1cd", false, Shown::rule, "too short"},
        {"abcdef", false, Shown::rule, "no digit"},
        {"123456", false, Shown::rule, "no letter"},
        {"!@#$%^&", false, Shown::rule, "neither"},
        {" abc1 ", false, Shown::nothing, "spaces count as characters"},
        {"\u00e9\u00e8\u00ea\u00eb12", false, Shown::rule, "accented letters are not ASCII ones"},
        {"\u6c49\u5b57\u6c49\u5b57"
         "12",
         false, Shown::rule, "nor are CJK characters"},
        {"abcdef1", true, Shown::service, "the rejection wins over a valid password"},
        {"abc", true, Shown::service, "and over the rule"},
        {"", true, Shown::service, "and shows even when emptied"},
    };
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    // The casts give both pointers the base type; a braced list of two different pointer types
    // would not compile in a range-for.
    for (const AppLocalizations* l10n : {static_cast<const AppLocalizations*>(&english),
                                         static_cast<const AppLocalizations*>(&chinese)}) {
        for (const Case& c : cases) {
            const QString password = QString::fromUtf8(c.password);
            const auto service = c.rejected ? std::optional(rejection) : std::nullopt;
            EXPECT_EQ(newPasswordError(password, service, *l10n),
                      expected(c.shown, *l10n, rejection))
                << c.why << ": \"" << c.password << "\" should show "
                << describe(c.shown).toStdString();
        }
    }
    // The loop takes its expected text from the same localization that it passes in, so it would
    // accept any wording. This literal fixes the English one.
    EXPECT_EQ(
        newPasswordError(QStringLiteral("abc"), std::nullopt, english),
        QStringLiteral("Password must be at least 6 characters and include a letter and a number"));
    // Shows that the language passed in decides the text, which the loop could not tell if both
    // localizations returned the same string.
    EXPECT_NE(newPasswordError(QStringLiteral("abc"), std::nullopt, chinese),
              newPasswordError(QStringLiteral("abc"), std::nullopt, english));
}

TEST(ConfirmationError, ShowsOnlyOnceTypedAndDifferentFromTheNewPassword) {
    struct Case {
        const char* password;
        const char* confirmation;
        Shown shown;
        const char* why;
    };
    // Equality alone counts here, not validity: "abc" twice shows nothing although it breaks the
    // rule. The comparison neither trims nor folds case, so a trailing space is a mismatch.
    const Case cases[] = {
        {"abcdef1", "", Shown::nothing, "nothing typed yet"},
        {"", "", Shown::nothing, "both empty"},
        {"abcdef1", "abcdef1", Shown::nothing, "equal"},
        {"abc", "abc", Shown::nothing, "equal but invalid: the new field shows the rule"},
        {"abcdef1", "abcdef2", Shown::mismatch, "one character differs"},
        {"abcdef1", "abc", Shown::mismatch, "a prefix while still typing"},
        {"abcdef1", "abcdef12", Shown::mismatch, "longer"},
        {"abcdef1", "ABCDEF1", Shown::mismatch, "case counts"},
        {"abcdef1", "abcdef1 ", Shown::mismatch, "passwords are compared exactly as typed"},
        {"", "abcdef1", Shown::mismatch, "typed before the new password"},
    };
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    for (const AppLocalizations* l10n : {static_cast<const AppLocalizations*>(&english),
                                         static_cast<const AppLocalizations*>(&chinese)}) {
        for (const Case& c : cases) {
            // No row expects Shown::service, so the service text handed to expected() is left
            // empty.
            EXPECT_EQ(confirmationError(QString::fromUtf8(c.password),
                                        QString::fromUtf8(c.confirmation), *l10n),
                      expected(c.shown, *l10n, {}))
                << c.why << ": \"" << c.password << "\" / \"" << c.confirmation << "\"";
        }
    }
    EXPECT_EQ(confirmationError(QStringLiteral("a"), QStringLiteral("b"), english),
              QStringLiteral("Passwords don't match"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
