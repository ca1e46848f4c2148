#include "app/l10n/current_l10n.h"

#include <stdexcept>

namespace tovik {
namespace {

const AppLocalizationsEn kEnglish;
const AppLocalizationsZh kChinese;

const AppLocalizations* currentCatalogue = &kEnglish;

} // namespace

const AppLocalizations& l10n() {
    return *currentCatalogue;
}

void setL10n(const UiLocale& locale) {
    if (locale.language == QLatin1String("en")) {
        currentCatalogue = &kEnglish;
    } else if (locale.language == QLatin1String("zh")) {
        currentCatalogue = &kChinese;
    } else {
        throw std::invalid_argument("unsupported locale " + locale.name().toStdString());
    }
}

} // namespace tovik
