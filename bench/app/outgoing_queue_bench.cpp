// The outgoing queue end to end: 1,000 texts enqueued into one dialog and sent to the gateway
// simulator (in-process, loopback), until every one is finalised. Reports messages per second and
// the account database writes per message (statements that change the database, counted on the
// client's connection; the answer and the echo of each message included).

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/services/pending_message_manager.h"
#include "app/shell/account_wiring.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <functional>
#include <sqlite3.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;
using namespace std::chrono_literals;

constexpr int kMessages = 1000;

// Counts the statements that write, on one connection.
struct WriteCounter {
    std::int64_t writes = 0;

    static int onStatement(unsigned, void* context, void* statement, void*) {
        if (!sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement))) {
            ++static_cast<WriteCounter*>(context)->writes;
        }
        return 0;
    }
    void attach(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, this); }
};

// Runs events until `done` holds, sleeping while none come: on the one core the benchmark runs
// on, a spinning wait (and the database reads of its check) would take the simulator's time.
bool waitSleeping(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.setSingleShot(true);
    while (!done()) {
        if (elapsed.hasExpired(limit.count())) {
            return false;
        }
        wake.start(std::chrono::milliseconds(2));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_EnqueueAndSendTexts(benchmark::State& state) {
    gwsim::GatewaySim::Options options;
    options.tcpPort = 0;
    options.tlsPort = std::nullopt;
    options.seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json");
    options.passwordIterations = 1000;
    auto sim = gwsim::GatewaySim::start(options);
    const int alice = sim->uidOf(QStringLiteral("alice"));
    const int bob = sim->uidOf(QStringLiteral("bob"));
    const QString dialog =
        QStringLiteral("U-%1-%2").arg(std::min(alice, bob)).arg(std::max(alice, bob));

    QTemporaryDir root;
    tovik::test::MemoryCredentialStore keyring;
    auto device = tovik::test::runTask(db::DeviceDb::openAt(root.path(), keyring));
    const ConfigCipher cipher(QByteArray(32, '\x5a'), QByteArray(16, '\x3c'));
    ServerConfigService configs(*device, proto::ServerConfig(), cipher);
    SessionSettings settings;
    settings.dataRoot = root.path();
    settings.localHost = QStringLiteral("127.0.0.1");
    settings.localPort = sim->tcpPort();
    settings.wireBoundServices = [](AccountSession& graph) { wireAccountServices(graph); };
    auto session = AppSession::local(configs, *device, settings);
    auto& auth = session->account().auth();
    tovik::test::runTask(auth.submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}),
                         30s);
    auto& graph = session->account();
    if (!tovik::test::waitUntil(
            [&] { return graph.dialogServices().dialogs.listed(dialog) != nullptr; }, 30s)) {
        state.SkipWithError("the dialog never arrived");
        return;
    }
    auto& bloc = graph.dialogServices().dialogs.blocFor(dialog);
    auto& db = graph.db();
    WriteCounter counter;
    counter.attach(db.connection().handle());

    std::int64_t sent = 0;
    for (auto _ : state) {
        std::vector<QString> cids;
        cids.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            cids.push_back(tovik::test::runTask(
                bloc.enqueueMessage(EnqueueMessage::text(QStringLiteral("bench %1").arg(i)))));
        }
        auto& queue = graph.services().get<PendingMessageManager>();
        const bool done = waitSleeping(
            [&] { return !queue.stateFor(cids.back()) && db.getPendingMessages(dialog).empty(); },
            300s);
        if (!done) {
            state.SkipWithError("the queue did not drain");
            break;
        }
        sent += kMessages;
    }
    state.SetItemsProcessed(sent);
    state.counters["db_writes_per_message"] =
        sent ? static_cast<double>(counter.writes) / static_cast<double>(sent) : 0.0;
    sqlite3_trace_v2(db.connection().handle(), 0, nullptr, nullptr);
}
BENCHMARK(BM_EnqueueAndSendTexts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
