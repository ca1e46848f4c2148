#pragma once

#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace tovik {

// A request that did not end with a status-0 response. Callers tell the kinds apart by type:
// unavailable and timed out are network conditions a later attempt may cure, a server refusal
// is not, unimplemented means the service does not offer the command.
class RpcException : public std::exception {
public:
    int command() const { return _command; }

    // The text form, for example "RpcUnimplementedException(command=24)".
    const QString& toString() const { return _text; }
    const char* what() const noexcept override { return _what.c_str(); }

protected:
    RpcException(int command, QString text);

private:
    int _command;
    QString _text;
    std::string _what;
};

// The service refused the request with a status other than 0 and 501.
class RpcServerException final : public RpcException {
public:
    RpcServerException(int command, int code, std::optional<QString> message = std::nullopt);

    int code() const { return _code; }
    // The error text of a status-400 answer, when it carried one.
    const std::optional<QString>& message() const { return _message; }

private:
    int _code;
    std::optional<QString> _message;
};

// The service answered with status 501: it does not offer the command.
class RpcUnimplementedException final : public RpcException {
public:
    explicit RpcUnimplementedException(int command);
};

// No response arrived within the request's time-out.
class RpcTimeoutException final : public RpcException {
public:
    RpcTimeoutException(int command, std::chrono::microseconds timeout);

    std::chrono::microseconds timeout() const { return _timeout; }

private:
    std::chrono::microseconds _timeout;
};

// The request could not be sent, or the link went away while it waited. The cause is a text
// ("not connected", "socket lost", "recycled", "tear down", "connection closed") or the error
// that made it fail.
class RpcUnavailableException final : public RpcException {
public:
    using Cause = std::variant<QString, std::exception_ptr>;

    RpcUnavailableException(int command, Cause cause);

    const Cause& cause() const { return _cause; }
    // The text of the cause: the text itself, or the error's text form.
    QString causeText() const;

private:
    Cause _cause;
};

// What kind of failure a failed call was, as the interface tells it apart: a command the service
// does not offer, no answer in time, a service that cannot be reached, anything else.
enum class RpcFailure { notAvailableYet, timedOut, unreachable, other };
RpcFailure rpcFailureOf(const std::exception_ptr& error);

// The status of a refusal by the service, when `error` is one.
std::optional<int> refusalCode(const std::exception_ptr& error);

// A duration as hours:minutes:seconds with six decimals; 15 s is "0:00:15.000000".
QString durationText(std::chrono::microseconds duration);

} // namespace tovik
