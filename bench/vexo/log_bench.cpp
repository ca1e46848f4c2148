#include "vexo/src/core/log.h"

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// A debug record below the minimum level: the level test only, the message never built.
void BM_DroppedDebugRecord(benchmark::State& state) {
    vexo::Log::configure(std::make_shared<vexo::NoopSink>());
    const auto log = vexo::Log::tag("bench");
    int built = 0;
    for (auto _ : state) {
        log.d([&] {
            ++built;
            return QStringLiteral("never");
        });
    }
    if (built != 0) {
        state.SkipWithError("the message of a dropped record was built");
    }
    vexo::Log::reset();
}
BENCHMARK(BM_DroppedDebugRecord);

// An info record with two fields formatted into a console line (printing left out).
void BM_FormattedInfoRecord(benchmark::State& state) {
    std::int64_t bytes = 0;
    vexo::Log::configure(std::make_shared<vexo::ConsoleSink>(
        vexo::LogLevel::trace, state.range(0) != 0, 8,
        [&bytes](const QString& line) { bytes += line.size(); }));
    const auto log = vexo::Log::tag("files");
    for (auto _ : state) {
        log.i("upload done", {{"size", 3}, {"file", "a.jpg"}});
    }
    benchmark::DoNotOptimize(bytes);
    vexo::Log::reset();
}
BENCHMARK(BM_FormattedInfoRecord)->Arg(0)->Arg(1);

} // namespace TOVIK_UNITY_ID
} // namespace
