/*
 * Encodes a frame into one new array and decodes it as a frame that shares its input. The header
 * checks run in decodeFrameView, which calls the two throw helpers here. decodeFrame then swaps
 * the borrowed payload for one that holds a reference to the buffer.
 */
#include "shared/net/frame_codec.h"

#include "shared/net/format_exception.h"

#include <cstring>

namespace proto {
namespace {

// Shifting puts the high byte first on any host: 0xBA27 goes out as BA, then 27.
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

namespace detail {

void throwWrongMagic(std::uint16_t magic) {
    throw FormatException(QStringLiteral("Invalid magic number: 0x") + QString::number(magic, 16));
}

void throwOversized(std::uint32_t length) {
    throw FormatException(QStringLiteral("Frame payload of %1 bytes exceeds the limit of %2")
                              .arg(length)
                              .arg(kMaxFramePayloadSize));
}

} // namespace detail

QByteArray encodeFrame(const Frame& frame) {
    const qsizetype payloadSize = frame.payload.size();
    // Can stay uninitialized because the writes below cover every byte: 2 + 1 + 2 + 4 + 4 of
    // header, then the payload.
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
    // The offset must lie within the buffer; at its very end zero bytes are available and the
    // result is empty.
    const std::optional<FrameView> view =
        decodeFrameView(buffer.constData() + offset, buffer.size() - offset);
    if (!view) {
        return std::nullopt;
    }
    return Frame{
        .type = view->type,
        .code = view->code,
        .seq = view->seq,
        .payload = Bytes(buffer, offset + kFrameHeaderSize, view->payload.size()),
    };
}

} // namespace proto
