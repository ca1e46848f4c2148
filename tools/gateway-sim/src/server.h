#pragma once

#include "tools/gateway-sim/src/config_endpoint.h"
#include "tools/gateway-sim/src/database.h"
#include "tools/gateway-sim/src/faults.h"
#include "tools/gateway-sim/src/file_store.h"
#include "tools/gateway-sim/src/framing.h"
#include "tools/gateway-sim/src/http_faults.h"
#include "tools/gateway-sim/src/http_host.h"
#include "tools/gateway-sim/src/http_log.h"
#include "tools/gateway-sim/src/request_counter.h"
#include "tools/gateway-sim/src/service.h"
#include "tools/gateway-sim/src/tls_identity.h"

#include <QObject>
#include <QSslServer>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace gwsim {

class Link;

struct ServerSettings {
    std::optional<quint16> tcpPort;
    std::optional<quint16> tlsPort;
    QString databasePath;
    ServiceOptions service;
    FileStoreSettings files;
    HttpHostSettings http;
    // Where file URLs point: `fileBaseUrl` when set, else this simulator's file host under the
    // name `fileHostName`, over plain HTTP when `plainFileUrls`, else over HTTPS.
    QString fileBaseUrl;
    QString fileHostName;
    bool plainFileUrls = false;
    // The configuration endpoint's cipher and what it hands out.
    QByteArray configKey;
    QByteArray configIv;
    std::optional<ServerConfigSpec> serverConfig;
    ConfigAnswerForm configAnswerForm = ConfigAnswerForm::plainHex;
    bool logRequests = false;
};

// What tests arm and read from their own thread; owned by GatewaySim, shared with the server.
struct TestHooks {
    Faults& faults;
    RequestCounter& counter;
    std::atomic<bool>& echoBeforeResponse;
    HttpFaults& httpFaults;
    HttpLog& httpLog;
};

// The gateway: listens on loopback, runs each request through the fault plan and the service,
// and writes responses and notifications. Lives on one thread; every call is made on it.
class Server : public QObject {
    Q_OBJECT

public:
    Server(ServerSettings settings, const TlsIdentity* tls, TestHooks hooks);
    ~Server() override;

    // Opens the listeners; throws std::runtime_error when a port cannot be bound.
    void listen();
    quint16 tcpPort() const;
    quint16 tlsPort() const;
    quint16 httpPort() const { return _http->httpPort(); }
    quint16 httpsPort() const { return _http->httpsPort(); }

    Service& service() { return *_service; }
    FileStore& files() { return *_files; }
    ConfigEndpoint& configEndpoint() { return *_config; }

    void dropLinks();
    int authenticatedLinks(int uid) const;
    int linkCount() const { return static_cast<int>(_links.size()); }
    void pushToUser(int uid, std::uint16_t notification, const QByteArray& payload);

private:
    void adopt(QTcpSocket* socket);
    void onRequest(Link* link, const WireFrame& frame);
    void answer(Link* link, const WireFrame& request, const std::optional<FaultScript>& script,
                qint64 startedAtNs);
    void deliver(const std::vector<Push>& pushes);
    void endSessions(const std::vector<QString>& sessions);
    void forget(Link* link);
    void log(const Link* link, const WireFrame& request, std::uint16_t status, qint64 startedAtNs,
             const char* note) const;
    QString fileBaseUrl() const;

    ServerSettings _settings;
    Faults& _faults;
    RequestCounter& _counter;
    std::atomic<bool>& _echoBeforeResponse;
    std::unique_ptr<Database> _db;
    std::unique_ptr<FileStore> _files;
    std::unique_ptr<Service> _service;
    std::unique_ptr<ConfigEndpoint> _config;
    std::unique_ptr<HttpHost> _http;
    QTcpServer _tcp;
    QSslServer _tls;
    bool _tlsEnabled = false;
    std::vector<Link*> _links;
    int _nextLinkNumber = 1;
};

} // namespace gwsim
