// The share window's two budgets: a 256 MiB file shared through the share's own link and
// uploader (encrypted in 4 MiB windows to its staging copy, streamed part by part) against the
// simulator's HTTPS file host, reporting its throughput and how far the resident memory rises
// over the idle process (goal: under 64 MiB); and the picker over a large account, from the
// opened stores to the first painted frame (goal: under 300 ms).

#include "app/core/db/local_db.h"
#include "app/core/http/http_client.h"
#include "app/core/platform/private_temp_root.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "app/net/tcp_socket_link.h"
#include "app/share/share_link.h"
#include "app/share/share_picker_screen.h"
#include "app/share/share_session.h"
#include "app/share/share_uploader.h"
#include "shared/proto/messages/account_service.h"
#include "tests/app/share/scripted_share_flow.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// The current resident set in bytes (VmRSS) and its peak since the last reset (VmHWM).
std::int64_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(std::string(key).size())) * 1024;
        }
    }
    return 0;
}

// The token of a demo user, from a sign-in on a connection of its own.
db::AuthState signInOf(gwsim::GatewaySim& sim, const char* username, const char* password) {
    NotifHandler notifications;
    const quint16 port = sim.tcpPort();
    Connection connection(
        [port] { return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port); },
        notifications);
    ConcurrentTransport gate(connection);
    TovikClient client(gate);
    test::runTask(connection.open());
    test::runTask(client.connect(GatewayShareConnector::connectRequest(1)));
    proto::LoginReq login;
    login.setUsername(QString::fromLatin1(username));
    login.setPassword(QString::fromLatin1(password));
    const auto answer = test::runTask(client.login(login));
    test::runTask(connection.close());
    return {answer.user().uid(), answer.token(), true};
}

void BM_ShareUpload(benchmark::State& state) {
    const std::int64_t size = state.range(0) << 20;
    QTemporaryDir root;
    auto sim = gwsim::GatewaySim::start(gwsim::GatewaySim::Options{
        .tlsPort = std::nullopt,
        .seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json"),
        .passwordIterations = 1000,
        .httpPort = std::nullopt,
        .httpsPort = 0});
    const db::AuthState alice = signInOf(*sim, "alice", "alice123");
    proto::ServerConfig config;
    config.setGateways({proto::ServerConfigServer(proto::ServerConfigServer::Fields{
        .address = QStringLiteral("127.0.0.1"), .port = sim->tcpPort(), .peername = QString()})});
    auto link = test::runTask(GatewayShareConnector::tcp()->connect(alice, config));
    HttpClientSettings http;
    http.extraCaCertificates = QSslCertificate::fromData(sim->caCertificatePem());
    ShareUploader uploader(link->client(), std::make_unique<QtHttpClient>(http),
                           PrivateTempRoot::openAt(root.filePath(QStringLiteral("tmp")))
                               .folder(PrivateTempRoot::kShare),
                           vexo::XCrypto(nullptr, [](const QString&) {}));

    const QString source = root.filePath(QStringLiteral("big.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < piece.size(); ++i) {
            piece[i] = static_cast<char>(i * 131 + 7);
        }
        for (std::int64_t written = 0; written < size; written += piece.size()) {
            file.write(piece);
        }
    }
    std::int64_t rise = 0;
    for (auto _ : state) {
        const std::int64_t idle = statusBytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto result =
            test::runTask(uploader.upload(QByteArray(32, '\x3c'), QByteArray(16, '\x5e'), source,
                                          proto::FileType::document),
                          std::chrono::minutes(10));
        rise = std::max(rise, statusBytes("VmHWM:") - idle);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["rss_rise_MiB"] = static_cast<double>(rise) / (1 << 20);
    test::runTask(link->close());
}
BENCHMARK(BM_ShareUpload)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// An account database of `count` one-to-one chats and groups, as a large account leaves it.
std::unique_ptr<db::LocalDb> largeAccount(const QString& root, int count) {
    auto localDb = test::runTask(db::LocalDb::openAt(root, 1));
    std::vector<proto::User> users;
    for (int i = 0; i < count; ++i) {
        proto::User user;
        user.setUid(100 + i);
        user.setNickname(QStringLiteral("Person %1").arg(i));
        users.push_back(user);
    }
    localDb->upsertUsers(users);
    for (int i = 0; i < count; ++i) {
        proto::Dialog dialog;
        dialog.setDialogId(QStringLiteral("U-1-%1").arg(100 + i));
        dialog.setTarget(proto::DialogTargetUid{100 + i});
        dialog.setLastUpdated(i);
        localDb->upsertDialog(dialog);
    }
    return localDb;
}

void BM_SharePickerFirstPaint(benchmark::State& state) {
    QTemporaryDir root;
    auto localDb = largeAccount(root.path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        test::ScriptedFlow flow;
        flow.state_ = ShareState::ready;
        // From the opened stores: the chat list read, the picker built, one frame painted.
        flow.dialogs_ = ShareSession::readDialogs(*localDb, root.path());
        SharePickerScreen screen(flow);
        QWidget window;
        window.resize(420, 640);
        screen.buildPresenter(&window)->setGeometry(window.rect());
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_SharePickerFirstPaint)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
