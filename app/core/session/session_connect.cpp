// Connecting: walking the gateways, the handshake on every new link, reconnects and refusals.

#include "app/core/config/server_config_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

namespace tovik {
namespace {

// The service's refusal of a session it no longer knows.
constexpr int kSessionRefused = 1006;

} // namespace

// Callers that arrive while a connect is running join it, so they share one walk over the
// gateways.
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
    // Goes through the handshake's own flight, because onConnectionStateChanged() may already have
    // started one when the link came up; a second CONNECT on the same link is avoided that way.
    co_await handshake();
}

// Without configured gateways there is a single open, whose error goes straight to the caller.
// Otherwise a failed pass is followed by a configuration refresh and one more pass. With three
// gateways before and after the refresh, that is at most six opens.
QCoro::Task<void> SessionAuth::openWithGatewayFallback() {
    const auto self = vexo::weak(this);
    if (_account.configService().gateways().empty()) {
        co_await _connection.open();
        co_return;
    }
    // The pass is awaited before `self` is tested, so the test reflects the state after the wait.
    // The error of this first pass is dropped; only the second one's reaches the caller.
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

// Returns the last error as a value instead of throwing it, so the caller can await a refresh
// before deciding. The number of attempts is fixed at the start, even if the configuration changes
// during the pass.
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
        authLog().w("open failed on gateway attempt", last, {{QStringLiteral("attempt"), attempt}});
        // The gateway is chosen when a link opens, so moving the index here is what sends the next
        // attempt elsewhere. Without an owning session the index stays as it is.
        if (auto* owner = _account.appSession()) {
            owner->rotateActiveGateway();
        }
    }
    co_return PassOutcome{last};
}

// Both the connect path and the reconnect path come through here and share a running handshake.
QCoro::Task<void> SessionAuth::handshake() {
    const std::function<QCoro::Task<void>()> work = [this] { return runHandshake(); };
    co_await _handshakeFlight.join(work);
}

// When nobody is signed in, CONNECT alone completes the handshake.
QCoro::Task<void> SessionAuth::runHandshake() {
    const auto self = vexo::weak(this);
    co_await sendConnect();
    if (!self) {
        co_return;
    }
    if (_user && _token) {
        bool refused = false;
        // Only an answer from the service counts as a refusal. Any other failure, such as a
        // timeout, passes to the caller: the handshake stays undone and the sign-in is kept for
        // another try.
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
    // Must be set before notify(), which releases the waiters of ensureConnected() only when it
    // finds the flag true.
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
        // A configuration that is not accepted is only logged; the handshake goes on.
        const bool accepted = configs.applyEncrypted(reply.newServerConfig().toByteArray());
        authLog().i("CONNECT carried new_server_config",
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
    // Stored before registerSession(), since syncAppState() gives up without a session id. While a
    // temporary password is pending, the app state is not reported.
    _sessionId = reply.sessionId();
    _transport.markAuthReady();
    if (!_temporaryPassword) {
        registerSession();
    }
}

// Forgets what was reported on the previous session. A leftover false would make syncAppState()
// return early and the new session would not be told.
void SessionAuth::registerSession() {
    _reportedBackground.reset();
    // Push registration has nothing to do on this platform.
    vexo::detach(syncAppState());
}

QCoro::Task<void> SessionAuth::syncAppState() {
    const auto self = vexo::weak(this);
    // An empty optional does not equal false, so the request is skipped only after a successful
    // report: empty sends, false returns.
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
        // The logger is a static one, so this line needs no check that the object still exists.
        authLog().w("UpdateAppState failed", std::current_exception());
    }
}

// Going from reconnecting to disconnected is handled once, as the first loss clears the flag. A
// new link starts a handshake here only for a signed-in user; otherwise connectToServer() does it.
void SessionAuth::onConnectionStateChanged() {
    if (_stopped) {
        return;
    }
    const ConnectionPhase phase = _connection.state().value().phase;
    const bool lost =
        phase == ConnectionPhase::reconnecting || phase == ConnectionPhase::disconnected;
    if (lost && _handshakeDone) {
        authLog().i("socket lost");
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
        authLog().w("handshake on reconnect failed", std::current_exception());
        if (self) {
            // The link is up but has no completed handshake, so it is given to recycle() rather
            // than kept in use.
            _connection.recycle();
        }
        co_return;
    }
    // A refused AUTH makes handshake() return normally with the flag still false, so returning
    // without an exception is not enough to start loading.
    if (!self || !_handshakeDone || !_activated || _temporaryPassword) {
        co_return;
    }
    try {
        co_await _account.loadAllSections();
    } catch (...) {
        authLog().w("catch-up on reconnect failed", std::current_exception());
    }
}

void SessionAuth::reauthInBackground() {
    vexo::detach(reauthAndLoad());
}

// Failures end here in the log, which lets reauthInBackground() detach this task with nobody
// awaiting it.
QCoro::Task<void> SessionAuth::reauthAndLoad() {
    const auto self = vexo::weak(this);
    try {
        co_await connectToServer();
        if (!self) {
            co_return;
        }
        notify();
    } catch (...) {
        authLog().w("reauth failed", std::current_exception());
    }
}

QCoro::Task<void> SessionAuth::forceReconnect() {
    const auto self = vexo::weak(this);
    // connectToServer() returns at once while the handshake counts as done, so the link has to be
    // dropped first; the loss clears the flag in onConnectionStateChanged().
    co_await _connection.tearDown();
    if (!self) {
        co_return;
    }
    co_await connectToServer();
}

// Only waits and does not start a connect itself. After stop() nobody would end a new waiter,
// hence the exception.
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

// Other refusal codes are left to whoever made the call. The loggingOut() test keeps a refusal
// that arrives during a logout from starting a second one.
void SessionAuth::onRefused(const RpcServerException& refusal) {
    if (refusal.code() != kSessionRefused || !_user || _temporaryPassword || !_account.current() ||
        _account.loggingOut()) {
        return;
    }
    // Detached because the observer is a plain callback and cannot await the logout.
    vexo::detach(_account.logout());
}

void SessionAuth::clearRestoredAuth() {
    _transport.markAuthLost();
    _account.resetToLoggedOut();
}

} // namespace tovik
