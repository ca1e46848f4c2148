// Upload and download of large files against the simulator's HTTPS file host on loopback: the
// encrypted, resumable upload drive (staging, four parallel parts, MD5, completion) and the
// download (stream to disk, decrypt and MD5 on a worker, commit). Reports MB/s and the peak
// resident memory of the process during the transfer; the goal is a peak that does not grow
// with the file.

#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_service.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "app/net/tcp_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/file_service.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// The peak resident set since the last reset, in bytes (VmHWM).
std::int64_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The kernel gives the figure in kB after some blanks. stoll skips the blanks and
            // stops at the unit, so "20480 kB" becomes 20480 * 1024 = 20971520 bytes.
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    // Without such a line, or without /proc, the result is 0 and the benchmark still runs.
    return 0;
}

// Starts the peak over from what is resident now.
void resetPeakResident() {
    // On Linux, writing 5 here sets VmHWM back to the present resident size. The temporary stream
    // closes at the end of the statement, which flushes the write before the transfer starts.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A signed-in account with its database and file service, and a second one that downloads.
class TransferBench {
public:
    // The order matters: an Account reads the simulator's port, XDG_DATA_HOME and the settings
    // while it is constructed, so the environment, the simulator and the certificate must be in
    // place before the first one is made.
    TransferBench() {
        for (const char* variable :
             {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            // Each variable gets its own folder under the temporary root, so code that looks these
            // paths up does not reach the user's real home.
            const QString path = _root.filePath(QString::fromLatin1(variable));
            QDir().mkpath(path);
            qputenv(variable, path.toUtf8());
        }
        _sim = gwsim::GatewaySim::start(gwsim::GatewaySim::Options{
            .tlsPort = std::nullopt,
            .seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json"),
            .passwordIterations = 1000,
            .httpPort = std::nullopt,
            .httpsPort = 0});
        // The HTTPS file host uses the simulator's own authority, which the system's certificate
        // store does not hold, so it is handed to the HTTP client here.
        _settings.http.extraCaCertificates = QSslCertificate::fromData(_sim->caCertificatePem());
        _settings.console = [](const QString&) {};
        _uploader = std::make_unique<Account>(*this, "alice", "alice123");
        _reader = std::make_unique<Account>(*this, "bob", "bob12345");
    }

    // A file of `size` bytes in the user's own folder, written a piece at a time.
    QString userFile(std::int64_t size) {
        // The size is part of the name, so sources of different sizes do not overwrite each other.
        const QString path = _root.filePath(QStringLiteral("source-%1.bin").arg(size));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < piece.size(); ++i) {
            // The cast keeps the low eight bits, so the bytes start 7, 138, 13 and the pattern
            // repeats every 256 bytes. Each byte is set, which is why the piece may start
            // uninitialized.
            piece[i] = static_cast<char>(i * 131 + 7);
        }
        for (std::int64_t written = 0; written < size; written += piece.size()) {
            // The last write is cut to what is left: 2.5 MiB would go out as 1, 1 and 0.5 MiB.
            file.write(piece.constData(), std::min<std::int64_t>(piece.size(), size - written));
        }
        return path;
    }

    UploadResult upload(const QString& uploadId, const QString& source) {
        // The row has to be stored first, because retryUpload gets nothing but the id and needs
        // the source, key and iv that belong to it.
        test::runTask(_uploader->files->persistUploadRow({.uploadId = uploadId,
                                                          .source = source,
                                                          .fileType = proto::FileType::video,
                                                          .name = QStringLiteral("clip.mp4"),
                                                          .key = key,
                                                          .iv = iv}));
        return test::runTask(_uploader->files->retryUpload(uploadId), std::chrono::minutes(10));
    }

    bool download(const UploadResult& uploaded) {
        auto download = _reader->files->downloadFile(uploaded.fileId, uploaded.checksum, iv, key,
                                                     QStringLiteral("clip.mp4"), 0);
        // Waits for the status to leave downloading, which a failure does as well; the check for
        // done below tells the two apart.
        test::waitUntil([&] { return download->status() != FileDownloadStatus::downloading; },
                        std::chrono::minutes(10));
        const bool done = download->status() == FileDownloadStatus::done;
        // Forgets and removes the local copy, so another download of the same file id does not
        // find it already there.
        if (const auto location = _reader->files->fileLocation(uploaded.fileId)) {
            _reader->files->invalidateLocation(uploaded.fileId);
            QFile::remove(location->path);
        }
        return done;
    }

    // One fixed pair serves both directions, since the reader can decrypt only with the key and iv
    // the uploader used.
    const QByteArray key = QByteArray(32, '\x3c');
    const QByteArray iv = QByteArray(16, '\x5e');

private:
    // The members build on those above them: the gate on the connection, the client on the gate,
    // the file service on client and database. Destruction runs in reverse, so keep this order.
    struct Account {
        NotifHandler notifications;
        std::unique_ptr<Connection> connection;
        std::unique_ptr<ConcurrentTransport> gate;
        std::unique_ptr<TovikClient> client;
        std::unique_ptr<db::LocalDb> db;
        vexo::ValueEmitter<QString> primaryHost{QStringLiteral("bench.test")};
        std::unique_ptr<FileService> files;

        Account(TransferBench& bench, const char* username, const char* password) {
            const quint16 port = bench._sim->tcpPort();
            connection = std::make_unique<Connection>(
                [port] { return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port); },
                notifications);
            gate = std::make_unique<ConcurrentTransport>(*connection);
            client = std::make_unique<TovikClient>(*gate);
            // The steps depend on each other: the connection opens, the device introduces itself,
            // the login returns a uid and a token, and auth sends these two back. The gate is
            // marked ready only once auth has been answered.
            test::runTask(connection->open());
            proto::ConnectReq connect;
            proto::DeviceInfo device;
            device.setPlatform(proto::DeviceInfoPlatform::macos);
            connect.setDeviceInfo(device);
            test::runTask(client->connect(connect));
            proto::LoginReq login;
            login.setUsername(QString::fromLatin1(username));
            login.setPassword(QString::fromLatin1(password));
            const auto answer = test::runTask(client->login(login));
            proto::AuthReq auth;
            auth.setUid(answer.user().uid());
            auth.setToken(answer.token());
            test::runTask(client->auth(auth));
            gate->markAuthReady();
            // Both accounts pass the same folder and differ only in the uid.
            db = test::runTask(db::LocalDb::openAt(QString::fromUtf8(qgetenv("XDG_DATA_HOME")),
                                                   answer.user().uid()));
            files = std::make_unique<FileService>(*client, *db, primaryHost, bench._settings);
        }
    };

    QTemporaryDir _root;
    std::unique_ptr<gwsim::GatewaySim> _sim;
    FileServiceSettings _settings;
    std::unique_ptr<Account> _uploader;
    std::unique_ptr<Account> _reader;
};

