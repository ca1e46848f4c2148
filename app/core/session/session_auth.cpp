#include "app/core/session/session_auth.h"

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/platform/credential_store.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <stdexcept>

namespace tovik {
namespace {

const vexo::Logger& sessionAuthLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("session"));
    return logger;
}

constexpr int kSessionRefused = 1006;
constexpr int kInvalidActivationCode = 1005;

// The failure as a log line would read it.
QString describe(const std::exception_ptr& error) {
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
    const int code = refusalCode(error).value_or(0);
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
    _transport.onRefused = nullptr;
    stop();
}

void SessionAuth::restore(proto::User user, QString token, bool activated) {
    _user = std::move(user);
    _token = std::move(token);
    _activated = activated;
}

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

// ---- connecting ----

QCoro::Task<void> SessionAuth::connectToServer() {
    if (_handshakeDone) {
        co_return;
    }
    // Named: g++ 12 destroys a converted temporary argument of a coroutine call twice.
    const std::function<QCoro::Task<void>()> work = [this] { return runConnect(); };
    co_await _connectFlight.join(work);
}

QCoro::Task<void> SessionAuth::runConnect() {
    const auto self = vexo::weak(this);
    co_await openWithGatewayFallback();
    if (!self) {
        co_return;
    }
    co_await handshake();
}

QCoro::Task<void> SessionAuth::openWithGatewayFallback() {
    const auto self = vexo::weak(this);
    if (_account.configService().gateways().empty()) {
        co_await _connection.open();
        co_return;
    }
    if (!(co_await tryEveryGateway()).error || !self) {
        co_return;
    }
    co_await _account.refreshServerConfig();
    if (!self) {
        co_return;
    }
    if (const auto second = co_await tryEveryGateway(); second.error) {
        std::rethrow_exception(second.error);
    }
}

QCoro::Task<SessionAuth::PassOutcome> SessionAuth::tryEveryGateway() {
    const auto self = vexo::weak(this);
    const int attempts = static_cast<int>(_account.configService().gateways().size());
    std::exception_ptr last;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            co_await _connection.open();
            co_return PassOutcome{};
        } catch (...) {
            last = std::current_exception();
        }
        if (!self) {
            co_return PassOutcome{last};
        }
        sessionAuthLog().w("open failed on gateway attempt", last,
                           {{QStringLiteral("attempt"), attempt}});
        if (auto* owner = _account.appSession()) {
            owner->rotateActiveGateway();
        }
    }
    co_return PassOutcome{last};
}

QCoro::Task<void> SessionAuth::handshake() {
    const std::function<QCoro::Task<void>()> work = [this] { return runHandshake(); };
    co_await _handshakeFlight.join(work);
}

QCoro::Task<void> SessionAuth::runHandshake() {
    const auto self = vexo::weak(this);
    co_await sendConnect();
    if (!self) {
        co_return;
    }
    if (_user && _token) {
        bool refused = false;
        try {
            co_await sendAuth();
        } catch (const RpcServerException&) {
            refused = true;
        }
        if (!self) {
            co_return;
        }
        if (refused) {
            // With 1006 the refusal observer has logged the account out already, and the reset
            // finds the graph no longer current.
            clearRestoredAuth();
            co_return;
        }
    }
    _handshakeDone = true;
    notify();
}

QCoro::Task<void> SessionAuth::sendConnect() {
    const auto self = vexo::weak(this);
    auto& configs = _account.configService();
    proto::ConnectReq request;
    request.setDeviceInfo(deviceInfo());
    request.setServerConfigVersion(configs.config().version());
    const proto::ConnectResp reply = co_await _account.client().connect(request);
    if (!self) {
        co_return;
    }
    if (!reply.newServerConfig().isEmpty()) {
        const bool accepted = configs.applyEncrypted(reply.newServerConfig().toByteArray());
        sessionAuthLog().i("CONNECT carried new_server_config",
                           {{QStringLiteral("accepted"), accepted},
                            {QStringLiteral("newVersion"), configs.config().version()}});
    }
}

QCoro::Task<void> SessionAuth::sendAuth() {
    const auto self = vexo::weak(this);
    proto::AuthReq request;
    request.setUid(static_cast<std::int32_t>(_user ? _user->uid() : 0));
    request.setToken(_token.value_or(QString()));
    const proto::AuthResp reply = co_await _account.client().auth(request);
    if (!self) {
        co_return;
    }
    _sessionId = reply.sessionId();
    _transport.markAuthReady();
    if (!_temporaryPassword) {
        registerSession();
    }
}

void SessionAuth::registerSession() {
    _reportedBackground.reset();
    // Push registration has nothing to do on this platform.
    vexo::detach(syncAppState());
}

