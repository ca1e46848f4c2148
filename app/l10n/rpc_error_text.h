#pragma once

#include "app/net/rpc_exceptions.h"

#include <QString>

#include <exception>

namespace tovik {

class AppLocalizations;

// The text shown for a failed server call, by the kind of failure: not offered by the service,
// no answer in time, service not reachable, anything else.
QString rpcErrorText(const AppLocalizations& texts, RpcFailure failure);
QString rpcErrorText(const AppLocalizations& texts, const std::exception_ptr& error);

} // namespace tovik
