#include "shared/net/frame_codec.h"

#include "shared/net/format_exception.h"

#include <cstring>

namespace proto {
namespace {

std::uint16_t readUint16(const char* at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::uint32_t readUint32(const char* at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

void writeUint16(char* at, std::uint16_t value) {
    at[0] = static_cast<char>(value >> 8);
    at[1] = static_cast<char>(value);
}

void writeUint32(char* at, std::uint32_t value) {
    at[0] = static_cast<char>(value >> 24);
    at[1] = static_cast<char>(value >> 16);
    at[2] = static_cast<char>(value >> 8);
    at[3] = static_cast<char>(value);
}

} // namespace

QByteArray encodeFrame(const Frame& frame) {
    const qsizetype payloadSize = frame.payload.size();
    QByteArray bytes(kFrameHeaderSize + payloadSize, Qt::Uninitialized);
    char* out = bytes.data();
    writeUint16(out, kFrameMagic);
    out[2] = static_cast<char>(static_cast<std::uint8_t>(frame.type) & 3);
    writeUint16(out + 3, frame.code);
    writeUint32(out + 5, frame.seq);
    writeUint32(out + 9, static_cast<std::uint32_t>(payloadSize));
    if (payloadSize > 0) {
        std::memcpy(out + kFrameHeaderSize, frame.payload.data(), static_cast<size_t>(payloadSize));
    }
    return bytes;
}

std::optional<Frame> decodeFrame(const QByteArray& buffer, qsizetype offset) {
    const qsizetype available = buffer.size() - offset;
    if (available < kFrameHeaderSize) {
        return std::nullopt;
    }
    const char* header = buffer.constData() + offset;
    const std::uint16_t magic = readUint16(header);
    if (magic != kFrameMagic) {
        throw FormatException(QStringLiteral("Invalid magic number: 0x") +
                              QString::number(magic, 16));
    }
    const std::uint32_t length = readUint32(header + 9);
    if (length > kMaxFramePayloadSize) {
        throw FormatException(QStringLiteral("Frame payload of %1 bytes exceeds the limit of %2")
                                  .arg(length)
                                  .arg(kMaxFramePayloadSize));
    }
    if (available - kFrameHeaderSize < qsizetype{length}) {
        return std::nullopt;
    }
    return Frame{
        .type = static_cast<FrameType>(static_cast<std::uint8_t>(header[2]) & 3),
        .code = readUint16(header + 3),
        .seq = readUint32(header + 5),
        .payload = Bytes(buffer, offset + kFrameHeaderSize, length),
    };
}

} // namespace proto
