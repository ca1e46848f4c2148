#include "app/l10n/rpc_error_text.h"

#include "app/l10n/app_localizations.h"
#include "app/net/rpc_exceptions.h"

namespace tovik {

RpcErrorKind rpcErrorKind(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RpcUnimplementedException&) {
        return RpcErrorKind::unimplemented;
    } catch (const RpcTimeoutException&) {
        return RpcErrorKind::timedOut;
    } catch (const RpcUnavailableException&) {
        return RpcErrorKind::unreachable;
    } catch (...) {
    }
    return RpcErrorKind::other;
}

QString rpcErrorText(const AppLocalizations& texts, RpcErrorKind kind) {
    switch (kind) {
    case RpcErrorKind::unimplemented:
        return texts.rpcNotAvailableYet();
    case RpcErrorKind::timedOut:
        return texts.rpcTimedOut();
    case RpcErrorKind::unreachable:
        return texts.rpcUnreachable();
    case RpcErrorKind::other:
        break;
    }
    return texts.somethingWentWrong();
}

QString rpcErrorText(const AppLocalizations& texts, const std::exception_ptr& error) {
    return rpcErrorText(texts, rpcErrorKind(error));
}

} // namespace tovik
