#pragma once

#include "tools/gateway-sim/src/config_endpoint.h"
#include "tools/gateway-sim/src/file_store.h"
#include "tools/gateway-sim/src/http_faults.h"
#include "tools/gateway-sim/src/http_log.h"
#include "tools/gateway-sim/src/tls_identity.h"

#include <QAbstractHttpServer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;
class QTcpServer;

namespace gwsim {

struct HttpHostSettings {
    // Plain HTTP and HTTPS listeners on 127.0.0.1: a port, 0 for any free one, nothing for none.
    std::optional<quint16> httpPort;
    std::optional<quint16> httpsPort;
    // Names /resolve answers with 127.0.0.1; every other name is unknown to it.
    QStringList resolvableNames;
    bool logRequests = false;
};

// The service's HTTP side on loopback: the file host (PUT of upload parts, GET of stored files
// under /files), the configuration endpoint (POST /api) and a DNS-over-HTTPS style /resolve.
// Requests are parsed by QtHttpServer; answers are written by ReplyWriter so that tests can have
// them torn, chunked, without a length or never sent. Lives on the simulator's thread.
class HttpHost : public QAbstractHttpServer {
    Q_OBJECT

public:
    HttpHost(HttpHostSettings settings, const TlsIdentity* tls, FileStore& files,
             ConfigEndpoint& config, HttpFaults& faults, HttpLog& log);
    ~HttpHost() override;

    // Opens the listeners; throws std::runtime_error when a port cannot be bound.
    void open();
    quint16 httpPort() const;
    quint16 httpsPort() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        // Streams this file instead of `body`.
        QString filePath;
        qint64 fileSize = 0;
    };
    struct Exchange;

    void watchForPuts(QTcpSocket* socket);
    void serveUpload(Exchange& exchange, const QHttpServerRequest& request);
    void serveDownload(Exchange& exchange, const QHttpServerRequest& request);
    void serveConfig(Exchange& exchange, const QHttpServerRequest& request);
    void serveResolve(Exchange& exchange, const QHttpServerRequest& request);
    void send(Exchange& exchange, Answer answer);
    void writeAnswer(const Exchange& exchange, const Answer& answer);
    void logLine(const Exchange& exchange, int status, const char* note) const;

    HttpHostSettings _settings;
    FileStore& _files;
    ConfigEndpoint& _config;
    HttpFaults& _faults;
    HttpLog& _log;
    QSet<QString> _resolvable;
    QTcpServer* _plain = nullptr; // children
    QTcpServer* _tls = nullptr;
};

} // namespace gwsim
