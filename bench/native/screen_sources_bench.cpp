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

class Granted final : public ScreenPermissions {
public:
    bool isGranted() const override { return true; }
    bool request() override { return true; }
};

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
        const auto window = client.makeWindow(QByteArray("Window ") + QByteArray::number(i),
                                              qRgb(40 * i, 255 - 30 * i, 90),
                                              QRect(60 + 150 * i, 40 + 90 * i, 900, 700));
        windows.insert(QString::number(window));
    }
    QString displayId;
    {
        auto capture = X11ScreenCapture::open(server.display());
        QEventLoop loop;
        auto listing = [&]() -> QCoro::Task<void> {
            const auto sources = co_await capture->shareableSources();
            displayId = sources.empty() ? QString() : sources.front().id;
            loop.quit();
        };
        auto task = listing();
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
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start(1);
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<void> {
            const ScreenSourcesService service(X11ScreenCapture::open(server.display()),
                                               std::make_shared<Granted>());
            const auto reply = co_await service.reply(ListRequest{{displayId}, windows, 320, 240});
            if (const auto* items = std::get_if<std::vector<ScreenSourceSnapshotItem>>(&reply)) {
                thumbnails = 0;
                for (const auto& item : *items) {
                    thumbnails += item.thumbnailPng ? 1 : 0;
                }
            }
            loop.quit();
        };
        auto task = run();
        loop.exec();
        ticker.stop();
        worstStallMs = std::max(worstStallMs, stall);
    }
    if (thumbnails != 7) {
        state.SkipWithError("not every source got its thumbnail");
    }
    state.counters["maxStallMs"] = worstStallMs;
}
BENCHMARK(listDisplayAndSixWindows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace TOVIK_UNITY_ID
} // namespace
