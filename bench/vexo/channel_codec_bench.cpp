/*
 * Measures what a plug-in channel costs at three levels: coding a list of records in a method
 * envelope, coding one raw byte array, and a whole call with its answer. The codec benchmarks run
 * without an event loop, while the call benchmark pumps Qt events until its reply arrives.
 */
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/channels/standard_codec.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// A typical answer of a plug-in: a record of a picked file.
vexo::Value fileRecord() {
    // Mixes strings, integers, a null and a byte array, so one record takes the codec through
    // several kinds of value.
    return vexo::ValueMap{{QStringLiteral("path"), vexo::Value("/home/user/Pictures/IMG_2041.jpg")},
                          {QStringLiteral("name"), vexo::Value("IMG_2041.jpg")},
                          {QStringLiteral("mimeType"), vexo::Value("image/jpeg")},
                          {QStringLiteral("size"), vexo::Value(std::int64_t{3'481'223})},
                          {QStringLiteral("width"), vexo::Value(4032)},
                          {QStringLiteral("height"), vexo::Value(3024)},
                          {QStringLiteral("durationMs"), vexo::Value()},
                          {QStringLiteral("bookmark"), vexo::Value(QByteArray(96, '\x5a'))}};
}

void BM_EncodeRecordList(benchmark::State& state) {
    const vexo::Value list(vexo::ValueList(static_cast<std::size_t>(state.range(0)), fileRecord()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::StandardMethodCodec::instance().encodeSuccessEnvelope(list));
    }
    // Counts records, not envelopes, so the rates for 1 and 100 records can be compared to see the
    // fixed cost of an envelope.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeRecordList)->Arg(1)->Arg(100);

void BM_DecodeRecordList(benchmark::State& state) {
    // Encoded ahead of the loop, so only decoding is timed.
    const QByteArray bytes = vexo::StandardMethodCodec::instance().encodeSuccessEnvelope(
        vexo::Value(vexo::ValueList(static_cast<std::size_t>(state.range(0)), fileRecord())));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::StandardMethodCodec::instance().decodeEnvelope(bytes));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeRecordList)->Arg(1)->Arg(100);

// Image bytes crossing the channel (clipboard PNGs, thumbnails).
void BM_RoundTripBytes(benchmark::State& state) {
    const vexo::Value png(QByteArray(state.range(0), '\x42'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vexo::StandardMessageCodec::decode(vexo::StandardMessageCodec::encode(png)));
    }
    // The payload counts once per round trip, although it is both encoded and decoded.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoundTripBytes)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);

// One call from App to a plug-in and its answer, through the event loop.
void BM_MethodCallRoundTrip(benchmark::State& state) {
    vexo::MessengerPair messengers;
    vexo::MethodChannel plugin(messengers.host(), QStringLiteral("vexo/bench"));
    // The handler is in place before the first call, because the loop below waits for an answer
    // without a time limit.
    plugin.setMethodCallHandler(
        [record = fileRecord()](const vexo::MethodCall&, vexo::MethodResult result) {
            result.success(record);
        });
    vexo::MethodChannel app(messengers.app(), QStringLiteral("vexo/bench"));
    for (auto _ : state) {
        bool answered = false;
        // The callback holds a reference to this iteration's flag, which stays valid because the
        // iteration cannot end before the flag is set. Nothing else ends the wait.
        app.invokeMethod(QStringLiteral("describe"),
                         vexo::ValueMap{{QStringLiteral("path"), "/tmp/a"}},
                         [&](vexo::Value) { answered = true; }, {});
        while (!answered) {
            QCoreApplication::processEvents();
        }
    }
}
BENCHMARK(BM_MethodCallRoundTrip);

} // namespace TOVIK_UNITY_ID
} // namespace
