#include "shared/proto/codec.h"

#include <benchmark/benchmark.h>

namespace {

// A record of an id and a 1 KiB text, decoded field by field as a record's decode does it.
struct TextRecord {
    std::int64_t id = 0;
    QString text;
};

TextRecord decodeTextRecord(proto::Reader& reader) {
    TextRecord record;
    while (!reader.atEnd()) {
        const proto::Tag tag = reader.tag();
        if (tag.fieldNumber == 1 && tag.wireType == proto::WireType::varint) {
            record.id = reader.int64();
        } else if (tag.fieldNumber == 2 && tag.wireType == proto::WireType::lengthDelimited) {
            record.text = reader.string();
        } else {
            reader.skip(tag.wireType);
        }
    }
    return record;
}

void BM_DecodeRecordWith1KiBText(benchmark::State& state) {
    // Mostly ASCII with some CJK, as chat text is.
    QString text;
    while (text.size() < 900) {
        text += QStringLiteral("Hello there, see you at 10? 好的 ");
    }
    proto::Writer writer;
    writer.optionalInt64Field(1, 123456789);
    writer.optionalStringField(2, text.left(900));
    const proto::Bytes payload = writer.finish();
    for (auto _ : state) {
        proto::Reader reader(payload);
        TextRecord record = decodeTextRecord(reader);
        benchmark::DoNotOptimize(record.text.constData());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_DecodeRecordWith1KiBText);

} // namespace
