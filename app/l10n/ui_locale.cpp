/*
 * Chooses the interface locale and lists those on offer. appLocaleFor() tries the saved language,
 * then the system locale, then English; supportedLocalesIn() builds the choices around the current
 * one. Both work with UiLocale values, where an empty script or country means unspecified.
 */
#include "app/l10n/ui_locale.h"

namespace tovik {

UiLocale UiLocale::fromQLocale(const QLocale& locale) {
    UiLocale out{QLocale::languageToCode(locale.language()), {}, {}};
    if (locale.script() != QLocale::AnyScript) {
        out.script = QLocale::scriptToCode(locale.script());
    }
    if (locale.territory() != QLocale::AnyTerritory) {
        out.country = QLocale::territoryToCode(locale.territory());
    }
    return out;
}

// Skips empty parts, so no stray underscore appears: "zh" with no script and country "CN" gives
// "zh_CN".
QString UiLocale::name() const {
    QString out = language;
    for (const auto* part : {&script, &country}) {
        if (!part->isEmpty()) {
            out += QLatin1Char('_') + *part;
        }
    }
    return out;
}

namespace {

bool isSupportedLanguage(const QString& languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("zh");
}

} // namespace

UiLocale appLocaleFor(const std::optional<QString>& savedLanguage, const QLocale& systemLocale) {
    if (savedLanguage) {
        // Canonical form: QLocale maps deprecated codes to current ones; unknown codes give "C".
        const QString language = QLocale::languageToCode(QLocale(*savedLanguage).language());
        // An unsupported saved language falls through to the system locale instead of going
        // straight to English.
        if (isSupportedLanguage(language)) {
            return UiLocale{language, {}, {}};
        }
    }
    const UiLocale system = UiLocale::fromQLocale(systemLocale);
    if (isSupportedLanguage(system.language)) {
        return system;
    }
    return UiLocale{QStringLiteral("en"), {}, {}};
}

std::vector<UiLocale> supportedLocalesIn(const UiLocale& current) {
    std::vector<UiLocale> locales{current};
    for (const auto* language : {"en", "zh"}) {
        const UiLocale plain{QString::fromLatin1(language), {}, {}};
        // Compares all three parts: "zh_Hans_CN" gives itself, "en" and "zh", while plain "en"
        // gives "en" and "zh".
        if (!(plain == current)) {
            locales.push_back(plain);
        }
    }
    return locales;
}

} // namespace tovik
