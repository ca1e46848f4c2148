#pragma once

#include "app/core/session/account_service_bag.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

namespace db {
class DeviceDb;
class LocalDb;
} // namespace db

class AppSession;
class ConcurrentTransport;
class DialogServices;
class Connection;
class GatewayConnection;
class HttpClient;
class NotifHandler;
class OamClient;
class ServerConfigService;
class SessionAuth;
class TovikClient;

// The loads of one catch-up with the service, filled in by the account services when they join
// a bound graph. Empty slots are skipped. The loads run together; the envelope reread follows
// once all of them have settled.
struct CatchUpLoads {
    using Load = std::function<QCoro::Task<void>()>;

    Load dialogs;
    Load contacts;
    Load groups;
    // Called before anything loads: takes the uids whose profiles need refreshing and answers
    // the load that refreshes them.
    std::function<Load()> profiles;
    // A refusal of the service is printed and swallowed.
    Load preferences;
    Load envelopes;
    // Applies one page of events to the message lists, without notifying.
    std::function<void(const std::vector<proto::Event>&)> applyEvents;
};

// Where the account services plug into a bound graph.
struct AccountHooks {
    // The steps of `hydrateFromDb`, in order.
    std::vector<std::function<void()>> hydrate;
    // Puts a user (the signed-in one) into the user cache.
    std::function<void(const proto::User&)> cacheUser;
    CatchUpLoads catchUp;
    // Called when a bound graph stops being current (a logout or a replacement), before it is
    // disposed: transfers and memory caches of the account are dropped.
    std::vector<std::function<void()>> release;
    // Awaited in order at a logout of a bound graph, after `release`: what the account leaves
    // on disk outside its database files is wiped.
    std::vector<std::function<QCoro::Task<void>()>> logout;
};

// The whole per-account object graph: the connection with its request gate and client, the
// sign-in state machine, the configuration endpoint client and, once an account is bound, the
// account database and the account services. A graph bound to one uid is never used for another.
//
// It notifies its listeners whenever something screens show has changed (`rebuild`). A graph is
// owned through a shared pointer; its work guards itself with `vexo::weak` and stops when the
// graph is gone. Only a logout holds the old graph until the logout has finished.
class AccountSession final : public vexo::Emitter,
                             public vexo::HasWeak,
                             public std::enable_shared_from_this<AccountSession> {
public:
    using GroupDisbanded = std::function<void(std::int64_t gid)>;
    using RemovedFromGroup =
        std::function<bool(std::int64_t gid, const proto::Dialog& dialog, bool swept)>;
    using P2pDialogRemoved = std::function<void(const QString& dialogId)>;

    AccountSession(std::unique_ptr<GatewayConnection> connection, ServerConfigService& configs,
                   db::DeviceDb& deviceDb, AppSession& owner, std::unique_ptr<HttpClient> http);
    ~AccountSession() override;

    Connection& connection();
    NotifHandler& notifications();
    ConcurrentTransport& transport() { return *_transport; }
    TovikClient& client() { return *_client; }
    SessionAuth& auth() { return *_auth; }
    OamClient& oam() { return *_oam; }
    ServerConfigService& configService() { return _configs; }
    db::DeviceDb& deviceDb() { return _deviceDb; }
    // The owner, or nothing once it is gone.
    AppSession* appSession() const;

    bool bound() const { return _db != nullptr; }
    // The account database; a state error before the graph is bound.
    db::LocalDb& db() const;
    std::optional<std::int64_t> boundUid() const;
    bool retired() const { return _retired; }
    bool disposed() const { return _disposed; }
    // Retired or disposed: work of the account that resumes now stops without a trace.
    bool gone() const { return _retired || _disposed; }
    int catchUps() const { return _catchUps; }
    AccountHooks& hooks() { return _hooks; }
    // The message lists, dialogs and notification dispatch of a bound graph; a state error
    // before they were wired.
    DialogServices& dialogServices() const;
    // Takes the dialog services; `clear` empties their dialog states when the graph is disposed,
    // after the other services went and before the database closes.
    void adoptDialogServices(std::shared_ptr<DialogServices> services, std::function<void()> clear);
    // The other account services of a bound graph (users, groups, the outgoing queue, files,
    // ...), one per type; they go before the dialog services and the database.
    AccountServiceBag& services() { return _services; }
    const AccountServiceBag& services() const { return _services; }

    // Whether this graph is still its owner's current graph.
    bool current() const;
    // The owner's window-focus emitter.
    vexo::ValueEmitter<bool>& appFocused();
    // Whether the signed-in user is an administrator.
    bool isBEnd() const;

    // Deletes what an earlier, retired sign-in of `uid` left, then opens and binds its database.
    QCoro::Task<void> bindAccount(std::int64_t uid);
    void bindWithDb(std::unique_ptr<db::LocalDb> db);
    void hydrateFromDb();
    QCoro::Task<void> loadAllSections();
    // Never fails.
    QCoro::Task<void> refreshServerConfig();
    // Notifies the listeners unless disposed.
    void rebuild();

    QCoro::Task<void> logout();
    void resetToLoggedOut();
    void reconnectNow();
    QCoro::Task<std::vector<proto::ListSessionsRespSession>> listSessions();
    QCoro::Task<void> terminateSession(QString sessionId);

    // The first half of a logout: notification callbacks emptied, the request gate retired, the
    // database closed.
    void retire();
    // Runs the `release` hooks of a bound graph (once).
    void release();
    void dispose() override;
    // A logout of this graph has begun; nothing else may replace it meanwhile.
    bool loggingOut() const { return _loggingOut; }

    // Installed by the application shell; copied into every later graph.
    GroupDisbanded onGroupDisbanded;
    RemovedFromGroup onRemovedFromGroup;
    P2pDialogRemoved onP2pDialogRemoved;

private:
    friend class AppSession;

    QCoro::Task<void> loadEvents();
    QCoro::Task<void> refreshPrefs();

    vexo::Weak<AppSession> _owner;
    QString _dataRoot;
    db::DeviceDb& _deviceDb;
    ServerConfigService& _configs;
    std::unique_ptr<GatewayConnection> _connection;
    std::unique_ptr<ConcurrentTransport> _transport;
    std::unique_ptr<TovikClient> _client;
    std::unique_ptr<HttpClient> _http;
    std::unique_ptr<OamClient> _oam;
    std::unique_ptr<SessionAuth> _auth;
    std::unique_ptr<db::LocalDb> _db;
    // Goes before the database it writes to. Shared only to erase its type here: the session
    // sits below the dialogs and never names their members.
    std::shared_ptr<DialogServices> _dialogServices;
    std::function<void()> _clearDialogs;
    // Goes before the dialog services, which its services may reach.
    AccountServiceBag _services;
    std::optional<std::int64_t> _boundUid;
    AccountHooks _hooks;
    vexo::Dispose _listening;
    bool _retired = false;
    bool _disposed = false;
    bool _loggingOut = false;
    bool _released = false;
    int _catchUps = 0;
};

} // namespace tovik
