/*
 * Keeps one current account graph for the application and swaps it for a fresh one at a logout, a
 * reset or a restore for another uid. The static factories differ in how a connection is made and
 * in a few settings. Graphs come from makeGraph() and go through adoptGraph(), which passes their
 * notices on to this object's listeners. A logout clears the saved sign-in, puts a new graph in
 * place and then lets the old one finish its server session and file wipes. The forwarders act on
 * whichever graph is current when they are called.
 */
#include "app/core/session/app_session.h"

#include "app/core/config/server_config_service.h"
#include "app/core/db/account_db_file.h"
#include "app/core/db/boot_recovery.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/http/http_client.h"
#include "app/core/platform/credential_store.h"
#include "app/core/platform/data_roots.h"
#include "app/core/session/gateway_connection.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/socket_link.h"
#include "app/net/tcp_socket_link.h"
#include "app/net/tls_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <stdexcept>

namespace tovik {
namespace {

const vexo::Logger& sessionLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("session"));
    return logger;
}

// Clears the saved sign-in without waiting; the row goes at once, a failure to remove the stored
// token afterwards is of no consequence to the caller.
QCoro::Task<void> clearAuthQuietly(db::DeviceDb& deviceDb) {
    // Swallows every failure because the task runs detached, with nobody awaiting it who could
    // take an exception.
    try {
        co_await deviceDb.clearAuth();
    } catch (...) {
    }
}

} // namespace

std::unique_ptr<AppSession> AppSession::fromGateway(ServerConfigService& configs,
                                                    db::DeviceDb& deviceDb,
                                                    SessionSettings settings) {
    // Kept and called again for each new graph, so it captures nothing and gets the session as an
    // argument.
    ConnectionFactory tls = [](AppSession& session) {
        // Reads the gateway when the link opens, so every reconnect follows the rotation.
        return std::make_unique<GatewayConnection>(
            [self = vexo::weak(&session)]() -> QCoro::Task<std::unique_ptr<SocketLink>> {
                // The link can be opened long after the factory ran, hence the weak handle. This
                // lambda is not a coroutine itself, so the exception leaves the call directly
                // instead of waiting in a task.
                if (!self) {
                    throw LinkError(QStringLiteral("the application session has ended"));
                }
                const proto::ServerConfigServer gateway = self->currentGateway();
                return TlsSocketLink::connect(gateway.address(), gatewayPort(gateway),
                                              gateway.peername(), self->settings().gatewayTrust);
            });
    };
    return std::make_unique<AppSession>(deviceDb, configs, std::move(tls), std::move(settings));
}

std::unique_ptr<AppSession> AppSession::local(ServerConfigService& configs, db::DeviceDb& deviceDb,
                                              SessionSettings settings) {
    // An empty host and a port of 0 each select their default independently: a set port without a
    // host gives the default host with that port.
    const QString host =
        settings.localHost.isEmpty() ? TcpSocketLink::defaultHost() : settings.localHost;
    const quint16 port =
        settings.localPort != 0 ? settings.localPort : TcpSocketLink::defaultPort();
    // Both settings are overwritten, whatever the caller passed in.
    settings.plainHttpToLoopback = true;
    settings.askConfigEndpoint = false;
    // Host and port are captured by value because `settings` is moved away below.
    ConnectionFactory tcp = [host, port](AppSession&) {
        return std::make_unique<GatewayConnection>(
            [host, port] { return TcpSocketLink::connect(host, port); });
    };
    return std::make_unique<AppSession>(deviceDb, configs, std::move(tcp), std::move(settings));
}

std::unique_ptr<AppSession> AppSession::forEnvironment(const QString& name,
                                                       ServerConfigService& configs,
                                                       db::DeviceDb& deviceDb,
                                                       SessionSettings settings) {
    // Names are compared exactly, case included, so "Prod" ends in the exception.
    if (name == QLatin1String("prod")) {
        return fromGateway(configs, deviceDb, std::move(settings));
    }
    if (name == QLatin1String("local")) {
        return local(configs, deviceDb, std::move(settings));
    }
    throw std::invalid_argument("unknown environment " + name.toStdString());
}

AppSession::AppSession(db::DeviceDb& deviceDb, ServerConfigService& configs,
                       ConnectionFactory factory, SessionSettings settings)
    : _deviceDb(deviceDb)
    , _configs(configs)
    , _connectionFactory(std::move(factory))
    , _settings(std::move(settings))
    , _dataRoot(_settings.dataRoot.isEmpty() ? appDataRoot() : _settings.dataRoot) {
    // Done in the body because the new graph reads dataRoot() from this object, so the members
    // must be ready first.
    adoptGraph(makeGraph());
}

AppSession::~AppSession() {
    dropWeak(); // what the destructor settles must already see this object gone
    // Detached before the dispose, so nothing the graph does while ending calls notify() on an
    // object under destruction.
    stopListening();
    _account->dispose();
}

// ---- graphs ----

