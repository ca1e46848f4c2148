// A launch with a saved sign-in on the large generated account (500 chats of 200 messages):
// from the application's start to the chat list painted with the two newest chats' rows, and
// the resident memory 30 s after. The account was signed in and synced by an earlier launch, as
// a person's second start of the day finds it. The simulator runs in a process of its own, so
// the memory counted is the client's (with the benchmark's own small share); the process start
// and library loading before `main` are not in this figure (BM_StartupColdToFirstFrame has
// them).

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
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)\\s+kB"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The simulator with the generated account, in its own process on loopback.
class SimulatorProcess {
public:
    bool start(const QString& scale) {
        port = freeLoopbackPort();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(QDir(QCoreApplication::applicationDirPath())
                           .filePath(QStringLiteral("tovik-gateway-sim")),
                       {QStringLiteral("--port"), QString::number(port), QStringLiteral("--seed"),
                        QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json"),
                        QStringLiteral("--http-port"), QString::number(freeLoopbackPort()),
                        QStringLiteral("--scale"), scale});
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
    explicit SavedSignInLaunches(quint16 port) : _port(port) {}

    // Signs alice in through a session of its own, as an earlier run of the program did.
    bool signIn() {
        auto device = test::runTask(db::DeviceDb::openAt(_root.path(), _keyring));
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
        settings.dataRoot = _root.path();
        settings.localHost = QStringLiteral("127.0.0.1");
        settings.localPort = _port;
        settings.plainHttpToLoopback = true;
        settings.askConfigEndpoint = false;
        settings.wireBoundServices = wireAccountServices;
        return settings;
    }

    AppEnvironment environment() {
        AppEnvironment env;
        env.dataRoot = _root.path();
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
    QTemporaryDir _root;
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
    SavedSignInLaunches launches(sim.port);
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

} // namespace TOVIK_UNITY_ID
} // namespace
