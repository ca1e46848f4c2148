#pragma once

// The five ways a binding treats a failed native call. Each binding picks one per operation:
//
//   neutral value     both channel failures give a neutral result; anything else propagates
//   log and continue  channel failures are logged as warnings and the call completes
//   translate         a platform error becomes the binding's own exception
//   fall back         any failure is replaced by an in-process implementation
//   propagate         the failure reaches the caller unchanged
//
// "Channel failures" are the two kinds the channel layer produces: a PlatformException (the
// native side answered with an error) and a MissingPluginException (no handler, or the method is
// not implemented).

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/value.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <functional>
#include <optional>

namespace vexo {

QCoro::Task<Value> orNeutral(QCoro::Task<Value> call, Value neutral);

enum class MissingPluginLog { Silent, Logged };

// Platform errors are logged as "<what>: <error>" under `tag`; a missing plug-in is logged or
// silent as asked. Gives the result, or nothing after a logged or silent failure. Failures that
// are not channel failures still reach the caller.
QCoro::Task<std::optional<Value>>
logAndContinue(QCoro::Task<Value> call, QString tag, QString what,
               MissingPluginLog missing = MissingPluginLog::Logged);

template <typename BindingException>
requires std::constructible_from<BindingException, const PlatformError&> QCoro::Task<Value>
translated(QCoro::Task<Value> call) {
    std::optional<PlatformError> failed;
    try {
        co_return co_await std::move(call);
    } catch (const PlatformException& error) {
        failed = error.error();
    }
    throw BindingException(*failed);
}

QCoro::Task<Value> withFallback(QCoro::Task<Value> call,
                                std::function<QCoro::Task<Value>()> fallback);

// Spelled out so that a binding states its choice even when it changes nothing.
QCoro::Task<Value> propagated(QCoro::Task<Value> call);

} // namespace vexo
