#pragma once

#include "app/l10n/app_localizations.h"

namespace tovik {

// The catalogue of the interface's current language, which `App::l10n` answers and every
// widget reads when it paints. English until the start-up picks the language. The two
// catalogues live as long as the process, so a reference stays valid across switches.
const AppLocalizations& l10n();

// Makes the catalogue of `locale` the current one; throws std::invalid_argument for an
// unsupported language. Widgets learn of the switch from the App's locale notifier.
void setL10n(const UiLocale& locale);

} // namespace tovik