QCoro::Task<void> SessionAuth::syncAppState() {
    const auto self = vexo::weak(this);
    if (!_sessionId || _reportedBackground == false) {
        co_return;
    }
    try {
        proto::UpdateAppStateReq request;
        request.setBackground(false);
        co_await _account.client().updateAppState(request);
        if (!self) {
            co_return;
        }
        _reportedBackground = false;
    } catch (...) {
        sessionAuthLog().w("UpdateAppState failed", std::current_exception());
    }
}

void SessionAuth::onConnectionStateChanged() {
    if (_stopped) {
        return;
    }
    const ConnectionPhase phase = _connection.state().value().phase;
    const bool lost =
        phase == ConnectionPhase::reconnecting || phase == ConnectionPhase::disconnected;
    if (lost && _handshakeDone) {
        sessionAuthLog().i("socket lost");
        _handshakeDone = false;
        _transport.markAuthLost();
        notify();
    } else if (phase == ConnectionPhase::connected && !_handshakeDone && _user) {
        vexo::detach(handshakeAfterReconnect());
    }
}

QCoro::Task<void> SessionAuth::handshakeAfterReconnect() {
    const auto self = vexo::weak(this);
    try {
        co_await handshake();
    } catch (...) {
        sessionAuthLog().w("handshake on reconnect failed", std::current_exception());
        if (self) {
            _connection.recycle();
        }
        co_return;
    }
    if (!self || !_handshakeDone || !_activated || _temporaryPassword) {
        co_return;
    }
    try {
        co_await _account.loadAllSections();
    } catch (...) {
        sessionAuthLog().w("catch-up on reconnect failed", std::current_exception());
    }
}

void SessionAuth::reauthInBackground() {
    vexo::detach(reauthAndLoad());
}

QCoro::Task<void> SessionAuth::reauthAndLoad() {
    const auto self = vexo::weak(this);
    try {
        co_await connectToServer();
        if (!self) {
            co_return;
        }
        notify();
    } catch (...) {
        sessionAuthLog().w("reauth failed", std::current_exception());
    }
}

QCoro::Task<void> SessionAuth::forceReconnect() {
    const auto self = vexo::weak(this);
    co_await _connection.tearDown();
    if (!self) {
        co_return;
    }
    co_await connectToServer();
}

QCoro::Task<void> SessionAuth::ensureConnected() {
    if (_handshakeDone) {
        co_return;
    }
    if (_stopped) {
        throw RpcUnavailableException(0, QStringLiteral("the account session has ended"));
    }
    vexo::Promise<void> waiter;
    _connectedWaiters.push_back(waiter);
    co_await waiter.result();
}

void SessionAuth::onRefused(const RpcServerException& refusal) {
    if (refusal.code() != kSessionRefused || !_user || _temporaryPassword || !_account.current() ||
        _account.loggingOut()) {
        return;
    }
    vexo::detach(_account.logout());
}

void SessionAuth::clearRestoredAuth() {
    _transport.markAuthLost();
    _account.resetToLoggedOut();
}

// ---- signing in ----

QCoro::Task<void> SessionAuth::freshConnect() {
    const auto self = vexo::weak(this);
    co_await _connection.close();
    if (!self) {
        co_return;
    }
    _handshakeDone = false;
    co_await connectToServer();
}

QCoro::Task<void> SessionAuth::persistAuth() {
    const auto self = vexo::weak(this);
    if (!_user || !_token) {
        co_return;
    }
    bool refused = false;
    try {
        co_await _account.deviceDb().writeAuth(_user->uid(), *_token, _activated);
    } catch (const CredentialStoreUnavailable& error) {
        sessionAuthLog().w("the credential store refused the sign-in: it holds for this run only",
                           {{"reason", QString::fromUtf8(error.what())}});
        refused = true;
    }
    if (!self) {
        co_return;
    }
    _signInKept = !refused;
    // An earlier saved sign-in of another account must not come back at the next start in place
    // of this one. The same account's stays: its token waits in the keyring for a start where the
    // keyring answers again.
    if (refused && _account.deviceDb().savedAuthUid() != _user->uid()) {
        try {
            co_await _account.deviceDb().clearAuth();
        } catch (...) {
        }
    }
}

QCoro::Task<void> SessionAuth::login(QString username, QString password) {
    const auto self = vexo::weak(this);
    co_await freshConnect();
    if (!self) {
        co_return;
    }
    proto::LoginReq request;
    request.setUsername(username);
    request.setPassword(password);
    const proto::LoginResp reply = co_await _account.client().login(request);
    if (!self) {
        co_return;
    }
    SignIn signIn{reply.user(), reply.token(), reply.activated(), std::nullopt, false};
    if (reply.shouldChangePassword()) {
        signIn.temporaryPassword = password;
    }
    co_await adoptSignIn(std::move(signIn));
}

