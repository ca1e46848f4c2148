// Arbitrary bytes through the frame cutter and the record reader: format errors are the only
// failure allowed, and every string that decodes must encode back to the same bytes.

#include "shared/net/format_exception.h"
#include "shared/net/receive_buffer.h"
#include "shared/proto/codec.h"
#include "shared/proto/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The frames of `input` fed in chunks of `chunkSize`, cut one at a time or a chunk's worth in
// one pass, up to the first format error.
std::vector<proto::Frame> cutAll(const QByteArray& input, qsizetype chunkSize, bool inOnePass) {
    proto::ReceiveBuffer buffer;
    std::vector<proto::Frame> frames;
    try {
        for (qsizetype at = 1; at < input.size(); at += chunkSize) {
            buffer.append(input.mid(at, chunkSize));
            if (inOnePass) {
                buffer.cutFrames([&](const proto::FrameView& frame) {
                    frames.push_back({frame.type, frame.code, frame.seq, buffer.share(frame)});
                    return true;
                });
                continue;
            }
            while (std::optional<proto::Frame> frame = buffer.next()) {
                frames.push_back(std::move(*frame));
            }
        }
    } catch (const proto::FormatException&) {
        buffer.clear();
    }
    return frames;
}

void cutFrames(const QByteArray& input) {
    if (input.isEmpty()) {
        return;
    }
    // The first byte picks the chunk size, so that frames also arrive split.
    const qsizetype chunkSize = static_cast<std::uint8_t>(input[0]) % 32 + 1;
    const std::vector<proto::Frame> oneByOne = cutAll(input, chunkSize, false);
    for (const proto::Frame& frame : oneByOne) {
        if (frame.payload.size() > proto::kMaxFramePayloadSize) {
            std::abort();
        }
    }
    if (cutAll(input, chunkSize, true) != oneByOne) {
        std::abort();
    }
}

void expectStringRoundTrip(const proto::Reader& at) {
    proto::Reader asText = at;
    const QString text = asText.string();
    proto::Reader asBytes = at;
    const QByteArray raw = asBytes.bytes().toByteArray();
    QByteArray encoded(proto::utf8Length(text), Qt::Uninitialized);
    proto::encodeUtf8(text, encoded.data());
    if (encoded != raw) {
        std::abort();
    }
}

// Reads every field in every way that its wire type allows, each from its own copy of the reader.
void readFields(proto::Reader& reader, int depth) {
    while (!reader.atEnd()) {
        const proto::Tag tag = reader.tag();
        if (tag.wireType == proto::WireType::varint) {
            proto::Reader asInt32 = reader;
            asInt32.int32();
        }
        if (tag.wireType == proto::WireType::lengthDelimited) {
            try {
                expectStringRoundTrip(reader);
            } catch (const proto::FormatException&) {
            }
            try {
                proto::Reader packed = reader;
                QList<std::int32_t> values;
                packed.packedInt32s(values);
            } catch (const proto::FormatException&) {
            }
            try {
                proto::Reader entry = reader;
                entry.mapStringStringEntry();
            } catch (const proto::FormatException&) {
            }
            if (depth < 8) {
                try {
                    proto::Reader nested = reader;
                    nested.message([depth](proto::Reader& inner) {
                        readFields(inner, depth + 1);
                        return 0;
                    });
                } catch (const proto::FormatException&) {
                }
            }
        }
        reader.skip(tag.wireType);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    cutFrames(input);
    try {
        proto::Reader reader{proto::Bytes(input)};
        readFields(reader, 0);
    } catch (const proto::FormatException&) {
    }
    return 0;
}
