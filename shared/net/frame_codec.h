#pragma once

#include "shared/net/bytes.h"

#include <cstdint>
#include <optional>

namespace proto {

// What a frame carries; the value is the two low bits of header byte 2.
enum class FrameType : std::uint8_t {
    reserved = 0,     // ignored on receipt
    request = 1,      // client to gateway; code = command id
    response = 2,     // gateway to client; code = status
    notification = 3, // gateway to client; code = notification id
};

// One unit on the link: a 13-byte big-endian header (magic 0xBA27, type, code, seq, length)
// followed by `payload`.
struct Frame {
    FrameType type = FrameType::reserved;
    std::uint16_t code = 0;
    std::uint32_t seq = 0;
    Bytes payload;

    friend bool operator==(const Frame&, const Frame&) = default;
};

// A frame whose payload is borrowed from a buffer it was cut from: valid only as long as that
// buffer's bytes stay where they are. Cutting one costs no allocation and no reference count.
struct FrameView {
    FrameType type = FrameType::reserved;
    std::uint16_t code = 0;
    std::uint32_t seq = 0;
    QByteArrayView payload;
};

inline constexpr qsizetype kFrameHeaderSize = 13;
inline constexpr std::uint16_t kFrameMagic = 0xBA27;
// A header announcing more than this is not waited for: it is a broken or hostile stream.
inline constexpr std::uint32_t kMaxFramePayloadSize = 64u * 1024 * 1024;

// The frame as bytes, allocated once: header (type cut to its two low bits) and a copy of the
// payload.
QByteArray encodeFrame(const Frame& frame);

// The frame that starts at `offset` of `buffer`, or nothing while it is incomplete. Throws
// FormatException on a wrong magic or an announced payload above kMaxFramePayloadSize, as soon as
// the header is there. The payload is a view that shares `buffer`; the buffer is never changed.
// The next frame starts at offset + kFrameHeaderSize + payload size.
std::optional<Frame> decodeFrame(const QByteArray& buffer, qsizetype offset);

namespace detail {
[[noreturn]] void throwWrongMagic(std::uint16_t magic);
[[noreturn]] void throwOversized(std::uint32_t length);

inline std::uint16_t readUint16(const char* at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline std::uint32_t readUint32(const char* at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}
} // namespace detail

// As decodeFrame, over `available` bytes at `data`; the payload borrows them. Inline: it runs
// once per frame received.
inline std::optional<FrameView> decodeFrameView(const char* data, qsizetype available) {
    if (available < kFrameHeaderSize) {
        return std::nullopt;
    }
    const std::uint16_t magic = detail::readUint16(data);
    if (magic != kFrameMagic) [[unlikely]] {
        detail::throwWrongMagic(magic);
    }
    const std::uint32_t length = detail::readUint32(data + 9);
    if (length > kMaxFramePayloadSize) [[unlikely]] {
        detail::throwOversized(length);
    }
    if (available - kFrameHeaderSize < qsizetype{length}) {
        return std::nullopt;
    }
    return FrameView{
        .type = static_cast<FrameType>(static_cast<std::uint8_t>(data[2]) & 3),
        .code = detail::readUint16(data + 3),
        .seq = detail::readUint32(data + 5),
        .payload = QByteArrayView(data + kFrameHeaderSize, length),
    };
}

} // namespace proto
