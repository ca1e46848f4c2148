/*
 * Times two routes through the video export engine: a re-encode with a crop and an overlay, and a
 * trim that copies packets. Source clips are painted once into a temporary folder and reused, so
 * clip creation stays out of the timed loops. Each iteration hands a request to runExport, which
 * turns the engine's callbacks into a blocking call. The engine is built once per benchmark run,
 * and every iteration of a benchmark names the same output path.
 */
#include "native/vexo/video_export/ffmpeg_video_export.h"
#include "tests/native/vexo/test_media.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>

namespace {
namespace TOVIK_UNITY_ID {

QTemporaryDir& exportBenchFolder() {
    static QTemporaryDir dir;
    return dir;
}

// A clip with moving detail, so decoding and encoding do real work.
QString exportClip(QSize size, int frames, int keyFrameInterval) {
    // The name holds size and frame count, as in export-1280x720-300.mp4, but not
    // keyFrameInterval: calls that agree on the first two share one file, whatever interval they
    // ask for.
    const QString path = exportBenchFolder().filePath(
        QStringLiteral("export-%1x%2-%3.mp4").arg(size.width()).arg(size.height()).arg(frames));
    if (!QFile::exists(path)) {
        orvane::test::TestVideo video;
        video.codec = orvane::test::TestVideo::Codec::H264;
        video.size = size;
        video.framesPerSecond = 30;
        video.frames = frames;
        video.keyFrameInterval = keyFrameInterval;
        video.toneHz = 440;
        video.paint = [](int index, QSize at) {
            QImage picture(at, QImage::Format_RGB32);
            QPainter painter(&picture);
            QLinearGradient sky(0, 0, at.width(), at.height());
            sky.setColorAt(0, QColor::fromHsv((index * 5) % 360, 180, 200));
            sky.setColorAt(1, QColor::fromHsv((index * 5 + 120) % 360, 160, 120));
            painter.fillRect(picture.rect(), sky);
            for (int i = 0; i < 60; ++i) {
                // Each rectangle moves 13 pixels right per frame and wraps at the width. In a 1280
                // × 720 clip, rectangle 14 starts at x = 1358 % 1280 = 78, y = 742 % 720 = 22.
                painter.fillRect((index * 13 + i * 97) % at.width(), (i * 53) % at.height(), 80, 60,
                                 QColor::fromHsv(i * 9 % 360, 200, 255));
            }
            return picture;
        };
        orvane::test::writeTestVideo(path, video);
    }
    return path;
}

// Runs one export to its end on the engine's worker.
orvane::VideoExportDone runExport(orvane::VideoExportEngine& engine,
                                  const orvane::VideoExportRequest& request) {
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    orvane::VideoExportDone outcome;
    orvane::VideoExportListener listener;
    listener.progress = [](double) {};
    listener.done = [&](const orvane::VideoExportDone& done) {
        std::lock_guard guard(lock);
        outcome = done;
        finished = true;
        // Notified with the lock held: the waiter cannot return and destroy this stack-based
        // condition variable while notify_one is still running.
        ended.notify_one();
    };
    // A failure must end the wait too, or runExport would block forever. The outcome then stays
    // default constructed.
    listener.failed = [&](const QString&, const QString&) {
        std::lock_guard guard(lock);
        finished = true;
        ended.notify_one();
    };
    engine.start(request, listener);
    std::unique_lock wait(lock);
    // The predicate covers an export that ends before this wait begins, as well as spurious
    // wake-ups.
    ended.wait(wait, [&] { return finished; });
    return outcome;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process and never falls, so
// a difference of two readings shows only growth beyond the highest peak so far.
long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 10 s of 720p30 re-encoded to a 720 × 720 crop with a drawing over it; frames per second.
void BM_VideoExportReencode720pCrop(benchmark::State& state) {
    const QString source = exportClip({1280, 720}, 300, 30);
    QImage drawing(1280, 720, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the image is saved.
    QPainter(&drawing).fillRect(QRect(300, 300, 400, 80), QColor(255, 0, 0, 200));
    const QString overlay = exportBenchFolder().filePath(QStringLiteral("draw.png"));
    drawing.save(overlay, "PNG");
    auto engine = orvane::makeFfmpegVideoExportEngine();
    orvane::VideoExportRequest request;
    request.path = source;
    request.outPath = exportBenchFolder().filePath(QStringLiteral("crop.mp4"));
    // Shifts the picture left by (1280 - 720) / 2 = 280, so source columns 280 to 1000 land on
    // output columns 0 to 720.
    request.transform = orvane::VideoExportRequest::Transform{1, 0, -280, 0, 1, 0, 0, 0, 1};
    request.outWidth = 720;
    request.outHeight = 720;
    request.videoBitrate = 3'000'000;
    request.overlayPath = overlay;
    const long before = peakResidentKiB();
    for (auto _ : state) {
        benchmark::DoNotOptimize(runExport(*engine, request));
    }
    state.counters["fps"] =
        benchmark::Counter(300.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakGrowthMiB"] = double(peakResidentKiB() - before) / 1024.0;
}
// Real time is needed because the calling thread sleeps while the worker exports; its own CPU time
// would say little. The fps rate is divided by the same wall time.
BENCHMARK(BM_VideoExportReencode720pCrop)->Unit(benchmark::kMillisecond)->UseRealTime();

// A trimmed passthrough of a large file: packets copied, no decoder opened.
void BM_VideoExportPassthroughTrim(benchmark::State& state) {
    // 900 frames at 30 per second make 30 s, with a key frame asked for every 2 s. The trim keeps
    // 28 s and starts at 1 s, between two of those key frames.
    const QString source = exportClip({1920, 1080}, 900, 60);
    auto engine = orvane::makeFfmpegVideoExportEngine();
    orvane::VideoExportRequest request;
    request.path = source;
    request.outPath = exportBenchFolder().filePath(QStringLiteral("trim.mp4"));
    request.trimStartMs = 1000;
    request.trimEndMs = 29000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runExport(*engine, request));
    }
    state.counters["sourceMiB"] = double(QFileInfo(source).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_VideoExportPassthroughTrim)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
