// Cold start: the time from the start of the Orvane process to the first frame the window
// paints with the application's root in it (the start-up logs it as "first frame"), and the
// resident memory of the process once it has sat idle for a second after that. Each run starts
// a new process on a data root of its own that holds only a server configuration on loopback,
// so the boot reaches nothing beyond this machine. The goal is < 300 ms in the release build.
//
//   build/release/bin/bench --benchmark_filter=Startup

#include "tests/app/shell/offline_server_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

struct Launch {
    double firstFrameMs = -1;
    double idleRssMiB = -1;
};

double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)\\s+kB"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

Launch launchOnce() {
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    const QString cache = home.filePath(QStringLiteral("cache"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    for (const QString& folder : {data, cache, runtime}) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString root = data + QStringLiteral("/Tovik");
    QDir().mkpath(root);
    tovik::test::storeOfflineServerConfig(root);

    QProcess orvane;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    orvane.setProcessEnvironment(environment);
    orvane.setProcessChannelMode(QProcess::MergedChannels);
    orvane.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Orvane")),
                 {});
    Launch launch;
    if (!orvane.waitForStarted(10'000)) {
        return launch;
    }
    static const QRegularExpression firstFrame(
        QStringLiteral("first frame.*sinceProcessStartMs: (-?\\d+)"));
    QByteArray output;
    QElapsedTimer limit;
    limit.start();
    while (launch.firstFrameMs < 0 && limit.elapsed() < 30'000 &&
           orvane.state() == QProcess::Running) {
        orvane.waitForReadyRead(100);
        output += orvane.readAll();
        const auto match = firstFrame.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            launch.firstFrameMs = match.captured(1).toDouble();
        }
    }
    if (launch.firstFrameMs >= 0) {
        QThread::sleep(1);
        launch.idleRssMiB = residentMiB(orvane.processId());
    }
    orvane.terminate();
    if (!orvane.waitForFinished(10'000)) {
        orvane.kill();
        orvane.waitForFinished(10'000);
    }
    return launch;
}

void BM_StartupColdToFirstFrame(benchmark::State& state) {
    double rss = 0;
    int measured = 0;
    for (auto _ : state) {
        const Launch launch = launchOnce();
        if (launch.firstFrameMs < 0) {
            state.SkipWithError("Orvane painted no first frame");
            return;
        }
        state.SetIterationTime(launch.firstFrameMs / 1000.0);
        rss += launch.idleRssMiB;
        ++measured;
    }
    state.counters["idleRssMiB"] = measured > 0 ? rss / measured : 0;
}
BENCHMARK(BM_StartupColdToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace TOVIK_UNITY_ID
} // namespace
