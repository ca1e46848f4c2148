/*
 * Checks how the interface language is chosen, which locales are offered, and what the English and
 * Chinese catalogues answer. A locale is picked from the saved and system settings and then used
 * to look up a catalogue, which formats the texts. The expected texts are written out in full, so
 * a change of wording or format in a catalogue has to be made here as well. The tests share only
 * the locale helper and no state.
 */
#include "app/l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

UiLocale locale(const char* language, const char* script = "", const char* country = "") {
    return UiLocale{QString::fromLatin1(language), QString::fromLatin1(script),
                    QString::fromLatin1(country)};
}

TEST(AppLocaleFor, SavedThenSystemThenEnglish) {
    EXPECT_EQ(appLocaleFor(QStringLiteral("zh"), QLocale(QStringLiteral("en_US"))), locale("zh"));
    const UiLocale chineseSystem = appLocaleFor(std::nullopt, QLocale(QStringLiteral("zh_TW")));
    // The fields are compared one by one because the system locale keeps its regional parts,
    // unlike the bare "zh" that a saved language gives.
    EXPECT_EQ(chineseSystem.language, QStringLiteral("zh"));
    EXPECT_EQ(chineseSystem.country, QStringLiteral("TW"));
    EXPECT_EQ(appLocaleFor(std::nullopt, QLocale(QStringLiteral("fr_FR"))), locale("en"));
    // Neither the saved "fr" nor the system's German is supported, so both are passed over and
    // English is left.
    EXPECT_EQ(appLocaleFor(QStringLiteral("fr"), QLocale(QStringLiteral("de_DE"))), locale("en"));
    EXPECT_EQ(appLocaleFor(QStringLiteral("xx"), QLocale(QStringLiteral("zh_CN"))).language,
              QStringLiteral("zh"));
}

TEST(SupportedLocalesIn, CurrentFirstWithoutDuplicates) {
    const UiLocale regional = locale("zh", "Hant", "TW");
    // The regional locale doesn't swallow the plain "zh": the two differ in script and country, so
    // both are listed.
    EXPECT_EQ(supportedLocalesIn(regional),
              (std::vector<UiLocale>{regional, locale("en"), locale("zh")}));
    EXPECT_EQ(supportedLocalesIn(locale("en")),
              (std::vector<UiLocale>{locale("en"), locale("zh")}));
    EXPECT_EQ(supportedLocalesIn(locale("zh")),
              (std::vector<UiLocale>{locale("zh"), locale("en")}));
}

TEST(Catalogue, LookupAndLanguages) {
    EXPECT_FALSE(lookupAppLocalizations(locale("en"))->isChinese());
    EXPECT_TRUE(lookupAppLocalizations(locale("zh", "Hans", "CN"))->isChinese());
    // The lookup has no fallback of its own, so an unsupported locale has to be resolved with
    // appLocaleFor first.
    EXPECT_THROW(lookupAppLocalizations(locale("fr")), std::invalid_argument);
    EXPECT_EQ(AppLocalizationsEn().appTitle(), QStringLiteral("Velmo"));
    EXPECT_EQ(AppLocalizationsZh().appTitle(), QStringLiteral("Orvane"));
}

TEST(Catalogue, GalleryDates) {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    const QString time = QStringLiteral("09:30");
    // The month arrives as a string of digits: English turns "12" into "Dec", while Chinese puts
    // the digits in as they are.
    EXPECT_EQ(en.galleryDate(QStringLiteral("12"), 5, time), QStringLiteral("Dec 5 at 09:30"));
    EXPECT_EQ(zh.galleryDate(QStringLiteral("12"), 5, time), QStringLiteral("12月5日 09:30"));
    EXPECT_EQ(en.galleryDate(QStringLiteral("3"), 1, time), QStringLiteral("Mar 1 at 09:30"));
    EXPECT_EQ(en.galleryDateInYear(QStringLiteral("7"), 14, 2024, time),
              QStringLiteral("Jul 14 2024 at 09:30"));
    EXPECT_EQ(zh.galleryDateInYear(QStringLiteral("7"), 14, 2024, time),
              QStringLiteral("2024年7月14日 09:30"));
}

TEST(Catalogue, ConnectionTexts) {
    EXPECT_EQ(AppLocalizationsEn().reconnectAttempt(2, 4),
              QStringLiteral("Attempt 2 · retrying in 4s"));
    EXPECT_EQ(AppLocalizationsZh().reconnectAttempt(2, 4),
              QStringLiteral("第 2 次尝试 · 4 秒后重试"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