// Made on first use and kept to the end: its Qt objects must not outlive the application
// object in a static destructor.
TransferBench& bench() {
    // Both benchmarks first call this before their timed loop, so starting the simulator and
    // signing in are not measured.
    static auto* instance = new TransferBench;
    return *instance;
}

void BM_UploadFile(benchmark::State& state) {
    // The argument is in MiB: 32 << 20 is 33554432 bytes.
    const std::int64_t size = state.range(0) << 20;
    const QString source = bench().userFile(size);
    int round = 0;
    std::int64_t peak = 0;
    for (auto _ : state) {
        resetPeakResident();
        // A new id per round makes each one an upload of its own instead of the continuation of an
        // earlier row.
        const auto result =
            bench().upload(QStringLiteral("bench-%1-%2").arg(size).arg(++round), source);
        peak = std::max(peak, peakResident());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1 << 20);
    QFile::remove(source);
}
// The work is spread over other threads and the network, so the rate is taken from wall-clock
// time, not from this thread's CPU time.
BENCHMARK(BM_UploadFile)
    ->Arg(32)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_DownloadFile(benchmark::State& state) {
    const std::int64_t size = state.range(0) << 20;
    const QString source = bench().userFile(size);
    // Uploaded once, ahead of the loop, so that only the download is timed; the source is not
    // needed after that.
    const UploadResult uploaded = bench().upload(QStringLiteral("bench-down-%1").arg(size), source);
    QFile::remove(source);
    std::int64_t peak = 0;
    for (auto _ : state) {
        resetPeakResident();
        if (!bench().download(uploaded)) {
            state.SkipWithError("the download failed");
            return;
        }
        peak = std::max(peak, peakResident());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_DownloadFile)
    ->Arg(32)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
