// A launch with a saved sign-in on the large generated account (500 chats of 200 messages):
// from the application's start to the chat list painted with the two newest chats' rows, and
// the resident memory 30 s after. The account was signed in and synced by an earlier launch, as
// a person's second start of the day finds it. The simulator runs in a process of its own, so
// the memory counted is the client's (with the benchmark's own small share); the process start
// and library loading before `main` are not in this figure (BM_StartupColdToFirstFrame has
// them).
//
// BM_SavedSignInLaunchOutOfProcess measures the same launch as a person meets it: the real
// Orvane program in a process of its own, from the process's start to its log line saying the
// rows of the two newest chats were painted, and that process's resident memory 30 s later.
// Its token is in a keyring (a private session bus with gnome-keyring in a temporary home), put
// there by an earlier, unmeasured launch of the program. Its gateway refuses it (see below), so
// the launch is the one from what the program stored.

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/home_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/app_environment.h"
#include "app/shell/startup.h"
#include "bench/app/orvane_process.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;
using namespace std::chrono_literals;

double residentMiB() {
    return bench::statusMiB(QCoreApplication::applicationPid());
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The simulator with the generated account, in its own process on loopback.
class SimulatorProcess {
public:
    // `extra`: further options of the simulator.
    bool start(const QString& scale, const QStringList& extra = {}) {
        port = freeLoopbackPort();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{
            QStringLiteral("--port"),
            QString::number(port),
            QStringLiteral("--seed"),
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json"),
            QStringLiteral("--http-port"),
            QString::number(freeLoopbackPort()),
            QStringLiteral("--scale"),
            scale};
        arguments += extra;
        _process.start(QDir(QCoreApplication::applicationDirPath())
                           .filePath(QStringLiteral("tovik-gateway-sim")),
                       arguments);
        if (!_process.waitForStarted(10'000)) {
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120'000 && _process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                return true;
            }
            QThread::msleep(200);
        }
        return false;
    }
    ~SimulatorProcess() {
        _process.terminate();
        if (!_process.waitForFinished(10'000)) {
            _process.kill();
            _process.waitForFinished(10'000);
        }
    }
    quint16 port = 0;

private:
    QProcess _process;
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(limit.count())) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class SavedSignInLaunches {
public:
    // `root`: the data root the launches share.
    SavedSignInLaunches(quint16 port, QString root) : _port(port), _root(std::move(root)) {}

    // Signs alice in through a session of its own, as an earlier run of the program did.
    bool signIn() {
        auto device = test::runTask(db::DeviceDb::openAt(_root, _keyring));
        ServerConfigService configs(*device, proto::ServerConfig(), ConfigCipher::builtin());
        auto session = AppSession::local(configs, *device, settings());
        test::runTask(session->account().auth().submitAuth(QStringLiteral("alice"),
                                                           QStringLiteral("alice123"), {}),
                      60s);
        const bool signedIn = session->account().auth().handshakeDone();
        session.reset();
        device->close();
        return signedIn;
    }

    // Leaves the saved token in the sign-in row, as an older version of the program kept it: the
    // program's next launch moves it into the keyring it uses.
    bool leaveTokenInTheRow() {
        auto device = test::runTask(db::DeviceDb::openAt(_root, _keyring));
        const std::optional<db::AuthState> saved = test::runTask(device->readAuth());
        if (saved) {
            device->connection().execute(
                QStringLiteral("UPDATE auth_state SET token = ? WHERE id = 1"), {saved->token});
        }
        device->close();
        return saved.has_value();
    }

    // One launch; answers the milliseconds until both rows were painted, or nothing.
    std::optional<double> launch(const std::vector<QString>& rows,
                                 std::chrono::milliseconds limit) {
        QElapsedTimer elapsed;
        elapsed.start();
        _host = std::make_unique<RootHost>(environment());
        _host->resize(1000, 700);
        _host->show();
        _host->start();
        const bool shown = waitFor([&] { return rowsBuilt(rows); }, limit);
        if (!shown) {
            return std::nullopt;
        }
        _host->repaint();
        return elapsed.nsecsElapsed() / 1e6;
    }

    // The ids of the two newest chats, once the list holds the whole account.
    std::vector<QString> newestRows(int chats) {
        std::vector<QString> ids;
        waitFor(
            [&] {
                const ChatListPanel* list = chatList();
                return list && static_cast<int>(list->model().shownIds().size()) >= chats;
            },
            300s);
        if (const ChatListPanel* list = chatList()) {
            const auto& shown = list->model().shownIds();
            ids.assign(shown.begin(), shown.begin() + std::min<std::size_t>(2, shown.size()));
        }
        return ids;
    }

    void close() {
        _host.reset();
        waitFor([] { return false; }, 2s); // the account graph's last work ends
    }

private:
    SessionSettings settings() const {
        SessionSettings settings;
        settings.dataRoot = _root;
        settings.localHost = QStringLiteral("127.0.0.1");
        settings.localPort = _port;
        settings.plainHttpToLoopback = true;
        settings.askConfigEndpoint = false;
        settings.wireBoundServices = wireAccountServices;
        return settings;
    }

    AppEnvironment environment() {
        AppEnvironment env;
        env.dataRoot = _root;
        env.credentials =
            std::shared_ptr<CredentialStore>(std::shared_ptr<CredentialStore>(), &_keyring);
        env.messenger = &_messengers.app();
        env.serviceEnvironment = QStringLiteral("local");
        env.session = settings();
        env.platformLocale = QLocale(QLocale::English, QLocale::UnitedStates);
        return env;
    }

    ChatListPanel* chatList() const {
        auto* home = _host ? _host->findChild<HomeView*>() : nullptr;
        return home ? home->chatList() : nullptr;
    }

    bool rowsBuilt(const std::vector<QString>& rows) const {
        const ChatListPanel* list = chatList();
        if (!list || !list->isVisible()) {
            return false;
        }
        return std::all_of(rows.begin(), rows.end(),
                           [&](const QString& id) { return list->list().tileOf(id) != nullptr; });
    }

    quint16 _port;
    QString _root;
    test::MemoryCredentialStore _keyring;
    vexo::MessengerPair _messengers;
    std::unique_ptr<RootHost> _host;
};

void BM_SavedSignInLaunchToChatList(benchmark::State& state) {
    state.counters["rssMiBBeforeLaunches"] = residentMiB();
    SimulatorProcess sim;
    if (!sim.start(QStringLiteral("alice:500x200"))) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    QTemporaryDir root;
    SavedSignInLaunches launches(sim.port, root.path());
    if (!launches.signIn()) {
        state.SkipWithError("alice could not sign in");
        return;
    }
    // The first launch syncs the whole account; the ones measured find it stored.
    launches.launch({}, 60s);
    const std::vector<QString> rows = launches.newestRows(500);
    launches.close();
    if (rows.size() != 2) {
        state.SkipWithError("the synced chat list has fewer than two chats");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> painted = launches.launch(rows, 60s);
        if (!painted) {
            state.SkipWithError("the chat list never showed the two newest chats");
            return;
        }
        state.SetIterationTime(*painted / 1000.0);
        launches.close();
    }
    // The earlier launches' freed memory goes back to the system first, so that what is counted
    // is one launch's, as in a process of its own.
    malloc_trim(0);
    launches.launch(rows, 60s);
    waitFor([] { return false; }, 30s);
    state.counters["rssMiB30sLater"] = residentMiB();
    launches.close();
}
BENCHMARK(BM_SavedSignInLaunchToChatList)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A session bus of its own with a Secret Service on it (gnome-keyring, unlocked with a
// throw-away password), both living in `home`: what is stored there never reaches the user's
// keyring.
class PrivateKeyring {
public:
    bool start(const bench::OrvaneHome& home) {
        _bus.setProcessEnvironment(home.environment());
        _bus.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        static const QRegularExpression addressLine(QStringLiteral("^(\\S+)\n"));
        QByteArray printed;
        const auto address = bench::waitForLine(_bus, addressLine, printed, 10'000);
        if (!address) {
            std::fprintf(stderr, "no session bus: %s\n", printed.constData());
            return false;
        }
        busAddress = address->captured(1);
        _daemon.setProcessEnvironment(environment(home));
        _daemon.setProcessChannelMode(QProcess::MergedChannels);
        _daemon.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                       QStringLiteral("--components=secrets")});
        if (!_daemon.waitForStarted(10'000)) {
            return false;
        }
        _daemon.write("bench-keyring");
        _daemon.closeWriteChannel();
        if (!waitFor([&] { return serviceAnswers(home); }, 30s)) {
            std::fprintf(stderr, "the keyring did not answer on %s: %s\n", qPrintable(busAddress),
                         _daemon.readAll().constData());
            return false;
        }
        return true;
    }

    // `home`'s environment on this bus.
    QProcessEnvironment environment(const bench::OrvaneHome& home) const {
        auto environment = home.environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return environment;
    }

    ~PrivateKeyring() {
        bench::stopProcess(_daemon);
        bench::stopProcess(_bus);
    }

    QString busAddress;

private:
    bool serviceAnswers(const bench::OrvaneHome& home) const {
        QProcess ask;
        ask.setProcessEnvironment(environment(home));
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(10'000);
        return ask.readAllStandardOutput().contains("boolean true");
    }

    QProcess _bus;
    QProcess _daemon;
};

// The program's own log line for the launch's end: both top rows of the chat list painted.
struct PaintedRows {
    double sinceProcessStartMs = -1;
    int rows = 0;
    QStringList topIds;
};

class OrvaneLaunch {
public:
    explicit OrvaneLaunch(const QProcessEnvironment& environment) {
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Orvane")), {});
        _process.waitForStarted(10'000);
    }
    ~OrvaneLaunch() { bench::stopProcess(_process); }

    std::optional<PaintedRows> waitForTopRows() {
        static const QRegularExpression painted(
            QStringLiteral("chat list first rows painted.*sinceProcessStartMs: (-?\\d+), "
                           "rows: (\\d+), topIds: ([^}\\s]*)"));
        const auto match = bench::waitForLine(_process, painted, _output, 60'000);
        if (!match) {
            return std::nullopt;
        }
        return PaintedRows{match->captured(1).toDouble(), match->captured(2).toInt(),
                           match->captured(3).split(QLatin1Char(','))};
    }

    // Keeps reading the log for `ms`, so that the program never waits on a full pipe.
    void runFor(int ms) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms) {
            _process.waitForReadyRead(100);
            _output += _process.readAll();
        }
    }

    qint64 pid() const { return _process.processId(); }
    const QByteArray& output() const { return _output; }

private:
    QProcess _process;
    QByteArray _output;
};

// Whether the sign-in row still holds the token (it belongs in the keyring only).
bool tokenInTheRow(const QString& dataRoot) {
    test::MemoryCredentialStore unused;
    auto device = test::runTask(db::DeviceDb::openAt(dataRoot, unused));
    const bool inRow = !device->connection()
                            .query(QStringLiteral("SELECT uid FROM auth_state WHERE token <> ''"))
                            .empty();
    device->close();
    return inRow;
}

void BM_SavedSignInLaunchOutOfProcess(benchmark::State& state) {
    bench::OrvaneHome home;
    const quint16 tlsPort = freeLoopbackPort();
    SimulatorProcess sim;
    if (!sim.start(QStringLiteral("alice:500x200"),
                   {QStringLiteral("--tls-port"), QString::number(tlsPort)})) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    PrivateKeyring keyring;
    if (!keyring.start(home)) {
        state.SkipWithError("no private keyring (dbus-daemon and gnome-keyring-daemon needed)");
        return;
    }
    std::vector<QString> newest;
    {
        // Signed in and synced in this process, then left as an older version kept it.
        SavedSignInLaunches launches(sim.port, home.dataRoot());
        if (!launches.signIn()) {
            state.SkipWithError("alice could not sign in");
            return;
        }
        launches.launch({}, 60s);
        newest = launches.newestRows(500);
        launches.close();
        if (newest.size() != 2 || !launches.leaveTokenInTheRow()) {
            state.SkipWithError("the synced account has no saved sign-in or too few chats");
            return;
        }
    }
    // The program's gateway is the simulator's TLS port. The program trusts only the system's
    // certificate authorities, so its connection is refused there and it runs on what it
    // stored, as with the network down: the launch measured is the local one.
    test::storeOfflineServerConfig(home.dataRoot(), tlsPort);
    const QProcessEnvironment environment = keyring.environment(home);
    const QStringList expected{newest[0], newest[1]};
    {
        // The launch that moves the token into the keyring: the state every later launch finds.
        OrvaneLaunch first(environment);
        if (!first.waitForTopRows() || tokenInTheRow(home.dataRoot())) {
            state.SkipWithError("the first launch did not show the chat list from the keyring");
            return;
        }
    }
    auto measure = [&](OrvaneLaunch& launch) -> std::optional<PaintedRows> {
        std::optional<PaintedRows> painted = launch.waitForTopRows();
        if (!painted || painted->topIds != expected) {
            std::fprintf(stderr, "%s\n", launch.output().right(4000).constData());
            state.SkipWithError("the chat list never showed the two newest chats first");
            return std::nullopt;
        }
        return painted;
    };
    for (auto _ : state) {
        OrvaneLaunch launch(environment);
        const std::optional<PaintedRows> painted = measure(launch);
        if (!painted) {
            return;
        }
        state.SetIterationTime(painted->sinceProcessStartMs / 1000.0);
        state.counters["rows"] = painted->rows;
    }
    OrvaneLaunch resident(environment);
    if (!measure(resident)) {
        return;
    }
    resident.runFor(30'000);
    state.counters["rssMiB30sLater"] = bench::statusMiB(resident.pid());
    state.counters["anonMiB30sLater"] = bench::statusMiB(resident.pid(), QStringLiteral("RssAnon"));
    state.counters["fileMiB30sLater"] = bench::statusMiB(resident.pid(), QStringLiteral("RssFile"));
}
BENCHMARK(BM_SavedSignInLaunchOutOfProcess)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace TOVIK_UNITY_ID
} // namespace
