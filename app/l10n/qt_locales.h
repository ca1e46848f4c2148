#pragma once

#include "app/l10n/app_localizations.h"

#include <QList>
#include <QLocale>

#include <vector>

namespace tovik {

// The supported interface locales as the toolkit's application root takes them.
inline QList<QLocale> qLocalesOf(const std::vector<UiLocale>& locales) {
    QList<QLocale> named;
    for (const UiLocale& locale : locales) {
        named << QLocale(locale.name());
    }
    return named;
}

} // namespace tovik
