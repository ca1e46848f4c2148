#include "app/l10n/app_localizations.h"

#include <stdexcept>

namespace tovik {

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const UiLocale& locale) {
    if (locale.language == QLatin1String("en")) {
        return std::make_unique<AppLocalizationsEn>();
    }
    if (locale.language == QLatin1String("zh")) {
        return std::make_unique<AppLocalizationsZh>();
    }
    throw std::invalid_argument("unsupported locale " + locale.name().toStdString());
}

} // namespace tovik