std::shared_ptr<AccountSession> AppSession::makeGraph() {
    // Without an `httpClient` setting a null pointer is passed, and the graph then creates a
    // QtHttpClient of its own.
    return std::make_shared<AccountSession>(_connectionFactory(*this), _configs, _deviceDb, *this,
                                            _settings.httpClient ? _settings.httpClient()
                                                                 : nullptr);
}

// When an earlier graph exists, stopListening() must have run before this. The fresh Dispose then
// holds the subscription to the new graph alone, and the callbacks installed on this object carry
// over to it.
void AppSession::adoptGraph(std::shared_ptr<AccountSession> graph) {
    _account = std::move(graph);
    _graphListening = std::make_unique<vexo::Dispose>();
    vexo::disposeBy(vexo::subscribe(*_account, [this] { notify(); }), *_graphListening);
    _account->onGroupDisbanded = onGroupDisbanded;
    _account->onRemovedFromGroup = onRemovedFromGroup;
    _account->onP2pDialogRemoved = onP2pDialogRemoved;
}

void AppSession::stopListening() {
    _graphListening->dispose();
}

void AppSession::replaceGraph(AccountSession& graph) {
    // A graph that is no longer current is ignored, so a repeated request from it cannot throw out
    // its successor.
    if (&graph != _account.get()) {
        return;
    }
    // Keeps the old graph, and with it the `graph` reference, alive until its dispose() at the end
    // has run.
    const std::shared_ptr<AccountSession> old = _account;
    old->release();
    stopListening();
    adoptGraph(makeGraph());
    // Listeners are told while the new graph is already in place and the old one not yet disposed,
    // so what they read now comes from the new one.
    notify();
    old->dispose();
}

// ---- gateways ----

proto::ServerConfigServer AppSession::currentGateway() {
    const auto gateways = _configs.gateways();
    if (gateways.empty()) {
        throw std::logic_error("AppSession: no gateways configured");
    }
    // The configured list may have shrunk since the index was set: index 3 with two gateways
    // starts again at 0.
    if (_gatewayIndex >= static_cast<int>(gateways.size())) {
        _gatewayIndex = 0;
    }
    return gateways[static_cast<std::size_t>(_gatewayIndex)];
}

void AppSession::rotateActiveGateway() {
    const auto count = static_cast<int>(_configs.gateways().size());
    // Also keeps the remainder below from dividing by zero.
    if (count == 0) {
        return;
    }
    // With three gateways, index 2 moves on to (2 + 1) % 3 = 0.
    _gatewayIndex = (_gatewayIndex + 1) % count;
}

// ---- restore, logout, reset ----

QCoro::Task<bool> AppSession::restoreSession() {
    // Takes up deletions that an earlier run left undone. deleteRetired() logs its failures, so
    // one stubborn file does not block the start.
    for (const std::int64_t uid : _deviceDb.retiredAccounts()) {
        deleteRetired(db::AccountDbFile{_dataRoot, uid});
    }
    std::optional<db::AuthState> saved;
    try {
        saved = co_await _deviceDb.readAuth();
    } catch (const CredentialStoreUnavailable& error) {
        // The keyring is absent or locked. That says nothing about the account: its databases and
        // queue stay, and so does the saved sign-in, which comes back at a start where the keyring
        // answers again. This run starts signed out.
        sessionLog().w("the saved sign-in is out of reach: no keyring answers",
                       {{QStringLiteral("reason"), QString::fromUtf8(error.what())}});
        _savedSignInOutOfReach = true;
        co_return false;
    }
    if (!saved) {
        if (_deviceDb.savedAuthUid()) {
            // The row is only written once the keyring took the token, so a keyring that finds
            // none is locked (it hides its items then), not empty: the same case as above.
            sessionLog().w("the saved sign-in is out of reach: the keyring holds no token for it");
            _savedSignInOutOfReach = true;
        }
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_return co_await restoreSaved(*saved);
    } catch (...) {
        failure = std::current_exception();
    }
    // Wrapped so that the caller can tell a restore that broke from the plain false of a
    // signed-out start.
    throw AccountBootFailure(failure, QString());
}

QCoro::Task<bool> AppSession::restoreSaved(db::AuthState saved) {
    const auto self = vexo::weak(this);
    std::shared_ptr<AccountSession> graph = _account;
    // A bound graph is reused only for its own uid: bound to 7 with 9 saved, it is replaced; bound
    // to 7 with 7 saved, it stays.
    if (graph->bound() && graph->boundUid() != saved.uid) {
        replaceGraph(*graph);
        // Fetched again, because the local pointer still holds the graph that was just disposed.
        graph = _account;
    }
    if (!graph->bound()) {
        co_await graph->bindAccount(saved.uid);
        if (!self) {
            co_return false;
        }
    }
    const std::optional<proto::User> user = graph->db().getUser(saved.uid);
    if (!user) {
        // Without the user's record the sign-in cannot be restored, so the saved one is dropped
        // and the start goes on signed out.
        co_await _deviceDb.clearAuth();
        if (!self) {
            co_return false;
        }
        // The graph must not stay bound to this uid's database for whoever signs in next.
        replaceGraph(*graph);
        co_return false;
    }
    // The sign-in and the cached user are in place before the hydrate steps run, so those steps
    // can rely on both.
    graph->auth().restore(*user, saved.token, saved.activated);
    if (const auto& cacheUser = graph->hooks().cacheUser) {
        cacheUser(*user);
    }
    graph->hydrateFromDb();
    co_return true;
}

