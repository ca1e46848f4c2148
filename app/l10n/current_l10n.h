#pragma once

#include "app/l10n/app_localizations.h"
#include "vexo/src/core/emitter.h"

namespace tovik {

// The language of the interface: its locale, the catalogue of that language, and a notification
// after every switch. Widgets read texts from `l10n()` when they lay out or paint, and read them
// again when this notifies. English until the start-up picks the language. The catalogues live
// as long as the process, so a reference to one stays valid across switches.
class CurrentLanguage final : public vexo::Emitter {
public:
    CurrentLanguage();
    ~CurrentLanguage() override;

    const UiLocale& locale() const { return _locale; }
    const AppLocalizations& texts() const { return *_texts; }

    // Makes `locale` current; notifies when it differs from the current one. Throws
    // std::invalid_argument for an unsupported language (and changes nothing then).
    void setLocale(const UiLocale& locale);

private:
    UiLocale _locale;
    const AppLocalizations* _texts;
};

CurrentLanguage& currentLanguage();

// The catalogue of the current language.
const AppLocalizations& l10n();

} // namespace tovik
