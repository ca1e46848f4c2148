/*
 * Builds the surroundings of the session tests: a gateway simulator on loopback, a device database
 * in a temporary directory, a configuration service and the application session that joins them,
 * with logging redirected into memory. `SetUp` prepares all but the session, so that a test can
 * swap the configuration with `useConfig` before it calls `start`. `start` keeps a weak pointer to
 * the account graphs the session makes, and `stop` waits until they have all expired, which turns
 * a leaked graph into a test failure. The simulator encrypts its configuration with the same key
 * and IV bytes as `sessionTestCipher`, and the two have to change together.
 */
#include "tests/app/core/session/session_test_support.h"

#include "app/core/http/http_client.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTcpServer>

#include <algorithm>

namespace tovik::test {
namespace {

// Stores each record as a line of the capture.
class CapturingSink final : public vexo::LogSink {
public:
    // The lines are shared with the LogCapture, so a sink that logging still holds never writes
    // into a destroyed vector.
    explicit CapturingSink(std::shared_ptr<std::vector<LogCapture::Line>> lines)
        : _lines(std::move(lines)) {}

    // The lowest level, so that checks for leaked secrets see the detailed records too.
    vexo::LogLevel minLevel() const override { return vexo::LogLevel::trace; }
    void emit(const vexo::LogRecord& record) override {
        // The error is turned into text at once; a record without one gets an empty string, which
        // tests can tell by `isEmpty()`.
        _lines->push_back({record.level, record.tag, record.message,
                           record.error ? vexo::errorText(record.error) : QString(),
                           record.fields});
    }

private:
    std::shared_ptr<std::vector<LogCapture::Line>> _lines;
};

QList<QSslCertificate> simAuthority(const gwsim::GatewaySim& sim) {
    return QSslCertificate::fromData(sim.caCertificatePem(), QSsl::Pem);
}

} // namespace

// Built on first use and kept until the program ends, so the reference stays valid for each
// service made over it.
const ConfigCipher& sessionTestCipher() {
    static const ConfigCipher cipher(QByteArray(32, '\x5a'), QByteArray(16, '\x3c'));
    return cipher;
}

// ---- LogCapture ----

QString LogCapture::Line::field(const QString& key) const {
    // The first field with the key wins. A missing key gives an empty string, the same as a field
    // that is present but empty.
    for (const auto& f : fields) {
        if (f.key == key) {
            return f.value;
        }
    }
    return {};
}

LogCapture::LogCapture() : _lines(std::make_shared<std::vector<Line>>()) {
    vexo::Log::configure(std::make_shared<CapturingSink>(_lines));
}

// The sink is set for the whole process, so it is taken out again here; otherwise later tests
// would go on writing into this capture.
LogCapture::~LogCapture() {
    vexo::Log::reset();
}

const std::vector<LogCapture::Line>& LogCapture::lines() const {
    return *_lines;
}

// Compares the whole message and returns copies, so the result stays valid while further records
// are added, unlike references into `lines()`.
std::vector<LogCapture::Line> LogCapture::withMessage(const QString& message) const {
    std::vector<Line> found;
    std::copy_if(_lines->begin(), _lines->end(), std::back_inserter(found),
                 [&](const Line& line) { return line.message == message; });
    return found;
}

// Searches for a substring in the message, the error text and the field values; tags and field
// keys are not looked at.
bool LogCapture::mentions(const QString& secret) const {
    return std::any_of(_lines->begin(), _lines->end(), [&](const Line& line) {
        if (line.message.contains(secret) || line.error.contains(secret)) {
            return true;
        }
        return std::any_of(line.fields.begin(), line.fields.end(),
                           [&](const vexo::LogField& f) { return f.value.contains(secret); });
    });
}

// ---- SessionTest ----

SessionTest::SessionTest() = default;

SessionTest::~SessionTest() = default;

gwsim::GatewaySim::Options SessionTest::simOptions() {
    gwsim::GatewaySim::Options options;
    // Port 0 lets the system pick a free port, so the real numbers have to be read from the
    // running simulator.
    options.tcpPort = 0;
    options.tlsPort = 0;
    options.seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json");
    // The certificate needs both names: gateways are checked against the peer name `localhost`,
    // while the configuration is asked for under `api.` plus the test suffix.
    options.tlsHostNames = {QStringLiteral("localhost"), QStringLiteral("api.") + kConfigHost};
    options.passwordIterations = 1000;
    options.httpPort = std::nullopt;
    options.httpsPort = 0;
    options.configKey = QByteArray(32, '\x5a');
    options.configIv = QByteArray(16, '\x3c');
    return options;
}

// The order matters: the live gateway's port is known only once the simulator runs, and
// `useConfig` dereferences the device database.
void SessionTest::SetUp() {
    sim = gwsim::GatewaySim::start(simOptions());
    device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
    useConfig(configWith(1, {liveGateway()}));
}

void SessionTest::TearDown() {
    // Also runs after a test that stopped itself; with no session and no recorded graphs it passes
    // straight through.
    stop();
}

proto::ServerConfigServer SessionTest::liveGateway() const {
    return proto::ServerConfigServer(
        proto::ServerConfigServer::Fields{.address = QStringLiteral("127.0.0.1"),
                                          .port = sim->tlsPort(),
                                          .peername = QStringLiteral("localhost")});
}

proto::ServerConfigServer SessionTest::deadGateway() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Has to be read before `close()`, after which the server reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return proto::ServerConfigServer(
        proto::ServerConfigServer::Fields{.address = QStringLiteral("127.0.0.1"),
                                          .port = port,
                                          .peername = QStringLiteral("localhost")});
}

