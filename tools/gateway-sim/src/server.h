#pragma once

#include "tools/gateway-sim/src/database.h"
#include "tools/gateway-sim/src/faults.h"
#include "tools/gateway-sim/src/framing.h"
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
    bool logRequests = false;
};

// The gateway: listens on loopback, runs each request through the fault plan and the service,
// and writes responses and notifications. Lives on one thread; every call is made on it.
class Server : public QObject {
    Q_OBJECT

public:
    Server(ServerSettings settings, const TlsIdentity* tls, Faults& faults, RequestCounter& counter,
           std::atomic<bool>& echoBeforeResponse);
    ~Server() override;

    // Opens the listeners; throws std::runtime_error when a port cannot be bound.
    void listen();
    quint16 tcpPort() const;
    quint16 tlsPort() const;

    Service& service() { return *_service; }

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

    ServerSettings _settings;
    Faults& _faults;
    RequestCounter& _counter;
    std::atomic<bool>& _echoBeforeResponse;
    std::unique_ptr<Database> _db;
    std::unique_ptr<Service> _service;
    QTcpServer _tcp;
    QSslServer _tls;
    bool _tlsEnabled = false;
    std::vector<Link*> _links;
    int _nextLinkNumber = 1;
};

} // namespace gwsim