QCoro::Task<void> AppSession::logout(bool terminate) {
    const auto self = vexo::weak(this);
    // Held to the end: the logout itself must finish on the old graph (server session, files).
    const std::shared_ptr<AccountSession> old = _account;
    // A second call returns at once, without waiting for the first to finish.
    if (old->loggingOut()) {
        co_return;
    }
    // Set before the first wait, because resetSession() checks it and then leaves this graph
    // alone.
    old->_loggingOut = true;
    std::optional<db::AccountDbFile> file;
    if (old->bound()) {
        // Copied while the database is still open. An unbound graph has no file, so there is
        // nothing to mark as retired or delete.
        file = old->db().file();
    }

    try {
        // Comes before the teardown: if the application stops after this, the next
        // restoreSession() finds the uid listed as retired and deletes its files.
        co_await _deviceDb.clearAuth(file ? std::optional(file->uid) : std::nullopt);
    } catch (...) {
        // The row is gone and the account marked retired; only the stored token survives.
        sessionLog().w("clearing the saved sign-in failed", std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (old->bound()) {
        old->retire();
    }
    if (file) {
        // The database was closed by retire(), so its files can go now.
        deleteRetired(*file);
    }
    // The fresh graph takes over before the request to the service, so screens need not wait for
    // the network to show the signed-out state.
    if (_account == old) {
        stopListening();
        adoptGraph(makeGraph());
        notify();
    }

    const std::optional<QString> sessionId = old->auth().sessionId();
    if (terminate && sessionId) {
        if (!old->transport().isOpen()) {
            // The link lost its authentication: nothing could carry the request.
            sessionLog().w("TerminateSession on logout failed",
                           {{QStringLiteral("reason"), QStringLiteral("not authenticated")}});
        } else {
            // A failed request is only logged, and the local clean-up below goes ahead regardless.
            try {
                proto::TerminateSessionReq request;
                request.setSessionId(*sessionId);
                co_await old->client().terminateSession(request);
            } catch (...) {
                sessionLog().w("TerminateSession on logout failed", std::current_exception());
            }
        }
    }
    if (!self) {
        co_return; // the application ended meanwhile: its end disposed the graph
    }
    if (old->bound()) {
        old->release();
        for (const auto& wipe : old->hooks().logout) {
            // Each wipe has its own handler, so a failing one does not keep the later ones from
            // running.
            try {
                co_await wipe();
            } catch (...) {
                sessionLog().w("wiping the account's files on logout failed",
                               std::current_exception());
            }
            if (!self) {
                co_return;
            }
        }
    }
    // Comes last, because the terminate request and the wipes still work on the old graph.
    old->dispose();
}

void AppSession::resetSession(AccountSession& graph) {
    // A graph in the middle of a logout is left to logout(), which puts the new graph in place
    // itself.
    if (&graph != _account.get() || graph.loggingOut()) {
        return;
    }
    // Unlike logout(), this names no uid and deletes no database files. The clearing is not
    // awaited, so the device database must outlive it.
    vexo::detach(clearAuthQuietly(_deviceDb));
    replaceGraph(graph);
}

void AppSession::deleteRetired(const db::AccountDbFile& file) {
    try {
        file.remove();
        // Reached only when the removal succeeded; otherwise the uid stays listed and the next
        // restoreSession() tries again.
        _deviceDb.clearRetired(file.uid);
    } catch (...) {
        sessionLog().w("retired account files survive", std::current_exception(),
                       {{QStringLiteral("uid"), file.uid}});
    }
}

// ---- forwarders ----

// The forwarders hold no graph: a graph's own coroutines guard themselves.
QCoro::Task<void> AppSession::refreshServerConfig() {
    co_await _account->refreshServerConfig();
}

void AppSession::reconnectNow() {
    _account->reconnectNow();
}

void AppSession::rebuild() {
    _account->rebuild();
}

// The emitter belongs to the current graph's connection, so the reference must not be kept past a
// replacement; fetch it again from the new graph.
vexo::ValueEmitter<ConnectionState>& AppSession::connectionState() {
    return _account->connection().state();
}

vexo::ValueEmitter<int>& AppSession::inFlight() {
    return _account->connection().inFlight();
}

bool AppSession::isBEnd() const {
    return _account->isBEnd();
}

QCoro::Task<std::vector<proto::ListSessionsRespSession>> AppSession::listSessions() {
    co_return co_await _account->listSessions();
}

QCoro::Task<void> AppSession::terminateSession(QString sessionId) {
    // Once the service has answered, the graph calls rebuild(), and that notice reaches this
    // object's listeners through the subscription made in adoptGraph().
    co_await _account->terminateSession(std::move(sessionId));
}

} // namespace tovik
