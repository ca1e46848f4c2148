#pragma once

#include <QString>

#include <exception>

namespace tovik {

class AppLocalizations;

// The kind of a failed server call, as the screens tell failures apart.
enum class RpcErrorKind {
    unimplemented, // the service does not offer the command: retrying is pointless
    timedOut,      // no answer in time: a reconnection may cure it
    unreachable,   // the service could not be reached: a reconnection may cure it
    other,
};

RpcErrorKind rpcErrorKind(const std::exception_ptr& error);

// The text shown for a failed server call, by the kind of failure.
QString rpcErrorText(const AppLocalizations& texts, RpcErrorKind kind);
QString rpcErrorText(const AppLocalizations& texts, const std::exception_ptr& error);

} // namespace tovik
