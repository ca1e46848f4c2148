/*
 * Starts and stops the simulated service on a thread of its own and lets other threads reach it.
 * start() turns the options into server settings, then builds, seeds and opens the server on that
 * thread and copies its ports and base URL back. Calls that touch the server afterwards go through
 * onThread, which blocks the caller until the work is done, so they can return plain values.
 */
#include "tools/gateway-sim/src/gateway_sim.h"

#include "tools/gateway-sim/src/request_counter.h"
#include "tools/gateway-sim/src/scale_world.h"
#include "tools/gateway-sim/src/seed.h"
#include "tools/gateway-sim/src/server.h"
#include "tools/gateway-sim/src/tls_identity.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>

#include <exception>
#include <openssl/crypto.h>
#include <stdexcept>

namespace gwsim {

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read seed " + path.toStdString());
    }
    return file.readAll();
}

} // namespace

GatewaySim::GatewaySim()
    : _thread(std::make_unique<QThread>()), _counter(std::make_unique<RequestCounter>()) {
    _thread->setObjectName(QStringLiteral("gateway-sim"));
}

// Runs the function on the simulator's thread and returns once it has finished, so lambdas may
// capture the caller's locals by reference. The thread must be running, and the caller must not be
// on it: a blocking queued call to one's own thread deadlocks.
template <typename Function> void GatewaySim::onThread(Function&& function) {
    std::exception_ptr error;
    // A queued call runs on the thread its context object lives on; this throw-away object only
    // serves to name that thread.
    auto* anchor = new QObject;
    anchor->moveToThread(_thread.get());
    QMetaObject::invokeMethod(
        anchor,
        [&] {
            // An exception must not escape into Qt's event loop, so it is kept here and rethrown
            // on the caller's thread.
            try {
                function();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    anchor->deleteLater();
    if (error) {
        std::rethrow_exception(error);
    }
}

std::unique_ptr<GatewaySim> GatewaySim::start(Options options) {
    // The constructor is private, so std::make_unique cannot reach it. If anything below throws,
    // the destructor of `sim` stops the thread if it was started.
    std::unique_ptr<GatewaySim> sim(new GatewaySim);
    sim->_echoBeforeResponse = options.echoBeforeResponse;

    QStringList hostNames = options.tlsHostNames;
    if (!hostNames.contains(options.fileHostName) && QHostAddress(options.fileHostName).isNull()) {
        hostNames << options.fileHostName;
    }
    std::optional<TlsIdentity> tls;
    // This asks whether a port was given, not for its value: port 0 means any free one and still
    // needs a certificate.
    if (options.tlsPort || options.httpsPort) {
        tls = TlsIdentity::generate(hostNames);
        sim->_caPem = tls->caCertificatePem;
        sim->_caPath = options.caFilePath;
        if (sim->_caPath.isEmpty()) {
            sim->_caDir = std::make_unique<QTemporaryDir>();
            if (!sim->_caDir->isValid()) {
                throw std::runtime_error("no temporary folder for the CA certificate");
            }
            sim->_caPath = sim->_caDir->filePath(QStringLiteral("gateway-ca.pem"));
        }
        writeFile(sim->_caPath, sim->_caPem);
    }
    QByteArray seed = options.seedJson;
    // A seed file wins over `seedJson` when both are given.
    if (!options.seedFile.isEmpty()) {
        seed = readFile(options.seedFile);
    }

    ServerSettings settings;
    settings.tcpPort = options.tcpPort;
    settings.tlsPort = options.tlsPort;
    settings.databasePath = options.databasePath;
    settings.logRequests = options.logRequests;
    settings.service.pageSize = options.pageSize;
    settings.service.passwordIterations = options.passwordIterations;
    settings.service.activationCode = options.activationCode;
    QString fileStore = options.fileStorePath;
    if (fileStore.isEmpty()) {
        sim->_filesDir = std::make_unique<QTemporaryDir>();
        if (!sim->_filesDir->isValid()) {
            throw std::runtime_error("no temporary folder for the file store");
        }
        fileStore = sim->_filesDir->path();
    }
    settings.files.folder = fileStore;
    settings.files.partSize = options.uploadPartSize;
    settings.files.urlLifetime = options.fileUrlLifetime;
    settings.http.httpPort = options.httpPort;
    settings.http.httpsPort = options.httpsPort;
    settings.http.resolvableNames = hostNames;
    settings.http.resolvableNames << options.fileHostName;
    settings.http.logRequests = options.logRequests;
    settings.fileBaseUrl = options.fileBaseUrl;
    settings.fileHostName = options.fileHostName;
    settings.plainFileUrls = options.plainFileUrls;
    settings.configKey = options.configKey;
    settings.configIv = options.configIv;
    settings.serverConfig = options.serverConfig;
    settings.configAnswerForm = options.configAnswerForm;

    // The event loop has to run before the first onThread call, which waits for it.
    sim->_thread->start();
    GatewaySim* raw = sim.get();
    raw->onThread([&] {
        // The server is held by a unique_ptr until everything has worked. If seeding or listening
        // throws, it is destroyed here, on its own thread, and `_server` stays null.
        auto server = std::make_unique<Server>(settings, tls ? &*tls : nullptr,
                                               TestHooks{raw->_faults, *raw->_counter,
                                                         raw->_echoBeforeResponse, raw->_httpFaults,
                                                         raw->_httpLog});
        if (!seed.isEmpty()) {
            applySeed(server->service(), seed);
        }
        if (!options.scale.isEmpty()) {
            const auto spec = ScaleSpec::parse(options.scale);
            if (!spec) {
                throw std::runtime_error("--scale needs USER:DIALOGSxMESSAGES, e.g. alice:500x200");
            }
            generateScaleWorld(server->service(), *spec);
        }
        // Listening comes after the seeding, so no client can connect to a half-filled state. The
        // ports are read after it, because a requested port 0 becomes a real number only then.
        server->listen();
        raw->_tcpPort = server->tcpPort();
        raw->_tlsPort = server->tlsPort();
        raw->_httpPort = server->httpPort();
        raw->_httpsPort = server->httpsPort();
        raw->_fileBaseUrl = server->files().baseUrl();
        raw->_server = server.release();
    });
    return sim;
}

GatewaySim::~GatewaySim() {
    // The thread is not running when start() threw early, and then there is no server either.
    // After a failure on the thread `_server` is null and deleting it does nothing. The server has
    // to go here, before the members it was handed (faults, counter, log) are destroyed.
    if (_thread->isRunning()) {
        Server* server = _server;
        try {
            onThread([server] {
                delete server;
                // The thread's OpenSSL state (its random generators) goes while the thread still
                // runs: `wait` below returns before the thread's own destructors have run, so a
                // process ending right after would find that state half freed.
                OPENSSL_thread_stop();
            });
        } catch (...) {
        }
        _thread->quit();
        _thread->wait();
    }
}

int GatewaySim::requestCount(std::uint16_t command) const {
    // Read directly, without a trip through onThread, so it does not wait for the simulator's
    // thread.
    return _counter->of(command);
}

std::vector<ConnectRecord> GatewaySim::connects() {
    std::vector<ConnectRecord> records;
    onThread([&] { records = _server->service().connects(); });
    return records;
}

std::optional<QByteArray> GatewaySim::storedFile(const QString& fileId) {
    std::optional<QByteArray> bytes;
    onThread([&] { bytes = _server->files().storedBytes(fileId); });
    return bytes;
}

void GatewaySim::expireFileUrls() {
    onThread([this] { _server->files().expireUrls(); });
}

void GatewaySim::setServerConfig(std::optional<ServerConfigSpec> config) {
    onThread([&] { _server->configEndpoint().setConfig(std::move(config)); });
}

void GatewaySim::setConfigAnswerForm(ConfigAnswerForm form) {
    onThread([&] { _server->configEndpoint().setForm(form); });
}

QByteArray GatewaySim::encryptedServerConfig() {
    QByteArray bytes;
    onThread([&] { bytes = _server->configEndpoint().encryptedConfig(); });
    return bytes;
}

void GatewaySim::dropLinks() {
    onThread([this] { _server->dropLinks(); });
}

void GatewaySim::push(int uid, std::uint16_t notification, const QByteArray& payload) {
    onThread([&] { _server->pushToUser(uid, notification, payload); });
}

int GatewaySim::uidOf(const QString& username) {
    int uid = 0;
    onThread([&] { uid = _server->service().uidOf(username); });
    return uid;
}

int GatewaySim::linkCount() {
    int count = 0;
    onThread([&] { count = _server->linkCount(); });
    return count;
}

bool GatewaySim::isOnline(int uid) {
    bool online = false;
    // One authenticated link is enough; further links of the same user change nothing.
    onThread([&] { online = _server->authenticatedLinks(uid) > 0; });
    return online;
}

} // namespace gwsim
