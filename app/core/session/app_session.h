#pragma once

#include "app/core/session/account_session.h"
#include "app/net/connection.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovik {

namespace db {
class DeviceDb;
struct AccountDbFile;
struct AuthState;
} // namespace db

class GatewayConnection;
class HttpClient;
class ServerConfigService;

// What the environment leaves open; every default is the production one.
struct SessionSettings {
    // Holds the account databases and their uploads folders; empty: `appDataRoot()`.
    QString dataRoot;
    // Certificate authorities trusted besides the system's for the TLS gateways and the file
    // hosts (tests only).
    QList<QSslCertificate> gatewayTrust;
    // The development gateway of the "local" environment; empty or 0: the build setting.
    QString localHost;
    quint16 localPort = 0;
    // File transfers may use plain http to a loopback address; the "local" environment sets it,
    // since its simulator serves files that way.
    bool plainHttpToLoopback = false;
    // Whether the configuration endpoint is asked for a newer configuration. The "local"
    // environment clears it: its configuration comes with the build, and the endpoint's host
    // ("api." before a loopback address) names nothing.
    bool askConfigEndpoint = true;
    // Makes the HTTP client of each graph's configuration endpoint client; empty: Qt's.
    std::function<std::unique_ptr<HttpClient>()> httpClient;
    // Creates the account services of a graph that was just bound.
    std::function<void(AccountSession&)> wireBoundServices;
};

// The process-wide holder of the signed-in account. It always holds exactly one current account
// graph, bound to an account or not; it restores the saved sign-in at start-up, replaces the
// graph on logout and on a reset to signed out, and rotates through the configured gateways.
// Listeners hear of every new current graph and of every notification of the current graph.
class AppSession final : public vexo::Emitter, public vexo::HasWeak {
public:
    using ConnectionFactory = std::function<std::unique_ptr<GatewayConnection>(AppSession&)>;

    // TLS to the gateway that `gatewayIndex` names when each link opens.
    static std::unique_ptr<AppSession> fromGateway(ServerConfigService& configs,
                                                   db::DeviceDb& deviceDb,
                                                   SessionSettings settings = {});
    // Plain TCP to the development gateway.
    static std::unique_ptr<AppSession> local(ServerConfigService& configs, db::DeviceDb& deviceDb,
                                             SessionSettings settings = {});
    // "prod" or "local"; throws std::invalid_argument for any other name.
    static std::unique_ptr<AppSession> forEnvironment(const QString& name,
                                                      ServerConfigService& configs,
                                                      db::DeviceDb& deviceDb,
                                                      SessionSettings settings = {});

    AppSession(db::DeviceDb& deviceDb, ServerConfigService& configs, ConnectionFactory factory,
               SessionSettings settings);
    ~AppSession() override;

    AccountSession& account() const { return *_account; }
    std::shared_ptr<AccountSession> accountPtr() const { return _account; }
    db::DeviceDb& deviceDb() { return _deviceDb; }
    ServerConfigService& configService() { return _configs; }
    const SessionSettings& settings() const { return _settings; }
    const QString& dataRoot() const { return _dataRoot; }
    int gatewayIndex() const { return _gatewayIndex; }
    // True while the application window has focus; the window sets it.
    vexo::ValueEmitter<bool>& appFocused() { return _appFocused; }

    // Restores the saved sign-in; true when a user is signed in afterwards. Failures after the
    // saved sign-in was read are thrown as AccountBootFailure.
    QCoro::Task<bool> restoreSession();
    // The last restore found a saved sign-in it could not read, the keyring being unavailable.
    bool savedSignInOutOfReach() const { return _savedSignInOutOfReach; }
    // Signs the account out and deletes its data; `terminate` also ends the session at the
    // service (best effort).
    QCoro::Task<void> logout(bool terminate = true);
    // Back to signed out when `graph` is current; the account's database stays.
    void resetSession(AccountSession& graph);
    void rotateActiveGateway();
    // The gateway the next link opens; a state error without gateways.
    proto::ServerConfigServer currentGateway();

    QCoro::Task<void> refreshServerConfig();
    void reconnectNow();
    void rebuild();

    // Forwarders to the current graph.
    vexo::ValueEmitter<ConnectionState>& connectionState();
    vexo::ValueEmitter<int>& inFlight();
    bool isBEnd() const;
    QCoro::Task<std::vector<proto::ListSessionsRespSession>> listSessions();
    QCoro::Task<void> terminateSession(QString sessionId);

    // Installed by the application shell; handed to every graph.
    AccountSession::GroupDisbanded onGroupDisbanded;
    AccountSession::RemovedFromGroup onRemovedFromGroup;
    AccountSession::P2pDialogRemoved onP2pDialogRemoved;

    // Deletes a retired account's files and its retired mark; failures are logged and the mark
    // stays for the next attempt.
    void deleteRetired(const db::AccountDbFile& file);
    // Makes a fresh unbound graph current in place of `graph` and disposes `graph`.
    void replaceGraph(AccountSession& graph);

private:
    QCoro::Task<bool> restoreSaved(db::AuthState saved);
    std::shared_ptr<AccountSession> makeGraph();
    void adoptGraph(std::shared_ptr<AccountSession> graph);
    void stopListening();
    void notify() { notifyListeners(); }

    db::DeviceDb& _deviceDb;
    ServerConfigService& _configs;
    ConnectionFactory _connectionFactory;
    SessionSettings _settings;
    QString _dataRoot;
    vexo::ValueEmitter<bool> _appFocused{true};
    int _gatewayIndex = 0;
    bool _savedSignInOutOfReach = false;
    std::shared_ptr<AccountSession> _account;
    // What this session subscribed to on the current graph.
    std::unique_ptr<vexo::Dispose> _graphListening;

    friend class AccountSession;
};

} // namespace tovik
