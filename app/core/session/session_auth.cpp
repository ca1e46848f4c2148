/*
 * Ties the sign-in state to its account graph and runs the actions of the sign-in screens. Each
 * submission is packed into a callable for one shared runner, which admits one at a time and turns
 * a thrown failure into the stored error. State changes made here are announced through notify(),
 * which also releases callers waiting for the handshake, while stop() ends those waits with a
 * failure.
 */
#include "app/core/session/session_auth.h"

#include "app/core/session/account_session.h"
#include "app/net/concurrent_transport.h"
#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/log.h"

namespace tovik {

const vexo::Logger& SessionAuth::authLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("session"));
    return logger;
}

proto::DeviceInfo SessionAuth::deviceInfo() {
    proto::DeviceInfo device;
    device.setPlatform(proto::DeviceInfoPlatform::macos);
    device.setAppVersion(QStringLiteral("2.0.2"));
    device.setBuildNumber(44);
    device.setDeviceModel(QStringLiteral("macos"));
    return device;
}

SessionAuth::SessionAuth(AccountSession& account, Connection& connection,
                         ConcurrentTransport& transport)
    : _account(account), _connection(connection), _transport(transport) {
    _transport.onRefused = [this](const RpcServerException& refusal) { onRefused(refusal); };
}

SessionAuth::~SessionAuth() {
    // The callback captures a bare `this` and the transport is not owned here, so it is cleared
    // before the members go.
    _transport.onRefused = nullptr;
    stop();
}

// Announces nothing by itself. With user and token set, the next handshake sends AUTH after
// CONNECT.
void SessionAuth::restore(proto::User user, QString token, bool activated) {
    _user = std::move(user);
    _token = std::move(token);
    _activated = activated;
}

// The flag is set before the waiters fail, so code they resume gets an exception from
// ensureConnected() instead of queueing again. Swapping the list out first keeps the loop intact
// if that code touches it.
void SessionAuth::stop() {
    _stopped = true;
    for (auto& waiter : std::exchange(_connectedWaiters, {})) {
        waiter.fail(std::make_exception_ptr(
            RpcUnavailableException(0, QStringLiteral("the account session has ended"))));
    }
}

void SessionAuth::notify() {
    _account.rebuild();
    if (_handshakeDone) {
        for (auto& waiter : std::exchange(_connectedWaiters, {})) {
            waiter.complete();
        }
    }
}

// ---- screen actions ----

QCoro::Task<void> SessionAuth::submitAuth(QString username, QString password, QString nickname) {
    // Named: g++ 12 destroys a converted temporary argument of a coroutine call twice.
    std::function<QCoro::Task<void>()> action;
    // The mode is read once, before the action starts; toggling it later does not redirect a
    // running submission.
    if (_isLoginMode) {
        action = [this, username, password] { return login(username, password); };
    } else {
        action = [this, username, password, nickname] {
            return registerAccount(username, password, nickname);
        };
    }
    co_await submit(std::move(action), false);
}

QCoro::Task<void> SessionAuth::submitRegister(QString username, QString password,
                                              QString nickname) {
    std::function<QCoro::Task<void>()> action = [this, username, password, nickname] {
        return registerAccount(username, password, nickname);
    };
    co_await submit(std::move(action), false);
}

QCoro::Task<void> SessionAuth::submitActivation(QString code) {
    if (code.isEmpty()) {
        co_return;
    }
    std::function<QCoro::Task<void>()> action = [this, code] { return activate(code); };
    co_await submit(std::move(action), true);
}

// A submission made while another runs is dropped, not queued, and leaves the current error alone.
QCoro::Task<void> SessionAuth::submit(std::function<QCoro::Task<void>()> action, bool activation) {
    if (_busy) {
        co_return;
    }
    const auto self = vexo::weak(this);
    _busy = true;
    _authError.reset();
    notify();
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        // Kept in a local so that no member is written before the check that this object survived
        // the wait.
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (error) {
        _authError = AuthError::of(error, activation);
    }
    // The error and the busy flag are both settled before the single notification, so listeners
    // see them change together.
    _busy = false;
    notify();
}

// An error shown for one form is not carried over to the other.
void SessionAuth::toggleMode() {
    _isLoginMode = !_isLoginMode;
    _authError.reset();
    notify();
}

void SessionAuth::clearAuthError() {
    if (_authError) {
        _authError.reset();
        notify();
    }
}

// An empty code is stored too and then counts as pending.
void SessionAuth::setPendingActivationCode(QString code) {
    _pendingActivationCode = std::move(code);
    notify();
}

void SessionAuth::clearPendingActivationCode() {
    if (_pendingActivationCode) {
        _pendingActivationCode.reset();
        notify();
    }
}

} // namespace tovik
