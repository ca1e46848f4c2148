#pragma once

#include "tools/gateway-sim/src/config_endpoint.h"
#include "tools/gateway-sim/src/connect_record.h"
#include "tools/gateway-sim/src/faults.h"
#include "tools/gateway-sim/src/http_faults.h"
#include "tools/gateway-sim/src/http_log.h"
#include "tools/gateway-sim/src/server_config.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTemporaryDir;

namespace gwsim {

class Server;
class RequestCounter;

// The chat service on loopback, on a thread of its own with its own event loop, so that tests
// which block their own thread still get answers: the gateway, and its HTTP side (the file host,
// the configuration endpoint and a /resolve answer). One line starts it:
//
//     auto sim = gwsim::GatewaySim::start({.seedJson = demoSeed});
//     // ... connect to 127.0.0.1:sim->tcpPort() or, with TLS, sim->tlsPort() trusting
//     // sim->caCertificatePath() ...
//
// and with the configuration endpoint (the test's own key, never the client's built-in one):
//
//     auto sim = gwsim::GatewaySim::start({.seedJson = demoSeed,
//                                          .configKey = testKey, .configIv = testIv,
//                                          .serverConfig = gwsim::ServerConfigSpec{...}});
//
// Destroying it closes every link and connection and stops the thread.
//
// Host names on loopback, without any DNS. Everything listens on 127.0.0.1 only, and one
// certificate from the throw-away CA covers every listener: the names in `tlsHostNames` plus
// `fileHostName`, and the addresses 127.0.0.1 and ::1.
// - File URLs name the host `fileHostName`, by default the address "127.0.0.1" itself: the
//   client's own resolution answers it without a lookup, and TLS verifies the address against
//   the certificate. A test that wants the download path's name resolution to run sets a name
//   (say "files.tovik.test"); the client then reaches it through its resolver seam: a
//   DNS-over-HTTPS setting pointed at https://127.0.0.1:<httpsPort>/resolve, which answers
//   127.0.0.1 for `fileHostName` and every name in `tlsHostNames` and "no such name" (status 3)
//   for any other.
// - The configuration endpoint answers POST /api on both HTTP listeners, whatever the Host
//   header says. The client asks "https://api.<host suffix>/api"; the test's HTTP client connects
//   to 127.0.0.1:httpsPort() and verifies the certificate against "api.<suffix>" (add that name
//   to `tlsHostNames`), keeping it in the Host header so that faults can be armed per host.
class GatewaySim {
public:
    struct Options {
        // Plain TCP listener: a port, 0 for any free one, nothing for none.
        std::optional<quint16> tcpPort = 0;
        // TLS listener with a throw-away CA: a port, 0 for any free one, nothing for none.
        std::optional<quint16> tlsPort = 0;
        // The SQLite file that keeps the state; empty keeps it in memory.
        QString databasePath;
        // Initial state: a seed file, or its JSON text (see seed/demo.json).
        QString seedFile;
        QByteArray seedJson;
        // A large generated account on top of the seed, e.g. "alice:500x200" (see ScaleSpec).
        QString scale;
        // Where the CA certificate is written; empty puts it in a temporary folder of its own.
        QString caFilePath;
        // Names the server certificate answers to (besides 127.0.0.1 and ::1).
        QStringList tlsHostNames{QStringLiteral("localhost")};
        // Records per page of the list commands.
        int pageSize = 50;
        // PBKDF2 rounds for stored passwords.
        int passwordIterations = 20000;
        // The code that activates newly registered accounts.
        QString activationCode = QStringLiteral("12345");
        // Plain HTTP and HTTPS listeners of the file host, the configuration endpoint and
        // /resolve: a port, 0 for any free one, nothing for none.
        std::optional<quint16> httpPort = 0;
        std::optional<quint16> httpsPort = 0;
        // The host named in file URLs (see above).
        QString fileHostName = QStringLiteral("127.0.0.1");
        // Hand out plain http:// file URLs (the local environment) instead of https:// ones.
        bool plainFileUrls = false;
        // Where file URLs point instead of this simulator's file host (for a test that wants an
        // unreachable one); they end in /upload/<file id>/<part> and /download/<file id>.
        QString fileBaseUrl;
        // Folder for uploaded bytes; empty keeps them in a temporary folder of its own.
        QString fileStorePath;
        // Bytes per upload part (the last part takes the rest); an empty file has no parts.
        qint64 uploadPartSize = 4LL * 1024 * 1024;
        // How long handed-out file URLs work; the host answers 403 afterwards.
        std::chrono::seconds fileUrlLifetime{168 * 3600};
        // The configuration endpoint's AES-256-CTR key (32 bytes) and initial counter block
        // (16 bytes). Without them it answers 503.
        QByteArray configKey;
        QByteArray configIv;
        // The configuration it hands out; without one it answers 503.
        std::optional<ServerConfigSpec> serverConfig;
        ConfigAnswerForm configAnswerForm = ConfigAnswerForm::plainHex;
        // Deliver the notifications a request causes (the echo of a sent message among them)
        // before its response instead of after it.
        bool echoBeforeResponse = false;
        // Log one line per request: command (HTTP method and path), status, latency.
        bool logRequests = false;
    };

