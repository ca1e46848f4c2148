/*
 * Keeps the interface language behind one shared instance and swaps its catalogue between two
 * constant ones, English and Chinese. A switch runs from catalogue lookup to stored state to
 * notification.
 */
#include "app/l10n/current_l10n.h"

#include <stdexcept>

namespace tovik {
namespace {

const AppLocalizationsEn kEnglish;
const AppLocalizationsZh kChinese;

const AppLocalizations& catalogueOf(const UiLocale& locale) {
    if (locale.language == QLatin1String("en")) {
        return kEnglish;
    }
    if (locale.language == QLatin1String("zh")) {
        return kChinese;
    }
    throw std::invalid_argument("unsupported locale " + locale.name().toStdString());
}

} // namespace

CurrentLanguage::CurrentLanguage() : _locale{QStringLiteral("en")}, _texts(&kEnglish) {}

CurrentLanguage::~CurrentLanguage() {
    dispose();
}

void CurrentLanguage::setLocale(const UiLocale& locale) {
    // Looked up before the comparison and the assignments, so an unsupported language throws while
    // the old locale and texts still stand.
    const AppLocalizations& texts = catalogueOf(locale);
    if (locale == _locale) {
        return;
    }
    _locale = locale;
    _texts = &texts;
    notifyListeners();
}

CurrentLanguage& currentLanguage() {
    static CurrentLanguage instance;
    return instance;
}

const AppLocalizations& l10n() {
    return currentLanguage().texts();
}

} // namespace tovik