QCoro::Task<void> SessionAuth::registerAccount(QString username, QString password,
                                               QString nickname) {
    const auto self = vexo::weak(this);
    co_await freshConnect();
    if (!self) {
        co_return;
    }
    proto::RegisterReq request;
    request.setUsername(username);
    request.setPassword(password);
    request.setNickname(nickname);
    const proto::RegisterResp reply = co_await _account.client().registerAccount(request);
    if (!self) {
        co_return;
    }
    SignIn signIn{reply.user(), reply.token(), false, std::nullopt, true};
    co_await adoptSignIn(std::move(signIn));
}

QCoro::Task<void> SessionAuth::adoptSignIn(SignIn signIn) {
    const auto self = vexo::weak(this);
    const std::int64_t uid = signIn.user.uid();
    if (_account.bound() && _account.boundUid() != uid) {
        // This graph's database belongs to another account: carry on in a fresh graph. The
        // earlier sign-in is cleared first, so that its removal cannot overtake the new one's.
        try {
            co_await _account.deviceDb().clearAuth();
        } catch (...) {
            sessionAuthLog().w("clearing the saved sign-in failed", std::current_exception());
        }
        if (!self) {
            co_return;
        }
        auto* owner = _account.appSession();
        if (!owner || !_account.current() || _account.loggingOut()) {
            throw std::logic_error("SessionAuth: the account session was replaced during sign-in");
        }
        owner->replaceGraph(_account);
        AccountSession& fresh = owner->account(); // used before the await only
        co_await fresh.auth().adoptSignIn(std::move(signIn));
        co_return;
    }
    _user = std::move(signIn.user);
    _token = std::move(signIn.token);
    _activated = signIn.activated;
    _temporaryPassword = std::move(signIn.temporaryPassword);
    if (!_account.bound()) {
        co_await _account.bindAccount(uid);
        if (!self) {
            co_return;
        }
    }
    if (const auto& cacheUser = _account.hooks().cacheUser) {
        cacheUser(*_user);
    }
    _account.db().upsertUser(*_user);
    if (!_temporaryPassword) {
        co_await persistAuth();
        if (!self) {
            co_return;
        }
        if (!signIn.registration && _activated) {
            co_await authAndLoad();
            if (!self) {
                co_return;
            }
        }
    }
    if (!_handshakeDone && (_temporaryPassword || !_activated)) {
        // Handed over to a graph whose link is not up yet: what comes next needs it.
        reauthInBackground();
    }
    notify();
}

QCoro::Task<void> SessionAuth::authAndLoad() {
    const auto self = vexo::weak(this);
    if (!_token || !_user) {
        co_return;
    }
    if (_handshakeDone) {
        co_await sendAuth();
        if (!self) {
            co_return;
        }
        co_await load();
        co_return;
    }
    // No link is up (a graph that took over a sign-in, or a link lost after the answer): the
    // handshake on a new link sends AUTH, and the link's listener runs the catch-up after it.
    _account.hydrateFromDb();
    co_await connectToServer();
}

QCoro::Task<void> SessionAuth::load() {
    const auto self = vexo::weak(this);
    _account.hydrateFromDb();
    co_await _account.loadAllSections();
}

QCoro::Task<void> SessionAuth::activate(QString code) {
    const auto self = vexo::weak(this);
    co_await sendAuth();
    if (!self) {
        co_return;
    }
    proto::ActivateReq request;
    request.setActivationCode(code);
    co_await _account.client().activate(request);
    if (!self) {
        co_return;
    }
    _activated = true;
    co_await persistAuth();
    if (!self) {
        co_return;
    }
    co_await _account.loadAllSections();
    if (!self) {
        co_return;
    }
    notify();
}

QCoro::Task<void> SessionAuth::changeTemporaryPassword(QString newPassword) {
    const auto self = vexo::weak(this);
    if (!_temporaryPassword) {
        throw std::logic_error("SessionAuth: no forced password change is pending");
    }
    if (!_transport.isOpen()) {
        co_await sendAuth();
        if (!self) {
            co_return;
        }
    }
    proto::UpdatePasswordReq request;
    request.setOldPassword(*_temporaryPassword);
    request.setNewPassword(newPassword);
    co_await _account.client().updatePassword(request);
    if (!self) {
        co_return;
    }
    _temporaryPassword.reset();
    co_await persistAuth();
    if (!self) {
        co_return;
    }
    registerSession();
    if (_activated) {
        co_await load();
        if (!self) {
            co_return;
        }
    }
    notify();
}

QCoro::Task<void> SessionAuth::changePassword(QString oldPassword, QString newPassword) {
    const auto self = vexo::weak(this);
    proto::UpdatePasswordReq request;
    request.setOldPassword(oldPassword);
    request.setNewPassword(newPassword);
    co_await _account.client().updatePassword(request);
}

// ---- screen actions ----

QCoro::Task<void> SessionAuth::submitAuth(QString username, QString password, QString nickname) {
    // Named: g++ 12 destroys a converted temporary argument of a coroutine call twice.
    std::function<QCoro::Task<void>()> action;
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
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (error) {
        _authError = AuthError::of(error, activation);
    }
    _busy = false;
    notify();
}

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
