/*
 * Measures how the cost of running one frame grows with the number of registered callbacks,
 * feeding in made-up frame times instead of waiting for real ones.
 */
#include "vexo/src/core/frame_ticker.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

// One frame with N animations listening: the per-frame cost every running animation pays.
void BM_FrameWithListeners(benchmark::State& state) {
    vexo::FrameCallbacks callbacks;
    std::vector<vexo::TimerPtr> handles;
    std::int64_t sink = 0;
    for (int i = 0; i < state.range(0); ++i) {
        handles.push_back(
            callbacks.add([&sink](std::chrono::microseconds t) { sink += t.count(); }));
    }
    std::chrono::microseconds frameTime{0};
    for (auto _ : state) {
        frameTime += std::chrono::microseconds{16'667};
        callbacks.runFrame(frameTime);
    }
    benchmark::DoNotOptimize(sink);
    // Counts callbacks rather than frames: 10 iterations with 256 listeners give 2560 items, so
    // rates compare across listener counts.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithListeners)->Arg(1)->Arg(16)->Arg(256);

} // namespace TOVIK_UNITY_ID
} // namespace
