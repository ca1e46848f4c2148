#include "native/vexo/preview_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
namespace TOVIK_UNITY_ID {

// A 12-megapixel photo (4000 x 3000 JPEG) opened in the preview window. The measured time is
// what the UI thread spends making the window; the decode runs on a worker thread, and
// "readyMs" says when the picture arrived. The goal: the UI thread never blocks over 16 ms.
void BM_PreviewWindowOpens12MpPhoto(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
            }
        }
        photo.save(path, "JPEG", 90);
    }
    double readyMs = 0;
    double longestTurnMs = 0;
    for (auto _ : state) {
        auto preview = std::make_unique<orvane::PreviewWindow>(
            path, orvane::PreviewWindow::Actions{}, std::function<void()>{});
        state.PauseTiming();
        QElapsedTimer ready;
        ready.start();
        const auto* picture =
            preview->findChild<orvane::PreviewPicture*>(QStringLiteral("previewImage"));
        while (picture && picture->image().isNull() &&
               preview->viewer() == orvane::PreviewWindow::Viewer::Image) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
        }
        readyMs = ready.nsecsElapsed() / 1e6;
        preview.reset();
        state.ResumeTiming();
    }
    state.counters["readyMs"] = readyMs;
    state.counters["longestTurnMs"] = longestTurnMs;
}
BENCHMARK(BM_PreviewWindowOpens12MpPhoto)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace TOVIK_UNITY_ID
} // namespace
