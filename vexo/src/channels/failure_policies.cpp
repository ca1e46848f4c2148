/*
 * Coroutine wrappers that await one channel call and settle what its failure turns into: a
 * substitute value, a logged warning with an empty result, a second computation or the untouched
 * exception.
 */
#include "vexo/src/channels/failure_policies.h"

namespace vexo {
namespace {

void warn(const QString& tag, const QString& text) {
    qWarning("%s: %s", qPrintable(tag), qPrintable(text));
}

} // namespace

QCoro::Task<Value> orNeutral(QCoro::Task<Value> call, Value neutral) {
    try {
        co_return co_await std::move(call);
    } catch (const PlatformException&) {
    } catch (const MissingPluginException&) {
    }
    co_return neutral;
}

QCoro::Task<std::optional<Value>> logAndContinue(QCoro::Task<Value> call, QString tag, QString what,
                                                 MissingPluginLog missing) {
    try {
        co_return co_await std::move(call);
    } catch (const PlatformException& error) {
        warn(tag, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.what())));
    } catch (const MissingPluginException& error) {
        if (missing == MissingPluginLog::Logged) {
            warn(tag, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.what())));
        }
    }
    // Reached only after a caught channel failure, so an empty optional stays distinct from a call
    // that succeeded with a null Value.
    co_return std::nullopt;
}

QCoro::Task<Value> withFallback(QCoro::Task<Value> call,
                                std::function<QCoro::Task<Value>()> fallback) {
    try {
        co_return co_await std::move(call);
    } catch (...) {
    }
    // Awaited after the handler because C++ forbids co_await inside a catch block. The first
    // failure is gone by then, so the caller sees the fallback's own result or exception.
    co_return co_await fallback();
}

QCoro::Task<Value> propagated(QCoro::Task<Value> call) {
    co_return co_await std::move(call);
}

} // namespace vexo
