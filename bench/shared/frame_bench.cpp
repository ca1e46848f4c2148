#include "shared/net/receive_buffer.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {
namespace TOVIK_UNITY_ID {

using proto::Frame;
using proto::FrameType;
using proto::ReceiveBuffer;

constexpr qsizetype kStreamSize = 4 * 1024 * 1024;

// About kStreamSize bytes of back-to-back frames with `payloadSize`-byte payloads.
QByteArray smallFrameStream(qsizetype payloadSize) {
    const QByteArray frame =
        proto::encodeFrame({FrameType::notification, 7, 1, QByteArray(payloadSize, 'p')});
    QByteArray stream;
    stream.reserve(kStreamSize + frame.size());
    while (stream.size() < kStreamSize) {
        stream += frame;
    }
    return stream;
}

// Cutting every frame out of a buffer of many small frames, as the connection does with a chunk.
void BM_CutSmallFrames(benchmark::State& state) {
    const QByteArray stream = smallFrameStream(state.range(0));
    std::int64_t frames = 0;
    for (auto _ : state) {
        ReceiveBuffer buffer;
        buffer.append(stream);
        while (std::optional<Frame> frame = buffer.next()) {
            benchmark::DoNotOptimize(frame->payload.data());
            ++frames;
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CutSmallFrames)->Arg(16)->Arg(64)->Arg(128)->Arg(256);

// The same with borrowed payloads, as the connection cuts: a payload is shared out of the
// buffer only by the handler that keeps it.
void BM_CutSmallFramesBorrowed(benchmark::State& state) {
    const QByteArray stream = smallFrameStream(state.range(0));
    std::int64_t frames = 0;
    for (auto _ : state) {
        ReceiveBuffer buffer;
        buffer.append(stream);
        buffer.cutFrames([&frames](const proto::FrameView& frame) {
            benchmark::DoNotOptimize(frame.payload.data());
            ++frames;
            return true;
        });
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CutSmallFramesBorrowed)->Arg(16)->Arg(64)->Arg(128)->Arg(256);

// The yardstick for the above: a plain copy of the same buffer.
void BM_MemcpySmallFrameStream(benchmark::State& state) {
    const QByteArray stream = smallFrameStream(state.range(0));
    QByteArray target(stream.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), stream.constData(), static_cast<size_t>(stream.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_MemcpySmallFrameStream)->Arg(16)->Arg(64)->Arg(128)->Arg(256);

constexpr qsizetype kLargePayload = 16 * 1024 * 1024;
constexpr qsizetype kChunkSize = 16 * 1024;

// One 16 MiB frame arriving in 16 KiB chunks, each chunk a fresh array as a socket read gives it.
void BM_LargeFrameInChunks(benchmark::State& state) {
    const QByteArray frameBytes =
        proto::encodeFrame({FrameType::response, 0, 1, QByteArray(kLargePayload, 'x')});
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < frameBytes.size(); at += kChunkSize) {
        chunks.push_back(frameBytes.mid(at, kChunkSize));
    }
    for (auto _ : state) {
        ReceiveBuffer buffer;
        std::optional<Frame> frame;
        for (const QByteArray& chunk : chunks) {
            buffer.append(chunk);
            frame = buffer.next();
        }
        if (!frame || frame->payload.size() != kLargePayload) {
            state.SkipWithError("frame not cut");
        }
    }
    state.SetBytesProcessed(state.iterations() * frameBytes.size());
}
BENCHMARK(BM_LargeFrameInChunks)->Unit(benchmark::kMillisecond);

// The yardstick for the above: copying 16 MiB into a fresh buffer.
void BM_Copy16MiB(benchmark::State& state) {
    const QByteArray source(kLargePayload, 'x');
    for (auto _ : state) {
        QByteArray copy(source.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), source.constData(), static_cast<size_t>(source.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_Copy16MiB)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
