/*
 * Turns the reason of a failed attempt into a text for the user. Reasons tied to what was entered
 * have their own texts, while availability, timeout and connection failures share the wording of
 * rpcErrorText().
 */
#include "app/pages/auth/auth_error_text.h"

#include "app/core/session/session_auth.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/rpc_error_text.h"

namespace tovik {

QString authErrorText(const AuthError& error, const AppLocalizations& l10n) {
    using Reason = AuthError::Reason;
    // There is no default case, so compilers can warn about a reason left out. Whatever leaves the
    // switch gets the general text.
    switch (error.reason) {
    case Reason::wrongCredentials:
        return l10n.usernameOrPasswordIncorrect();
    case Reason::usernameTaken:
        return l10n.usernameAlreadyExists();
    case Reason::passwordRule:
        return l10n.passwordRuleError();
    case Reason::invalidNickname:
        return l10n.invalidNickname();
    case Reason::invalidActivationCode:
        return l10n.invalidActivationCode();
    case Reason::notAvailableYet:
        return rpcErrorText(l10n, RpcFailure::notAvailableYet);
    case Reason::timedOut:
        return rpcErrorText(l10n, RpcFailure::timedOut);
    case Reason::unreachable:
        return rpcErrorText(l10n, RpcFailure::unreachable);
    case Reason::other:
        break;
    }
    return rpcErrorText(l10n, RpcFailure::other);
}

} // namespace tovik
