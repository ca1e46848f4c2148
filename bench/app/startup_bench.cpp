// Cold start: the time from the start of the Orvane process to the first frame the window
// paints with the application's root in it (the start-up logs it as "first frame"), and the
// resident memory of the process once it has sat idle for a second after that. Each run starts
// a new process on a data root of its own that holds only a server configuration on loopback,
// so the boot reaches nothing beyond this machine. The goal is < 300 ms in the release build.
//
//   build/release/bin/bench --benchmark_filter=Startup

#include "bench/app/orvane_process.h"
#include "tests/app/shell/offline_server_config.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::bench;

struct Launch {
    double firstFrameMs = -1;
    double idleRssMiB = -1;
};

Launch launchOnce() {
    OrvaneHome home;
    tovik::test::storeOfflineServerConfig(home.dataRoot());

    QProcess orvane;
    orvane.setProcessEnvironment(home.environment());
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
    if (const auto match = waitForLine(orvane, firstFrame, output, 30'000)) {
        launch.firstFrameMs = match->captured(1).toDouble();
        QThread::sleep(1);
        launch.idleRssMiB = statusMiB(orvane.processId());
    }
    stopProcess(orvane);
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
