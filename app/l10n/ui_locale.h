#pragma once

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace tovik {

// A locale as the interface chooses it: a language code with an optional script and country.
// (QLocale cannot hold a language without a country, which "en" and "zh" are.)
struct UiLocale {
    QString language;
    QString script;
    QString country;

    static UiLocale fromQLocale(const QLocale& locale);
    QString name() const; // "zh", "zh_Hans_CN"
    bool operator==(const UiLocale&) const = default;
};

// The interface locale at start: the saved language when supported, else the system locale when
// its language is supported (with its script and country), else English.
UiLocale appLocaleFor(const std::optional<QString>& savedLanguage, const QLocale& systemLocale);

// The current locale first, then "en" and "zh" unless equal to it.
std::vector<UiLocale> supportedLocalesIn(const UiLocale& current);

} // namespace tovik
