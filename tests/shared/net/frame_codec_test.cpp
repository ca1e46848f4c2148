/*
 * These tests pin down the byte layout that encodeFrame writes and decodeFrame reads: a 13-byte
 * big-endian header of magic, type, code, sequence number and payload length, followed by the
 * payload. Decoding has three outcomes: a frame, an empty result while bytes are missing, or a
 * FormatException once a complete header proves wrong. The offset argument lets a caller walk
 * through frames lying one after another in a buffer.
 */
#include "shared/net/format_exception.h"
#include "shared/net/frame_codec.h"
#include "tests/shared/qt_printers.h"

#include <gtest/gtest.h>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

// fromHex skips characters that are not hex digits, so the literals can separate the header fields
// with spaces.
QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

// A header with the right magic announcing `length` payload bytes, followed by `present` of them.
QByteArray frameBytes(std::uint32_t length, qsizetype present) {
    // Magic, type 2, code 0 and sequence number 7 take 9 bytes; the four length bytes below
    // complete the 13-byte header.
    QByteArray bytes = hex("BA27 02 0000 00000007");
    // Highest byte first: a length of 100 becomes 00 00 00 64. Announcing more than is present
    // gives an incomplete frame.
    bytes.append(static_cast<char>(length >> 24));
    bytes.append(static_cast<char>(length >> 16));
    bytes.append(static_cast<char>(length >> 8));
    bytes.append(static_cast<char>(length));
    bytes.append(QByteArray(present, 'x'));
    return bytes;
}

TEST(FrameCodec, EncodesTheHeaderBigEndianFollowedByThePayload) {
    // Code 91 is 0x5b and appears as 00 5b; the two payload bytes give the length 00 00 00 02.
    const Frame frame{FrameType::request, 91, 1, hex("0A00")};
    EXPECT_EQ(encodeFrame(frame).toHex(' '), "ba 27 01 00 5b 00 00 00 01 00 00 00 02 0a 00");
}

TEST(FrameCodec, EncodingKeepsOnlyTheTwoLowBitsOfTheType) {
    // 5 is 101 in binary; its two low bits leave 01, the same type byte as a request.
    const Frame frame{static_cast<FrameType>(5), 0, 0, {}};
    EXPECT_EQ(encodeFrame(frame).toHex(' '), "ba 27 01 00 00 00 00 00 00 00 00 00 00");
}

TEST(FrameCodec, DecodingIgnoresTheSixHighBitsOfTheTypeByte) {
    // FE is 1111 1110 in binary, so the two low bits give 2, a response. 01F5 is 501.
    const auto frame = decodeFrame(hex("BA27 FE 01F5 00000009 00000000"), 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, FrameType::response);
    EXPECT_EQ(frame->code, 501);
    EXPECT_EQ(frame->seq, 9u);
    EXPECT_TRUE(frame->payload.isEmpty());
}

TEST(FrameCodec, RoundTripsTheFullRangeOfCodeAndSeq) {
    struct Case {
        FrameType type;
        std::uint16_t code;
        std::uint32_t seq;
    };
    // The sequence numbers lie on both sides of the top bit, and code 65535 fills its field, so a
    // signed or narrower reading would show up.
    for (const Case& c :
         {Case{FrameType::request, 0, 1}, Case{FrameType::response, 501, 0x7FFFFFFF},
          Case{FrameType::response, 65535, 0x80000000},
          Case{FrameType::notification, 12, 0xFFFFFFFF}}) {
        const Frame sent{c.type, c.code, c.seq, QByteArray("payload")};
        // The encoded array is a temporary that is gone before the comparison, which therefore
        // relies on the frame keeping its payload's storage alive.
        const auto received = decodeFrame(encodeFrame(sent), 0);
        ASSERT_TRUE(received) << c.seq;
        EXPECT_EQ(*received, sent) << c.seq;
    }
}

TEST(FrameCodec, IsIncompleteUntilHeaderAndPayloadAreThere) {
    struct Case {
        const char* name;
        QByteArray buffer;
        bool complete;
    };
    // The last case sits exactly on the size limit: such a frame is still waited for, not
    // rejected.
    const Case cases[] = {
        {"empty buffer", {}, false},
        {"12 header bytes with a good magic", frameBytes(0, 0).left(12), false},
        {"13 bytes with length 0", frameBytes(0, 0), true},
        {"99 of 100 payload bytes", frameBytes(100, 99), false},
        {"100 of 100 payload bytes", frameBytes(100, 100), true},
        {"header at the 64 MiB bound without payload", frameBytes(kMaxFramePayloadSize, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeFrame(c.buffer, 0).has_value(), c.complete) << c.name;
    }
}

TEST(FrameCodec, ThePayloadIsAViewOnTheReceiveBuffer) {
    const QByteArray buffer = frameBytes(100, 100);
    const auto frame = decodeFrame(buffer, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload.size(), 100);
    // Equal addresses show that the payload was not copied: it starts right behind the header in
    // the buffer passed in.
    EXPECT_EQ(frame->payload.data(), buffer.constData() + kFrameHeaderSize);
}

TEST(FrameCodec, CutsFramesThatFollowOneAnother) {
    const QByteArray buffer = encodeFrame({FrameType::response, 0, 7, QByteArray("first")}) +
                              encodeFrame({FrameType::notification, 3, 0, QByteArray("second!")}) +
                              hex("BA27");
    const auto first = decodeFrame(buffer, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, Bytes(QByteArray("first")));
    // An offset of 13 + 5 = 18. The second frame takes 13 + 7 bytes, so the third starts at 38,
    // where two bytes of magic are not yet a header and give no frame instead of an error.
    const qsizetype next = kFrameHeaderSize + first->payload.size();
    const auto second = decodeFrame(buffer, next);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, FrameType::notification);
    EXPECT_EQ(second->payload, Bytes(QByteArray("second!")));
    EXPECT_FALSE(decodeFrame(buffer, next + kFrameHeaderSize + second->payload.size()));
}

TEST(FrameCodec, RejectsAWrongMagicOrAnOversizedPayloadOnceTheHeaderIsThere) {
    struct Case {
        QByteArray buffer;
        QString message;
    };
    // The third case has the two magic bytes swapped. The oversized frames carry no payload at
    // all, so the error must come from the header alone, without waiting for the bytes it
    // announces.
    const Case cases[] = {
        {hex("0000 01 0000 00000000 00000000"), "Invalid magic number: 0x0"},
        {hex("1234 01 0000 00000000 00000000"), "Invalid magic number: 0x1234"},
        {hex("27BA 01 0000 00000000 00000064"), "Invalid magic number: 0x27ba"},
        {frameBytes(kMaxFramePayloadSize + 1, 0),
         "Frame payload of 67108865 bytes exceeds the limit of 67108864"},
        {frameBytes(0xFFFFFFFF, 0),
         "Frame payload of 4294967295 bytes exceeds the limit of 67108864"},
    };
    for (const Case& c : cases) {
        try {
            decodeFrame(c.buffer, 0);
            ADD_FAILURE() << "no error for " << c.buffer.toHex().constData();
        } catch (const FormatException& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(FrameCodec, ChecksTheMagicAtTheGivenOffset) {
    // The bad header starts at byte 13. Decoding at 0 must not be disturbed by what follows the
    // first frame.
    const QByteArray buffer = frameBytes(0, 0) + hex("0001 01 0000 00000000 00000000");
    EXPECT_TRUE(decodeFrame(buffer, 0));
    EXPECT_THROW(decodeFrame(buffer, kFrameHeaderSize), FormatException);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
