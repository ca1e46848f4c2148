// Making the large generated account that the chat list, search and memory benchmarks run on.

#include "tools/gateway-sim/src/gateway_sim.h"

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

void BM_GenerateScaleWorld(benchmark::State& state) {
    // With the arguments 500 and 200 this reads "alice:500x200", the same account the launch
    // benchmarks ask the simulator for.
    const QString spec = QStringLiteral("alice:%1x%2").arg(state.range(0)).arg(state.range(1));
    for (auto _ : state) {
        gwsim::GatewaySim::Options options;
        options.tcpPort = 0;
        options.tlsPort = std::nullopt;
        options.httpPort = std::nullopt;
        options.seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json");
        options.scale = spec;
        auto sim = gwsim::GatewaySim::start(options);
        benchmark::DoNotOptimize(sim.get());
        // The simulator is torn down while the clock is paused, so the figure holds what start()
        // takes and not the freeing of the generated account.
        state.PauseTiming();
        sim.reset();
        state.ResumeTiming();
    }
    // 500 chats of 200 messages give 100,000.
    state.counters["messages"] = static_cast<double>(state.range(0) * state.range(1));
}
BENCHMARK(BM_GenerateScaleWorld)
    ->Args({500, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
