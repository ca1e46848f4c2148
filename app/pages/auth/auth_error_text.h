#pragma once

#include <QString>

namespace tovik {

class AppLocalizations;
struct AuthError;

// What the sign-in screens show for a failed sign-in, registration or activation, in the
// language of `l10n`.
QString authErrorText(const AuthError& error, const AppLocalizations& l10n);

} // namespace tovik
