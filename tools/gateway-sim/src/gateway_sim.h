#pragma once

#include "tools/gateway-sim/src/faults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QThread;
class QTemporaryDir;

namespace gwsim {

class Server;
class RequestCounter;

// The chat service's gateway on loopback, on a thread of its own with its own event loop, so
// that tests which block their own thread still get answers. One line starts it:
//
//     auto sim = gwsim::GatewaySim::start({.seedJson = demoSeed});
//     // ... connect to 127.0.0.1:sim->tcpPort() or, with TLS, sim->tlsPort() trusting
//     // sim->caCertificatePath() ...
//
// Destroying it closes every link and stops the thread.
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
        // Where the CA certificate is written; empty puts it in a temporary folder of its own.
        QString caFilePath;
        // Names the server certificate answers to (besides 127.0.0.1 and ::1).
        QStringList tlsHostNames{QStringLiteral("localhost")};
        // Records per page of the list commands.
        int pageSize = 50;
        // PBKDF2 rounds for stored passwords.
        int passwordIterations = 20000;
        // The code that activates newly registered accounts.
        QString activationCode = QStringLiteral("123456");
        // Where upload and download instructions point.
        QString fileBaseUrl = QStringLiteral("http://127.0.0.1/files");
        // Deliver the notifications a request causes (the echo of a sent message among them)
        // before its response instead of after it.
        bool echoBeforeResponse = false;
        // Log one line per request: command, status, latency.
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
    QString caCertificatePath() const { return _caPath; }
    QByteArray caCertificatePem() const { return _caPem; }

    // Faults to inject; safe to arm from any thread.
    Faults& faults() { return _faults; }
    void setEchoBeforeResponse(bool first) { _echoBeforeResponse = first; }
    // How many requests of `command` arrived so far.
    int requestCount(std::uint16_t command) const;

    // Closes every open link at once.
    void dropLinks();
    // Sends a raw notification to every authenticated link of `uid`.
    void push(int uid, std::uint16_t notification, const QByteArray& payload);
    // The uid a seed or registration gave `username` (0 when unknown).
    int uidOf(const QString& username);
    int linkCount();

private:
    GatewaySim();
    template <typename Function> void onThread(Function&& function);

    std::unique_ptr<QThread> _thread;
    std::unique_ptr<QTemporaryDir> _caDir;
    std::unique_ptr<RequestCounter> _counter;
    Faults _faults;
    std::atomic<bool> _echoBeforeResponse{false};
    Server* _server = nullptr; // lives on _thread
    quint16 _tcpPort = 0;
    quint16 _tlsPort = 0;
    QString _caPath;
    QByteArray _caPem;
};

} // namespace gwsim
