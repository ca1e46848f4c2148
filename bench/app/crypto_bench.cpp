/*
 * Measures the throughput of a CTR cipher and an MD5 digest over the same amount of data, so that
 * their byte rates can be compared. Each iteration starts a fresh cipher or digest and feeds it
 * one prebuilt chunk 256 times, which keeps filling the input off the clock.
 */
#include "app/core/crypto/crypto_helpers.h"

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// Keep this a multiple of kChunk: the loops work in whole chunks, and otherwise would process more
// than the reported bytes.
constexpr qsizetype kTotal = qsizetype{256} << 20;
constexpr qsizetype kChunk = qsizetype{1} << 20;

// 256 MiB streamed in 1 MiB chunks, the way a file moves through the transfer path.
void BM_AesCtr256MiB(benchmark::State& state) {
    const QByteArray chunk(kChunk, 'x');
    for (auto _ : state) {
        tovik::crypto::CtrCipher cipher(QByteArray(32, 'k'), QByteArray(16, 'i'));
        for (qsizetype done = 0; done < kTotal; done += kChunk) {
            benchmark::DoNotOptimize(cipher.transform(chunk));
        }
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_AesCtr256MiB)->Unit(benchmark::kMillisecond);

void BM_Md5256MiB(benchmark::State& state) {
    const QByteArray chunk(kChunk, 'x');
    for (auto _ : state) {
        tovik::crypto::Md5Stream md5;
        for (qsizetype done = 0; done < kTotal; done += kChunk) {
            md5.add(chunk);
        }
        benchmark::DoNotOptimize(md5.finish());
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_Md5256MiB)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
