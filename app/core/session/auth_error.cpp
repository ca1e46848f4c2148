/*
 * Turns the exception of a failed login, registration or activation into an AuthError value. A
 * refusal code from the service is looked at first, and when it names no known reason the kind of
 * call failure decides.
 */
#include "app/core/session/auth_error.h"

#include "app/net/rpc_exceptions.h"

namespace tovik {
namespace {

constexpr int kInvalidActivationCode = 1005;

// The failure as a log line would read it.
QString describe(const std::exception_ptr& error) {
    // An exception_ptr can only be inspected by rethrowing it. A null pointer and a type outside
    // both handlers end in the empty string.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RpcException& failure) {
        return failure.toString();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return {};
}

AuthError::Reason reasonOfCallFailure(const std::exception_ptr& error) {
    switch (rpcFailureOf(error)) {
    case RpcFailure::notAvailableYet:
        return AuthError::Reason::notAvailableYet;
    case RpcFailure::timedOut:
        return AuthError::Reason::timedOut;
    case RpcFailure::unreachable:
        return AuthError::Reason::unreachable;
    case RpcFailure::other:
        break;
    }
    return AuthError::Reason::other;
}

AuthError::Reason reasonOf(const std::exception_ptr& error, bool activation) {
    // Without a refusal code the value is 0, which matches no case below, so the failure is
    // classified as a call failure.
    const int code = refusalCode(error).value_or(0);
    // Activation knows 1005 alone: a 1001 there goes to reasonOfCallFailure() instead of becoming
    // usernameTaken.
    if (activation) {
        return code == kInvalidActivationCode ? AuthError::Reason::invalidActivationCode
                                              : reasonOfCallFailure(error);
    }
    switch (code) {
    case 404:
    case 1000:
    case 1004:
        return AuthError::Reason::wrongCredentials;
    case 1001:
        return AuthError::Reason::usernameTaken;
    case 1002:
        return AuthError::Reason::passwordRule;
    case 1003:
        return AuthError::Reason::invalidNickname;
    default:
        return reasonOfCallFailure(error);
    }
}

} // namespace

AuthError AuthError::of(const std::exception_ptr& error, bool activation) {
    return AuthError{reasonOf(error, activation), describe(error)};
}

} // namespace tovik
