// The chat's message stream at 1200 x 900 with 10,000 and 50,000 text sections: one frame of a
// steady scroll (layout and paint), adding one message at the newest end, and loading a page
// of 50 older messages while the user looks at the oldest ones.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_controller.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_text_section.h"
#include "app/widgets/stream/stream_view.h"
#include "bench/vexo/manual_frames.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QDateTime>
#include <QImage>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

constexpr std::int64_t kStart = 1'767'225'600'000; // 2026-01-01

QString messageText(std::int64_t i) {
    QString text = QStringLiteral("Message %1").arg(i);
    if (i % 5 == 0) {
        text += QStringLiteral(" with a longer body that wraps onto a second line when the card "
                               "reaches its widest, as chat messages often do");
    }
    return text;
}

// `count` sections, two minutes apart, from `first` on, oldest first.
std::vector<StreamController::SectionPtr> messages(std::int64_t first, std::int64_t count) {
    std::vector<StreamController::SectionPtr> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i < first + count; ++i) {
        out.push_back(
            std::make_shared<StreamTextSection>(kStart + i * 120'000, messageText(i), i % 4));
    }
    return out;
}

// A window with a stream of `count` sections loaded as the chat screen loads its first page.
class StreamWindow {
public:
    explicit StreamWindow(std::int64_t count) : _sources(_clock, _timers, _frames) {
        designColors().setPalette(Palette::light());
        auto page = messages(0, count);
        std::reverse(page.begin(), page.end());
        stream.addToHistory(std::move(page));
        window.resize(1200, 900);
        view = new StreamView(stream, views, &window);
        view->setGeometry(window.rect());
        scrollbar = std::make_unique<StreamScrollbar>(*view);
        window.show();
        view->relayout();
        window.render(&frame); // warms the glyph caches
    }
    ~StreamWindow() { delete view; }

    vexo::SystemClock _clock;
    vexo::QtTimers _timers;
    bench::ManualFrames _frames;
    vexo::ScopedTimeSources _sources;
    StreamController stream;
    StreamTextViews views;
    QWidget window;
    StreamView* view = nullptr;
    std::unique_ptr<StreamScrollbar> scrollbar;
    QImage frame{QSize(1200, 900), QImage::Format_ARGB32_Premultiplied};
};

// One frame of a steady scroll towards older messages: the position moves, the stream lays out
// what comes into range (measuring new rows, reusing rows that left), and the window paints.
void BM_StreamScrollFrame(benchmark::State& state) {
    StreamWindow w(state.range(0));
    w.stream.setAnchor(StreamAnchor::free);
    vexo::ScrollPosition& position = w.view->position();
    int most = 0;
    for (auto _ : state) {
        double next = position.pixels() - 37;
        if (next < position.minScrollExtent()) {
            next = 0;
        }
        position.jumpTo(next); // lays the stream out
        w.window.render(&w.frame);
        benchmark::DoNotOptimize(w.frame.constBits());
        most = std::max(most, w.view->liveChildCount());
    }
    state.counters["live_children_max"] = most;
    state.counters["children_created"] = w.view->createdChildCount();
}
BENCHMARK(BM_StreamScrollFrame)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The layout pass alone during the same scroll.
void BM_StreamScrollLayout(benchmark::State& state) {
    StreamWindow w(state.range(0));
    w.stream.setAnchor(StreamAnchor::free);
    vexo::ScrollPosition& position = w.view->position();
    for (auto _ : state) {
        double next = position.pixels() - 37;
        if (next < position.minScrollExtent()) {
            next = 0;
        }
        position.jumpTo(next);
    }
    state.counters["live_children"] = w.view->liveChildCount();
}
BENCHMARK(BM_StreamScrollLayout)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// A new message at the newest end while the stream holds it at the bottom edge: add it and lay
// out (no fly-in, so the layout settles at once).
void BM_StreamAddOneAtBottom(benchmark::State& state) {
    StreamWindow w(state.range(0));
    motion().setReducedMotion(true);
    std::int64_t next = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto one = messages(next++, 1);
        state.ResumeTiming();
        w.stream.addToPresent(std::move(one));
        w.view->relayout();
    }
    motion().setReducedMotion(false);
    state.counters["live_children"] = w.view->liveChildCount();
}
BENCHMARK(BM_StreamAddOneAtBottom)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// A page of 50 older messages arrives while the user looks at the oldest ones: the visible rows
// must not move (reported as the largest move seen, in pixels).
void BM_StreamPrependPage(benchmark::State& state) {
    StreamWindow w(state.range(0));
    w.stream.setAnchor(StreamAnchor::free);
    w.view->position().jumpTo(w.view->position().minScrollExtent() + 200);
    std::int64_t oldest = 0;
    double moved = 0;
    for (auto _ : state) {
        state.PauseTiming(); // making the sections (their day keys) is the mapper's cost
        const StreamSlot watched = *w.stream.builtSlots().begin() + 2;
        const StreamSection& section = w.stream.sectionAt(watched);
        const double before = section.offset.y();
        auto page = messages(oldest - 50, 50);
        oldest -= 50;
        std::reverse(page.begin(), page.end());
        state.ResumeTiming();
        w.stream.addToHistory(std::move(page));
        w.view->relayout();
        moved = std::max(moved, std::abs(section.offset.y() - before));
    }
    state.counters["visible_moved_px"] = moved;
}
BENCHMARK(BM_StreamPrependPage)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
