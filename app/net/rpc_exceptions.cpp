/*
 * Builds the text of each RPC failure once, at construction, and sorts caught errors back into
 * kinds. The constructors pass a finished text to the base class, which serves both toString and
 * what from it. refusalCode and rpcFailureOf work the other way: they rethrow a stored exception
 * and let the catch clauses pick out its type.
 */
#include "app/net/rpc_exceptions.h"

#include "vexo/src/core/error_report.h"

#include <cstdlib>

namespace tovik {

namespace {

// A free function because the constructor needs the text for its base class, before the _cause
// member exists.
QString causeTextOf(const RpcUnavailableException::Cause& cause) {
    if (const auto* text = std::get_if<QString>(&cause)) {
        return *text;
    }
    return vexo::errorText(std::get<std::exception_ptr>(cause));
}

} // namespace

// _what is built from _text, not from the moved-from parameter, so _text must stay declared before
// it. Storing the string keeps the pointer from what() valid as long as the exception lives.
RpcException::RpcException(int command, QString text)
    : _command(command), _text(std::move(text)), _what(_text.toStdString()) {}

// The message is filled in last, so a "%1" inside it is not taken for a placeholder. The base
// class is initialised before _message, so the text is read before the move.
RpcServerException::RpcServerException(int command, int code, std::optional<QString> message)
    : RpcException(
          command,
          message && !message->isEmpty()
              ? QStringLiteral("RpcServerException(command=%1, code=%2, message=\"%3\")")
                    .arg(command)
                    .arg(code)
                    .arg(*message)
              : QStringLiteral("RpcServerException(command=%1, code=%2)").arg(command).arg(code))
    , _code(code)
    , _message(std::move(message)) {}

RpcUnimplementedException::RpcUnimplementedException(int command)
    : RpcException(command, QStringLiteral("RpcUnimplementedException(command=%1)").arg(command)) {}

RpcTimeoutException::RpcTimeoutException(int command, std::chrono::microseconds timeout)
    : RpcException(command, QStringLiteral("RpcTimeoutException(command=%1, timeout=%2)")
                                .arg(command)
                                .arg(durationText(timeout)))
    , _timeout(timeout) {}

RpcUnavailableException::RpcUnavailableException(int command, Cause cause)
    : RpcException(command, QStringLiteral("RpcUnavailableException(command=%1, cause=%2)")
                                .arg(command)
                                .arg(causeTextOf(cause)))
    , _cause(std::move(cause)) {}

QString RpcUnavailableException::causeText() const {
    return causeTextOf(_cause);
}

// For example, 3723000450 µs splits into 1 hour, 2 minutes, 3 seconds and 450 µs, giving
// "1:02:03.000450". Hours are neither padded nor wrapped into days, and the sign is taken off
// first so that the remainders stay positive.
QString durationText(std::chrono::microseconds duration) {
    const bool negative = duration.count() < 0;
    const auto total = static_cast<unsigned long long>(std::llabs(duration.count()));
    const unsigned long long micros = total % 1'000'000;
    const unsigned long long seconds = total / 1'000'000 % 60;
    const unsigned long long minutes = total / 60'000'000 % 60;
    const unsigned long long hours = total / 3'600'000'000ULL;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

std::optional<int> refusalCode(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RpcServerException& refusal) {
        return refusal.code();
    } catch (...) {
    }
    return std::nullopt;
}

// A server refusal has no clause of its own and ends as `other`, as do a null pointer and foreign
// exceptions; refusalCode tells a refusal apart.
RpcFailure rpcFailureOf(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RpcUnimplementedException&) {
        return RpcFailure::notAvailableYet;
    } catch (const RpcTimeoutException&) {
        return RpcFailure::timedOut;
    } catch (const RpcUnavailableException&) {
        return RpcFailure::unreachable;
    } catch (...) {
    }
    return RpcFailure::other;
}

} // namespace tovik
