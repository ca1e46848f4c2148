// orvane-share started on a 200 MB folder: the time from the start of the process to its share
// window with App's picker in it (the share entry logs "share window shown"); the folder packs
// behind the window's progress ring after that. Each run starts a new process in a home of its
// own with no account, so nothing is packed or sent and nothing beyond this machine is reached.
// The goal is a window within one second.
//
//   build/ci/bin/bench --benchmark_filter=ShareHost

#include "bench/app/orvane_process.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::bench;

constexpr int kFolderFiles = 50;
constexpr qsizetype kFileBytes = 4 * 1024 * 1024; // 50 x 4 MiB: 200 MiB in all

// A folder of 200 MiB that does not compress (as photos and videos do not), made once.
const QString& largeFolder() {
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString path = root.filePath(QStringLiteral("Footage"));
        QDir().mkpath(path);
        QByteArray block(kFileBytes, Qt::Uninitialized);
        QRandomGenerator generator(11);
        for (int i = 0; i < kFolderFiles; ++i) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            QFile file(QStringLiteral("%1/clip_%2.bin").arg(path).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(block);
        }
        return path;
    }();
    return folder;
}

// Milliseconds from the start of the process to its window; -1 when none showed.
double launchOnce() {
    OrvaneHome home;
    QProcess share;
    share.setProcessEnvironment(home.environment());
    share.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    share.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orvane-share")),
        {largeFolder()});
    double windowMs = -1;
    if (!share.waitForStarted(10'000)) {
        return windowMs;
    }
    static const QRegularExpression shown(QStringLiteral("share window shown"));
    QByteArray output;
    if (waitForLine(share, shown, output, 60'000)) {
        windowMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    stopProcess(share);
    return windowMs;
}

void BM_ShareHostWindowWithA200MiBFolder(benchmark::State& state) {
    largeFolder();
    for (auto _ : state) {
        const double windowMs = launchOnce();
        if (windowMs < 0) {
            state.SkipWithError("orvane-share showed no window");
            return;
        }
        state.SetIterationTime(windowMs / 1000.0);
    }
}
BENCHMARK(BM_ShareHostWindowWithA200MiBFolder)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace TOVIK_UNITY_ID
} // namespace
