#include "app/l10n/rpc_error_text.h"

#include "app/l10n/app_localizations.h"
#include "app/net/rpc_exceptions.h"

namespace tovik {

QString rpcErrorText(const AppLocalizations& texts, const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RpcUnimplementedException&) {
        return texts.rpcNotAvailableYet();
    } catch (const RpcTimeoutException&) {
        return texts.rpcTimedOut();
    } catch (const RpcUnavailableException&) {
        return texts.rpcUnreachable();
    } catch (...) {
    }
    return texts.somethingWentWrong();
}

} // namespace tovik
