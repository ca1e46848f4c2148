/*
 * Builds the object graph of one account, binds it to a database, catches it up with the service
 * and takes it down again. Construction makes the connection, client and sign-in; binding adds the
 * database and lets the owner wire the account services, whose hooks then drive hydrating, the
 * catch-up loads and the release. Coroutines that touch members after a wait check a weak handle
 * first, because the graph may be gone by then. The ending steps set flags before they close
 * anything, so work that resumes late can see that it must stop.
 */
#include "app/core/session/account_session.h"

#include "app/core/config/oam_client.h"
#include "app/core/config/server_config_service.h"
#include "app/core/db/account_db_file.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/http/http_client.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/app_session.h"
#include "app/core/session/gateway_connection.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/misc.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace tovik {
namespace {

// The offset stored under this key is where the next loadEvents() resumes.
const QString kEventsSyncKey = QStringLiteral("events");

// A line for the debug console only, outside the tagged log.
void printSession(const QString& line) {
    std::fprintf(stderr, "[session] %s\n", qPrintable(line));
}

// Waits for `load`; its failure is kept in `first` unless an earlier one is there.
QCoro::Task<void> settle(QCoro::Task<void> load, std::shared_ptr<std::exception_ptr> first) {
    // Nothing is rethrown here, so the loop that awaits the loads gets through all of them even
    // when an early one fails.
    try {
        co_await std::move(load);
    } catch (...) {
        if (!*first) {
            *first = std::current_exception();
        }
    }
}

} // namespace

// Members are initialised in the order the class declares them, and later ones use earlier ones:
// the transport takes the connection, the client the transport, the OAM client `_http`. Reordering
// the declarations would dereference a pointer that is not set yet.
AccountSession::AccountSession(std::unique_ptr<GatewayConnection> connection,
                               ServerConfigService& configs, db::DeviceDb& deviceDb,
                               AppSession& owner, std::unique_ptr<HttpClient> http)
    : _owner(vexo::weak(&owner))
    , _dataRoot(owner.dataRoot())
    , _deviceDb(deviceDb)
    , _configs(configs)
    , _connection(std::move(connection))
    , _transport(std::make_unique<ConcurrentTransport>(_connection->connection()))
    , _client(std::make_unique<TovikClient>(*_transport))
    , _http(http ? std::move(http) : std::make_unique<QtHttpClient>())
    , _oam(std::make_unique<OamClient>(configs, *_http))
    , _auth(std::make_unique<SessionAuth>(*this, _connection->connection(), *_transport)) {
    vexo::disposeBy(vexo::subscribe(_connection->connection().state(),
                                    [this] { _auth->onConnectionStateChanged(); }),
                    _listening);
}

AccountSession::~AccountSession() {
    dispose();
}

Connection& AccountSession::connection() {
    return _connection->connection();
}

NotifHandler& AccountSession::notifications() {
    return _connection->notifications();
}

AppSession* AccountSession::appSession() const {
    return _owner.get();
}

db::LocalDb& AccountSession::db() const {
    if (!_db) {
        throw std::logic_error("AccountSession: the account database was read before binding");
    }
    return *_db;
}

std::optional<std::int64_t> AccountSession::boundUid() const {
    return _boundUid;
}

// False once the owner is gone or has adopted another graph, even while this one is still
// finishing its logout.
bool AccountSession::current() const {
    const auto* owner = appSession();
    return owner && &owner->account() == this;
}

vexo::ValueEmitter<bool>& AccountSession::appFocused() {
    auto* owner = appSession();
    if (!owner) {
        throw std::logic_error("AccountSession: the application session is gone");
    }
    return owner->appFocused();
}

bool AccountSession::isBEnd() const {
    const auto& user = _auth->user();
    return proto::isAdmin(user ? &*user : nullptr);
}

// ---- binding ----

