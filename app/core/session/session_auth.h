#pragma once

#include "app/core/session/auth_error.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/single_flight.h"
#include "vexo/src/async/weak.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vexo {
class Logger;
}

namespace tovik {

class AccountSession;
class ConcurrentTransport;
class Connection;
class RpcServerException;

// The sign-in state machine of one account graph: connecting (every configured gateway, then
// once more after a configuration refresh), the handshake on every new link (CONNECT, then AUTH
// when somebody is signed in), login, registration, activation, the forced change of a
// temporary password and the reaction to a refused session. The sign-in screens and the router
// read its state; every change they see is announced through the graph's `rebuild`.
//
// Sign-in states: signed out (no user); forced password change (a temporary password is
// pending); awaiting activation; signed in.
class SessionAuth : public vexo::HasWeak {
public:
    // The device description sent in every CONNECT.
    static proto::DeviceInfo deviceInfo();

    // Installs the refusal observer on `transport`.
    SessionAuth(AccountSession& account, Connection& connection, ConcurrentTransport& transport);
    ~SessionAuth();
    SessionAuth(const SessionAuth&) = delete;
    SessionAuth& operator=(const SessionAuth&) = delete;

    // ---- state ----
    const std::optional<proto::User>& user() const { return _user; }
    bool signedIn() const { return _user.has_value(); }
    // A newer record of the signed-in user, pushed by the service; ignored for any other uid.
    void refreshUser(const proto::User& user) {
        if (_user && _user->uid() == user.uid()) {
            _user = user;
        }
    }
    const std::optional<QString>& token() const { return _token; }
    const std::optional<QString>& sessionId() const { return _sessionId; }
    bool handshakeDone() const { return _handshakeDone; }
    bool activated() const { return _activated; }
    // Whether the sign-in was kept for the next start: false once the credential store refused
    // the token (the sign-in then holds for this run only), nothing before the first attempt.
    std::optional<bool> signInKept() const { return _signInKept; }
    bool busy() const { return _busy; }
    const std::optional<AuthError>& authError() const { return _authError; }
    bool isLoginMode() const { return _isLoginMode; }
    bool passwordChangePending() const { return _temporaryPassword.has_value(); }
    const std::optional<QString>& pendingActivationCode() const { return _pendingActivationCode; }

    // A restored sign-in (start-up) or one handed over from another graph.
    void restore(proto::User user, QString token, bool activated);

    // ---- connecting ----
    // Opens a link (walking the gateways) and completes the handshake; at once when done.
    QCoro::Task<void> connectToServer();
    QCoro::Task<void> handshake();
    // Completes once the handshake is done; no time limit. Fails when the graph is disposed.
    QCoro::Task<void> ensureConnected();
    // Drops the link and connects again.
    QCoro::Task<void> forceReconnect();
    // Connects (and so catches up) without anybody waiting; failures are logged.
    void reauthInBackground();
    QCoro::Task<void> reauthAndLoad();

    // ---- signing in ----
    QCoro::Task<void> login(QString username, QString password);
    // The register command (`register` is a C++ keyword).
    QCoro::Task<void> registerAccount(QString username, QString password, QString nickname);
    QCoro::Task<void> activate(QString code);
    // Only while a forced change is pending.
    QCoro::Task<void> changeTemporaryPassword(QString newPassword);
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);
    // AUTH, then the local data and the catch-up; nothing without a user and token.
    QCoro::Task<void> authAndLoad();
    // Keeps the sign-in for the next start. Without a usable credential store the sign-in goes
    // on for this run only (`signInKept` false); the token is never written anywhere else.
    QCoro::Task<void> persistAuth();

    // ---- screen actions: they never fail, failures become `authError` ----
    QCoro::Task<void> submitAuth(QString username, QString password, QString nickname);
    QCoro::Task<void> submitRegister(QString username, QString password, QString nickname);
    QCoro::Task<void> submitActivation(QString code);
    void toggleMode();
    void clearAuthError();
    void setPendingActivationCode(QString code);
    void clearPendingActivationCode();

    // ---- reactions ----
    void onConnectionStateChanged();
    void clearRestoredAuth();

    // Stops reacting and fails whoever waits in `ensureConnected`; part of the graph's disposal.
    void stop();

private:
    // What a login or registration answered.
    struct SignIn {
        proto::User user;
        QString token;
        bool activated = false;
        std::optional<QString> temporaryPassword;
        bool registration = false;
    };

    QCoro::Task<void> openWithGatewayFallback();
    // The last open error of a pass over every gateway; none when one opened.
    struct PassOutcome {
        std::exception_ptr error;
    };
    QCoro::Task<PassOutcome> tryEveryGateway();
    QCoro::Task<void> runConnect();
    QCoro::Task<void> runHandshake();
    QCoro::Task<void> sendConnect();
    QCoro::Task<void> sendAuth();
    void registerSession();
    QCoro::Task<void> syncAppState();
    QCoro::Task<void> handshakeAfterReconnect();
    QCoro::Task<void> freshConnect();
    QCoro::Task<void> load();
    QCoro::Task<void> adoptSignIn(SignIn signIn);
    QCoro::Task<void> submit(std::function<QCoro::Task<void>()> action, bool activation);
    void onRefused(const RpcServerException& error);
    void notify();
    static const vexo::Logger& authLog();

    AccountSession& _account;
    Connection& _connection;
    ConcurrentTransport& _transport;

    std::optional<proto::User> _user;
    std::optional<QString> _token;
    std::optional<QString> _sessionId;
    bool _handshakeDone = false;
    bool _activated = false;
    std::optional<bool> _signInKept;
    bool _busy = false;
    std::optional<AuthError> _authError;
    bool _isLoginMode = true;
    std::optional<QString> _temporaryPassword;
    std::optional<QString> _pendingActivationCode;
    std::optional<bool> _reportedBackground;
    bool _stopped = false;

    vexo::SingleFlight _connectFlight;
    vexo::SingleFlight _handshakeFlight;
    std::vector<vexo::Promise<void>> _connectedWaiters;
};

} // namespace tovik
