#include "bench/vexo/manual_frames.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/uri_parser.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

using tovik::bench::ManualFrames;

class PlainScreen final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

struct RouterBench {
    ManualFrames frames;
    vexo::ScopedTimeSources sources{vexo::clock(), vexo::timers(), frames};
    vexo::XRouter router{std::make_shared<PlainScreen>()};
    QWidget window;
    vexo::XRouterView* view = new vexo::XRouterView(router, &window);

    RouterBench() {
        window.resize(800, 600);
        view->resize(800, 600);
    }
    // What the event loop would do between frames: deliver posted events (child events of
    // the new widgets) and delete the widgets of removed entries.
    void runPostedEvents() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Pushing 50 screens one by one, then popping them one by one, each transition run to its end.
void BM_PushAndPop50Screens(benchmark::State& state) {
    RouterBench bench;
    bench.frames.settle();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            bench.router.push(std::make_shared<PlainScreen>());
        }
        bench.frames.settle();
        while (bench.router.stack().isNotEmpty()) {
            bench.router.stack().last()->pop();
        }
        bench.frames.settle();
        bench.runPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PushAndPop50Screens)->Unit(benchmark::kMillisecond);

// One rebuild of a stack of 50 screens with an unchanged list. Goal: no widget created and no
// animation started; the counters report both (totals over all iterations).
void BM_StackRebuildUnchanged(benchmark::State& state) {
    RouterBench bench;
    for (int i = 0; i < 50; ++i) {
        bench.router.push(std::make_shared<PlainScreen>());
    }
    bench.frames.settle();
    vexo::ScreenStack& stack = bench.view->stack();
    const auto widgetsBefore = bench.window.findChildren<QWidget*>().size();
    int animationsStarted = 0;
    for (auto _ : state) {
        stack.setConfiguration(bench.router.stackConfiguration());
        animationsStarted += bench.frames.wantsFrames() ? 1 : 0;
    }
    state.counters["widgetsCreated"] =
        static_cast<double>(bench.window.findChildren<QWidget*>().size() - widgetsBefore);
    state.counters["animationsStarted"] = animationsStarted;
    bench.router.popAll();
    bench.frames.settle();
}
BENCHMARK(BM_StackRebuildUnchanged);

// The application's route table against a message link.
void BM_UriParse(benchmark::State& state) {
    using Parser = vexo::UriParser<int>;
    const Parser parser({
        vexo::UriMap<int>(QStringLiteral("/"), [](const vexo::UriMatch&) { return 0; }),
        vexo::UriMap<int>(QStringLiteral("/a/{code}"), [](const vexo::UriMatch&) { return 1; }),
        vexo::UriMap<int>(QStringLiteral("/m/{chatId}/{messageId:#}"),
                          [](const vexo::UriMatch& m) { return m["messageId"].toInt(); }),
    });
    const QUrl url(QStringLiteral("/m/G-42/1001"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(url));
    }
}
BENCHMARK(BM_UriParse);

} // namespace TOVIK_UNITY_ID
} // namespace