QCoro::Task<void> AccountSession::bindAccount(std::int64_t uid) {
    const auto self = vexo::weak(this);
    const auto retired = _deviceDb.retiredAccounts();
    // A uid that is not listed as retired keeps its files, and its existing database is opened.
    if (std::find(retired.begin(), retired.end(), uid) != retired.end()) {
        // What an earlier sign-in of this uid left behind goes before the fresh database.
        db::AccountDbFile{_dataRoot, uid}.remove();
        // Unlisted only after the removal: if that throws, the uid stays listed and the deletion
        // is tried again later.
        _deviceDb.clearRetired(uid);
    }
    auto opened = co_await db::LocalDb::openAt(_dataRoot, uid);
    if (!self) {
        co_return;
    }
    bindWithDb(std::move(opened));
}

void AccountSession::bindWithDb(std::unique_ptr<db::LocalDb> db) {
    if (_db) {
        throw std::logic_error("AccountSession: the account database is bound once");
    }
    if (!db->file()) {
        throw std::logic_error("AccountSession: the account database has no file");
    }
    // Read before the move below, which leaves `db` empty.
    _boundUid = db->file()->uid;
    _db = std::move(db);
    // Runs once `_db` is set, so the services being wired find the graph bound and can call db().
    if (auto* owner = appSession(); owner && owner->settings().wireBoundServices) {
        owner->settings().wireBoundServices(*this);
    }
}

DialogServices& AccountSession::dialogServices() const {
    if (!_dialogServices) {
        throw std::logic_error("AccountSession: the dialog services are not wired");
    }
    return *_dialogServices;
}

void AccountSession::adoptDialogServices(std::shared_ptr<DialogServices> services,
                                         std::function<void()> clear) {
    _dialogServices = std::move(services);
    _clearDialogs = std::move(clear);
}

void AccountSession::hydrateFromDb() {
    // Called only for its check: an unbound graph throws here, before any step has run.
    db();
    for (const auto& step : _hooks.hydrate) {
        step();
    }
}

// ---- catch-up ----

QCoro::Task<void> AccountSession::loadAllSections() {
    if (_retired) {
        co_return;
    }
    const auto self = vexo::weak(this);
    ++_catchUps;
    // The counter goes up first, so listeners that read catchUps() on this notice see the new
    // value.
    rebuild();

    // The slots as they are now; a service that joins meanwhile takes part in the next one.
    const CatchUpLoads loads = _hooks.catchUp;
    // Stays null without a slot, and `start` passes over a null load.
    const CatchUpLoads::Load profiles = loads.profiles ? loads.profiles() : nullptr;
    auto firstFailure = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<void>> running;
    const auto start = [&](const CatchUpLoads::Load& load) {
        if (load) {
            // A QCoro task runs up to its first wait as soon as it is called, so filling the
            // vector already starts the loads side by side. The loop below only collects their
            // ends.
            running.push_back(settle(load(), firstFailure));
        }
    };
    start(loads.dialogs);
    start(loads.contacts);
    start(loads.groups);
    running.push_back(settle(loadEvents(), firstFailure));
    start(profiles);
    running.push_back(settle(refreshPrefs(), firstFailure));
    for (auto& load : running) {
        co_await std::move(load);
    }
    if (!self) {
        co_return;
    }
    // A failure surfaces only after all loads have ended, and the envelope reread is then left
    // out. Service refusals that the events and preferences loads swallow do not count as
    // failures.
    if (*firstFailure) {
        std::rethrow_exception(*firstFailure);
    }
    if (loads.envelopes) {
        co_await loads.envelopes();
    }
}

// Pages through the events from the stored offset, or from 0 when none is stored. With 40 stored,
// the first request asks from 40; if the reply says 90 and has more remaining, 90 is stored and
// asked for next.
QCoro::Task<void> AccountSession::loadEvents() {
    const auto self = vexo::weak(this);
    std::int64_t offset = db().getSyncOffset(kEventsSyncKey).value_or(0);
    for (;;) {
        proto::ListEventsResp page;
        try {
            proto::ListEventsReq request;
            request.setOffset(offset);
            page = co_await _client->listEvents(request);
        } catch (const RpcException& error) {
            // Pages applied before the refusal keep their stored offset, so the next catch-up goes
            // on from there.
            printSession(QStringLiteral("_loadEvents gave up: ") + error.toString());
            co_return;
        }
        if (!self || _retired) {
            // Gone or logged out meanwhile; the database is closed.
            co_return;
        }
        // Applied before the offset is stored: if applying throws, the old offset stays and the
        // same page is asked for again.
        if (const auto& apply = _hooks.catchUp.applyEvents) {
            apply(page.events());
        }
        offset = page.offset();
        _db->putSyncOffset(kEventsSyncKey, offset);
        if (!page.hasRemaining()) {
            co_return;
        }
    }
}

