/*
 * Measures how fast a serialised text message is parsed back into a content object. The payload is
 * built and encoded once before the loop, so the timing covers fromBytes and the destruction of
 * its result.
 */
#include "shared/proto/messages/message_content.h"

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// A text message's content as the chat screen decodes it: about 1 KiB of UTF-8 with two spans.
proto::Bytes textContentPayload() {
    QString text;
    while (text.size() < 900) {
        text += QStringLiteral("Hello there, see you at 10? 好的 "); // mostly ASCII, some CJK
    }
    // Size counts UTF-16 units: 30 repeats of the 31-unit phrase give 930, cut here to 900. In
    // UTF-8 that is 29 × 35 + 1 = 1016 bytes, as each CJK character takes three.
    text.truncate(900);
    // The spans cover "Hello" (0 to 4) and "there" (6 to 10) without overlapping.
    const proto::Content content(
        {.content = proto::ContentContentText{proto::Text(
             {.text = text,
              .entities = std::vector<proto::TextEntity>{
                  proto::TextEntity(
                      {.offset = 0,
                       .length = 5,
                       .entity =
                           proto::TextEntityEntityDecoration{proto::TextEntityDecoration::bold}}),
                  proto::TextEntity({.offset = 6,
                                     .length = 5,
                                     .entity = proto::TextEntityEntityMention{
                                         proto::TextEntityMention({.uid = 42})}})}})}});
    return content.toBytes();
}

void BM_DecodeContentWith1KiBText(benchmark::State& state) {
    const proto::Bytes payload = textContentPayload();
    for (auto _ : state) {
        proto::Content content = proto::Content::fromBytes(payload);
        benchmark::DoNotOptimize(content);
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}
BENCHMARK(BM_DecodeContentWith1KiBText);

} // namespace TOVIK_UNITY_ID
} // namespace
