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

} // namespace proto