QCoro::Task<void> AccountSession::refreshPrefs() {
    // A copy, because a lambda coroutine reads its captures from the function object, which must
    // last until the wait below is over.
    const auto refresh = _hooks.catchUp.preferences;
    if (!refresh) {
        co_return;
    }
    try {
        co_await refresh();
    } catch (const RpcException& error) {
        printSession(QStringLiteral("prefs refresh gave up: ") + error.toString());
    }
}

QCoro::Task<void> AccountSession::refreshServerConfig() {
    const auto self = vexo::weak(this);
    if (auto* owner = appSession(); owner && !owner->settings().askConfigEndpoint) {
        co_return;
    }
    try {
        const auto fetched = co_await _oam->fetchServerConfig();
        // `_configs` is reached through the graph, so an answer that arrives after its end is
        // dropped. An empty answer changes nothing.
        if (self && fetched) {
            _configs.apply(*fetched);
        }
    } catch (...) {
        vexo::Log::tag(QStringLiteral("config")).w("OAM refresh failed", std::current_exception());
    }
}

void AccountSession::rebuild() {
    if (!_disposed) {
        notifyListeners();
    }
}

// ---- the owner's operations ----

QCoro::Task<void> AccountSession::logout() {
    auto* owner = appSession();
    // A graph that was already replaced must not end the sign-in of its successor.
    if (!owner || !current()) {
        co_return;
    }
    // With false, no request to terminate the server session is sent.
    co_await owner->logout(false);
}

void AccountSession::resetToLoggedOut() {
    if (auto* owner = appSession()) {
        // This may dispose the graph, and destroy it if nothing else holds it, so no member is
        // touched after the call.
        owner->resetSession(*this);
    }
}

void AccountSession::reconnectNow() {
    connection().reconnectNow();
}

QCoro::Task<std::vector<proto::ListSessionsRespSession>> AccountSession::listSessions() {
    const proto::ListSessionsResp reply = co_await _client->listSessions();
    co_return reply.sessions();
}

QCoro::Task<void> AccountSession::terminateSession(QString sessionId) {
    const auto self = vexo::weak(this);
    proto::TerminateSessionReq request;
    request.setSessionId(sessionId);
    co_await _client->terminateSession(request);
    if (self) {
        rebuild();
    }
}

// ---- the end ----

void AccountSession::retire() {
    // Raised before the database closes, since loadEvents() checks it before storing an offset.
    _retired = true;
    notifications() = NotifHandler();
    _transport->retire();
    if (_db) {
        _db->close();
    }
}

void AccountSession::release() {
    // The bound check stands first, so a call on an unbound graph does not use up the single run.
    if (!bound() || std::exchange(_released, true)) {
        return;
    }
    for (const auto& step : _hooks.release) {
        step();
    }
}

void AccountSession::dispose() {
    if (_disposed) {
        return;
    }
    // Set before the steps below, so a nested dispose() returns at once and rebuild() stays
    // silent.
    _disposed = true;
    // Ends first, so state changes caused by closing the connection no longer reach the sign-in.
    _listening.dispose();
    _auth->stop();
    // Requests held for a handshake that will never come fail now; their callers resume on a
    // later turn and stop at their guards.
    _transport->retire();
    // Not awaited, since the destructor also comes through here and cannot wait.
    vexo::detach(connection().close());
    _oam->close();
    // Requests under way end now, while the graph still exists: what awaits them resumes and
    // stops at its guard instead of waiting on a reply that dies with the graph.
    _http->abort();
    // The services are disposed here but destroyed only when the bag itself goes.
    _services.disposeAll();
    if (_dialogServices && _clearDialogs) {
        _clearDialogs();
    }
    // In a logout of a bound graph retire() has already closed the database, so close() is called
    // on it twice.
    if (_db) {
        _db->close();
    }
    Emitter::dispose();
}

} // namespace tovik
