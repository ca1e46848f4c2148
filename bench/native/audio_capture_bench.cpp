// An hour of 48 kHz stereo float, as a sound server hands it over in 20 ms fragments, through the
// capture converter and framer into 16 kHz mono frames of 640 bytes. The "allocations" counter
// counts every malloc family call during the hour, after a second of warm-up; it should be 0.

#include "native/vexo/audio/swr_resampler.h"
#include "native/vexo_core/audio/pcm_pipeline.h"
#include "tests/native/vexo/audio/fake_sound_server.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <limits>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The address, thread and memory sanitizers bring a malloc family of their own, so the
// replacements below are left out under them and the counter reports NaN.
#define TOVIK_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define TOVIK_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef TOVIK_COUNT_ALLOCATIONS
#define TOVIK_COUNT_ALLOCATIONS 1
#endif

namespace {
// Constant-initialised, because malloc already runs before main and would otherwise read a flag
// that is not set up yet. Atomic, because any thread may allocate.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationsCounted{0};
} // namespace

#if TOVIK_COUNT_ALLOCATIONS
namespace {
// Runs inside malloc, so it must not allocate itself or it would recurse without end.
void countAllocation() {
    if (countingAllocations.load(std::memory_order_relaxed)) {
        allocationsCounted.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

// The program's malloc family, counted, over glibc's own: libswresample allocates through these.
extern "C" {
// glibc's own entry points. Calling the public names from the replacements would come straight
// back here. free is not replaced: the memory is still glibc's, so its free takes it.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    countAllocation();
    return __libc_realloc(pointer, size);
}
// Failure is reported by the return value, and `out` is then left as it was.
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    countAllocation();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
}
#endif

namespace {
namespace TOVIK_UNITY_ID {

using orvane::audio::SampleFormat;
using orvane::audio::SampleSpec;

void BM_CaptureConvertAndFrameAnHour(benchmark::State& state) {
    const SampleSpec spec{SampleFormat::Float32, 48000, 2};
    const std::size_t fragment = 960; // 20 ms
    const auto second = orvane::test::synthetic(spec, 48000, 440);
    // 960 frames of two 4-byte floats: 7680 bytes, 50 fragments to the second.
    const std::size_t fragmentBytes = fragment * std::size_t(spec.bytesPerFrame());
    orvane::audio::CapturePipeline pipeline(orvane::makeSwrResampler);
    pipeline.open(1, spec);
    std::int64_t frames = 0;
    // Pushes whole fragments only, so the size of `second` must be a multiple of `fragmentBytes`;
    // a shorter tail would be read past its end.
    const auto feedSecond = [&] {
        for (std::size_t at = 0; at < second.size(); at += fragmentBytes) {
            pipeline.push(1, second.data() + at, fragmentBytes,
                          [&](std::span<const std::byte> frame) {
                              benchmark::DoNotOptimize(frame.data());
                              ++frames;
                          });
        }
    };
    // Whatever the pipeline sets up on its first data is allocated here, before the timed loop and
    // the count.
    feedSecond();
    long allocations = 0;
    for (auto _ : state) {
        frames = 0;
        // Cleared before counting starts, so each iteration reports its own hour: 3600 x 50 =
        // 180,000 pushes. The counters show the last one.
        allocationsCounted = 0;
        countingAllocations = true;
        for (int seconds = 0; seconds < 3600; ++seconds) {
            feedSecond();
        }
        // Off before the result is read, so the benchmark library's own allocations stay out.
        countingAllocations = false;
        allocations = allocationsCounted;
    }
    state.counters["frames"] = double(frames);
    // NaN rather than 0 where nothing was counted, so such a build cannot pass for one without
    // allocations.
    state.counters["allocations"] =
        TOVIK_COUNT_ALLOCATIONS ? double(allocations) : std::numeric_limits<double>::quiet_NaN();
}
BENCHMARK(BM_CaptureConvertAndFrameAnHour)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace TOVIK_UNITY_ID
} // namespace
