/*
 * Turns a failed call into a sentence for the user: an exception is first sorted into an
 * RpcFailure, then the kind picks the text.
 */
#include "app/l10n/rpc_error_text.h"

#include "app/l10n/app_localizations.h"

namespace tovik {

QString rpcErrorText(const AppLocalizations& texts, RpcFailure failure) {
    switch (failure) {
    case RpcFailure::notAvailableYet:
        return texts.rpcNotAvailableYet();
    case RpcFailure::timedOut:
        return texts.rpcTimedOut();
    case RpcFailure::unreachable:
        return texts.rpcUnreachable();
    case RpcFailure::other:
        break;
    }
    // Reached by `other`, and by a value outside the listed kinds.
    return texts.somethingWentWrong();
}

QString rpcErrorText(const AppLocalizations& texts, const std::exception_ptr& error) {
    return rpcErrorText(texts, rpcFailureOf(error));
}

} // namespace tovik