    // Throws std::runtime_error when it cannot start (port taken, bad seed, ...).
    static std::unique_ptr<GatewaySim> start(Options options);
    static std::unique_ptr<GatewaySim> start() { return start(Options{}); }
    ~GatewaySim();
    GatewaySim(const GatewaySim&) = delete;
    GatewaySim& operator=(const GatewaySim&) = delete;

    quint16 tcpPort() const { return _tcpPort; }
    quint16 tlsPort() const { return _tlsPort; }
    quint16 httpPort() const { return _httpPort; }
    quint16 httpsPort() const { return _httpsPort; }
    // Where file URLs point, e.g. "https://127.0.0.1:40000/files".
    QString fileBaseUrl() const { return _fileBaseUrl; }
    QString caCertificatePath() const { return _caPath; }
    QByteArray caCertificatePem() const { return _caPem; }

    // Faults to inject; safe to arm from any thread.
    Faults& faults() { return _faults; }
    void setEchoBeforeResponse(bool first) { _echoBeforeResponse = first; }
    // How many requests of `command` arrived so far.
    int requestCount(std::uint16_t command) const;
    // What every connection's CONNECT said so far, in arrival order, closed connections included.
    std::vector<ConnectRecord> connects();

    // ---- the HTTP side ----
    // Faults of file, configuration and /resolve requests; safe to arm from any thread.
    HttpFaults& httpFaults() { return _httpFaults; }
    // Every HTTP request so far, in arrival order.
    std::vector<HttpRecord> httpRequests() const { return _httpLog.records(); }
    // How many PUTs of part `part` of `fileId` arrived.
    int putCount(const QString& fileId, int part) const { return _httpLog.putCount(fileId, part); }
    // The most upload PUTs in flight at once so far (from a request's first byte until its answer
    // was sent or its connection closed), and right now.
    int peakConcurrentPuts() const { return _httpLog.peakConcurrentPuts(); }
    int putsInFlight() const { return _httpLog.putsInFlight(); }
    // Forgets the requests so far and starts the peak again from the PUTs in flight.
    void clearHttpRequests() { _httpLog.clear(); }
    // The bytes the file host keeps for `fileId`, as uploaded (the encrypted bytes); parts that
    // never arrived read as zeros. Nothing for an unknown file.
    std::optional<QByteArray> storedFile(const QString& fileId);
    // Every file URL handed out so far is answered 403 from now on.
    void expireFileUrls();
    // Changes what the configuration endpoint hands out, and in which form.
    void setServerConfig(std::optional<ServerConfigSpec> config);
    void setConfigAnswerForm(ConfigAnswerForm form);
    // The configuration as the endpoint encrypts it (before its hexadecimal encoding).
    QByteArray encryptedServerConfig();

    // Closes every open link at once.
    void dropLinks();
    // Sends a raw notification to every authenticated link of `uid`.
    void push(int uid, std::uint16_t notification, const QByteArray& payload);
    // The uid a seed or registration gave `username` (0 when unknown).
    int uidOf(const QString& username);
    int linkCount();
    // Whether `uid` has an authenticated link: messages sent to it now count as delivered.
    bool isOnline(int uid);

private:
    GatewaySim();
    template <typename Function> void onThread(Function&& function);

    std::unique_ptr<QThread> _thread;
    std::unique_ptr<QTemporaryDir> _caDir;
    std::unique_ptr<QTemporaryDir> _filesDir;
    std::unique_ptr<RequestCounter> _counter;
    Faults _faults;
    HttpFaults _httpFaults;
    HttpLog _httpLog;
    std::atomic<bool> _echoBeforeResponse{false};
    Server* _server = nullptr; // lives on _thread
    quint16 _tcpPort = 0;
    quint16 _tlsPort = 0;
    quint16 _httpPort = 0;
    quint16 _httpsPort = 0;
    QString _fileBaseUrl;
    QString _caPath;
    QByteArray _caPem;
};

} // namespace gwsim
