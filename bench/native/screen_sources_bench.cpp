/*
 * Measures listing of screen sources against a private X server, both the time per list and how
 * long the main thread is held up. The setup starts the server, opens six windows and asks the
 * capture backend for a display id, which the timed requests then name. Each request is a
 * coroutine that runs on a local event loop and quits that loop when its reply is in, so the loop
 * keeps turning while the work is pending and a timer on it can observe stalls.
 */
#include "native/vexo_core/screen_sources/screen_sources_service.h"
#include "native/vexo_core/screen_sources/x11_screen_capture.h"
#include "tests/native/vexo_core/screen_sources/x11_test_client.h"
#include "tests/native/vexo_core/screen_sources/xvfb_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace orvane::screens;

// Reports the permission as already granted, so the result doesn't depend on the machine's
// settings.
class Granted final : public ScreenPermissions {
public:
    bool isGranted() const override { return true; }
    bool request() override { return true; }
};

// Writes through id and loop after resuming, so both must outlive the coroutine; the caller
// ensures this by staying in exec() until quit(). An empty list gives an empty id.
QCoro::Task<void> firstDisplay(QByteArray display, QString* id, QEventLoop* loop) {
    auto capture = X11ScreenCapture::open(display);
    auto listing = capture->shareableSources();
    const auto sources = co_await std::move(listing);
    *id = sources.empty() ? QString() : sources.front().id;
    loop->quit();
}

// Answers one list as the plug-in does (a new backend per call) and counts the thumbnails.
QCoro::Task<void> listOnce(QByteArray display, ListRequest request, std::size_t* thumbnails,
                           QEventLoop* loop) {
    const ScreenSourcesService service(X11ScreenCapture::open(display),
                                       std::make_shared<Granted>());
    auto replying = service.reply(std::move(request));
    const ScreenSourcesReply reply = co_await std::move(replying);
    *thumbnails = 0;
    // Any other kind of reply leaves the count at 0, which the check after the timed loop turns
    // into an error.
    if (const auto* items = std::get_if<std::vector<ScreenSourceSnapshotItem>>(&reply)) {
        for (const auto& item : *items) {
            *thumbnails += item.thumbnailPng ? 1 : 0;
        }
    }
    loop->quit();
}

// A "list" of a 1920 × 1080 display and six windows at 320 × 240 on a private Xvfb, as the
// plug-in answers it (a new backend per call). Besides the time per list, `maxStallMs` is the
// longest the main thread went without turning its loop meanwhile: a 1 ms timer measures it.
void listDisplayAndSixWindows(benchmark::State& state) {
    orvane::screens::test::XvfbServer server;
    if (server.display().isEmpty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    orvane::screens::test::X11TestClient client(server.display());
    QSet<QString> windows;
    for (int i = 0; i < 6; ++i) {
        // The factors keep each colour channel within 0 to 255: the last window, i = 5, gets red
        // 200 and green 105.
        const auto window = client.makeWindow(QByteArray("Window ") + QByteArray::number(i),
                                              qRgb(40 * i, 255 - 30 * i, 90),
                                              QRect(60 + 150 * i, 40 + 90 * i, 900, 700));
        windows.insert(QString::number(window));
    }
    QString displayId;
    {
        QEventLoop loop;
        auto task = firstDisplay(server.display(), &displayId, &loop);
        loop.exec();
    }

    double worstStallMs = 0;
    std::size_t thumbnails = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        double stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        // Each tick records the gap since the previous one. If something holds the thread for 12
        // ms, the next tick comes late and the gap reads about 12 instead of 1.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start(1);
        QEventLoop loop;
        auto task = listOnce(server.display(), ListRequest{{displayId}, windows, 320, 240},
                             &thumbnails, &loop);
        loop.exec();
        ticker.stop();
        worstStallMs = std::max(worstStallMs, stall);
    }
    // One display plus six windows makes seven; listOnce resets the count, so this is the last
    // list's.
    if (thumbnails != 7) {
        state.SkipWithError("not every source got its thumbnail");
    }
    state.counters["maxStallMs"] = worstStallMs;
}
BENCHMARK(listDisplayAndSixWindows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace TOVIK_UNITY_ID
} // namespace