proto::ServerConfig SessionTest::configWith(int version,
                                            std::vector<proto::ServerConfigServer> gateways) {
    return proto::ServerConfig(proto::ServerConfig::Fields{.version = version,
                                                           .hosts = QStringList{kConfigHost},
                                                           .dailyHostSeed = {},
                                                           .gateways = std::move(gateways)});
}

// Replaces the service that a running session was built from, so call it before `start` or after
// `stop`.
void SessionTest::useConfig(proto::ServerConfig config) {
    configs =
        std::make_unique<ServerConfigService>(*device, std::move(config), sessionTestCipher());
}

AppSession& SessionTest::start(std::function<void(AccountSession&)> wire) {
    SessionSettings settings;
    settings.dataRoot = dataRoot();
    settings.gatewayTrust = simAuthority(*sim);
    const quint16 httpsPort = sim->httpsPort();
    const auto authority = simAuthority(*sim);
    // Captures the port and certificates by value, so the factory can be called at any time
    // without reaching back into the fixture.
    settings.httpClient = [httpsPort, authority] {
        HttpClientSettings http;
        // Sends requests for the made-up host name to the simulator's HTTPS port, so no name
        // lookup is needed.
        http.loopbackHosts.insert(QStringLiteral("api.") + kConfigHost,
                                  QStringLiteral("127.0.0.1:%1").arg(httpsPort));
        http.extraCaCertificates = authority;
        return std::make_unique<QtHttpClient>(http);
    };
    settings.wireBoundServices = std::move(wire);
    _session = AppSession::fromGateway(*configs, *device, std::move(settings));
    _graphs.push_back(_session->accountPtr());
    // The first graph was recorded by hand above, as the listener comes too late for it. Each
    // notification adds the current graph again; duplicates do no harm, since `stop` only asks
    // whether they have expired.
    _session->addListener([this] { _graphs.push_back(_session->accountPtr()); });
    return *_session;
}

void SessionTest::stop() {
    _session.reset();
    // Graphs may be released only after pending work has wound down, hence the wait. A timeout is
    // reported without ending the function, so the cleanup below still runs.
    const bool released = waitUntil(
        [&] {
            return std::all_of(_graphs.begin(), _graphs.end(),
                               [](const auto& graph) { return graph.expired(); });
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(released) << "an account graph outlived its application session";
    _graphs.clear();
    // Sockets go with deleteLater; let them go before the leak check sees them.
    QCoreApplication::processEvents();
    // Deferred deletes are asked for by type, because `processEvents` alone can leave them queued
    // outside a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes things down in reverse order of dependence: session, configuration service, then the
// database that service was built on. Simulator, keyring and data directory stay, while the
// configuration goes back to version 1 with the live gateway.
AppSession& SessionTest::restart(std::function<void(AccountSession&)> wire) {
    stop();
    configs.reset();
    device->close();
    device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
    useConfig(configWith(1, {liveGateway()}));
    return start(std::move(wire));
}

QString SessionTest::directDialogOf(const char* first, const char* second) {
    const int a = uidOf(first);
    const int b = uidOf(second);
    // The smaller uid comes first, so both orders of the arguments name the same dialog: 7 and 3
    // give `U-3-7`.
    return QStringLiteral("U-%1-%2").arg(std::min(a, b)).arg(std::max(a, b));
}

QString SessionTest::accountFile(std::int64_t uid) const {
    return dataRoot() + QStringLiteral("/account_%1.db").arg(uid);
}

void SessionTest::signIn(const char* username, const char* password) {
    runTask(auth().submitAuth(QString::fromLatin1(username), QString::fromLatin1(password), {}));
    // The message is evaluated only when the assertion fails, that is when there is an error to
    // dereference. A failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_FALSE(auth().authError().has_value()) << auth().authError()->detail.toStdString();
    ASSERT_TRUE(auth().signedIn());
}

} // namespace tovik::test
