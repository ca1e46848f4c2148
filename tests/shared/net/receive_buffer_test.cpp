/*
 * These tests feed encoded frames to a ReceiveBuffer in pieces and check what comes out. Frames
 * are taken either one at a time with next, whose payloads can be kept, or through cutFrames,
 * which lends each frame to a handler that may share its payload for later. Both leave an
 * incomplete or broken frame at the front of the buffer. The generated payloads follow from the
 * frame's index, so bytes that were moved or overwritten are noticed.
 */
#include "shared/net/format_exception.h"
#include "shared/net/receive_buffer.h"
#include "tests/shared/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

// Byte i is index * 31 + i, cut to 8 bits: the payload of frame 2 starts 62, 63, 64. Neighbouring
// frames thus differ at the same position.
QByteArray payloadOf(int index, qsizetype size) {
    QByteArray payload(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        payload[i] = static_cast<char>(index * 31 + i);
    }
    return payload;
}

// Frames of varied sizes, the empty payload included.
QByteArray streamOf(int count) {
    QByteArray stream;
    for (int i = 0; i < count; ++i) {
        // Sizes go 0, 37, 74 and so on up to 296 for frame 8, then wrap to 33 for frame 9. Code
        // and sequence number both repeat the index, so order can be checked from either.
        stream += encodeFrame({FrameType::notification, static_cast<std::uint16_t>(i),
                               static_cast<std::uint32_t>(i), payloadOf(i, (i * 37) % 300)});
    }
    return stream;
}

// Feeds `stream` in chunks of `chunkSize` and keeps every frame (and so every payload view).
std::vector<Frame> cutAll(const QByteArray& stream, qsizetype chunkSize) {
    ReceiveBuffer buffer;
    std::vector<Frame> frames;
    for (qsizetype at = 0; at < stream.size(); at += chunkSize) {
        buffer.append(stream.mid(at, chunkSize));
        // One chunk can complete several frames or none, so the buffer is drained after each
        // append.
        while (auto frame = buffer.next()) {
            frames.push_back(std::move(*frame));
        }
    }
    EXPECT_TRUE(buffer.isEmpty());
    // The buffer is destroyed here while the frames live on, so their payloads must not depend on
    // it.
    return frames;
}

TEST(ReceiveBuffer, CutsTheSameFramesHoweverTheStreamIsChunked) {
    const int count = 40;
    const QByteArray stream = streamOf(count);
    // Chunks of 1 split every header field, 13 is exactly one header, and the last size delivers
    // the whole stream in a single append.
    for (const qsizetype chunkSize :
         {qsizetype{1}, qsizetype{7}, qsizetype{13}, qsizetype{500}, stream.size()}) {
        const std::vector<Frame> frames = cutAll(stream, chunkSize);
        ASSERT_EQ(frames.size(), size_t{count}) << chunkSize;
        // Payloads cut early must still hold their bytes after all later appends.
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(frames[i].code, i) << chunkSize;
            EXPECT_EQ(frames[i].payload.toByteArray(), payloadOf(i, (i * 37) % 300))
                << "frame " << i << ", chunks of " << chunkSize;
        }
    }
}

// Borrowed frames are read on the spot; every third payload is shared and must keep its bytes
// however the storage moves afterwards, while the unshared ones let it be reused in place.
TEST(ReceiveBuffer, BorrowedFramesReadOnTheSpotAndSharedPayloadsLiveOn) {
    const int count = 40;
    const QByteArray stream = streamOf(count);
    for (const qsizetype chunkSize :
         {qsizetype{1}, qsizetype{7}, qsizetype{13}, qsizetype{500}, stream.size()}) {
        ReceiveBuffer buffer;
        std::vector<std::pair<int, Bytes>> shared;
        int seen = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunkSize) {
            buffer.append(stream.mid(at, chunkSize));
            buffer.cutFrames([&](const FrameView& frame) {
                // The counter runs on across the appends, so a frame that is lost, repeated or out
                // of order fails here.
                EXPECT_EQ(frame.code, seen) << chunkSize;
                EXPECT_EQ(frame.payload.toByteArray(), payloadOf(seen, (seen * 37) % 300))
                    << "frame " << seen << ", chunks of " << chunkSize;
                if (seen % 3 == 0) {
                    // Sharing happens inside the handler, while the borrowed frame is still valid.
                    shared.emplace_back(seen, buffer.share(frame));
                }
                ++seen;
                return true;
            });
        }
        EXPECT_EQ(seen, count) << chunkSize;
        EXPECT_TRUE(buffer.isEmpty());
        // Emptied before the comparison, so that the shared payloads have to stand without the
        // buffer's content.
        buffer.clear();
        for (const auto& [index, payload] : shared) {
            EXPECT_EQ(payload.toByteArray(), payloadOf(index, (index * 37) % 300))
                << "shared payload " << index << ", chunks of " << chunkSize;
        }
    }
}

TEST(ReceiveBuffer, KeepsOnlyTheIncompleteFrame) {
    const QByteArray first = encodeFrame({FrameType::response, 0, 1, QByteArray("one")});
    const QByteArray second = encodeFrame({FrameType::response, 0, 2, QByteArray("second")});
    ReceiveBuffer buffer;
    // Five bytes are less than a header, so the second frame cannot even be measured yet.
    buffer.append(first + second.left(5));
    const auto frame = buffer.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->seq, 1u);
    EXPECT_FALSE(buffer.next());
    EXPECT_EQ(buffer.size(), 5);
    buffer.append(second.mid(5));
    const auto next = buffer.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->payload.toByteArray(), QByteArray("second"));
    // Read after a later append and cut, which must not have changed the payload handed out
    // earlier.
    EXPECT_EQ(frame->payload.toByteArray(), QByteArray("one"));
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(ReceiveBuffer, AWrongMagicLeavesTheBufferAsItWas) {
    const QByteArray good = encodeFrame({FrameType::response, 0, 1, QByteArray("ok")});
    QByteArray bad = good;
    // Replaces the magic BA27 with 1234 and leaves the rest of the frame intact.
    bad[0] = '\x12';
    bad[1] = '\x34';
    ReceiveBuffer buffer;
    buffer.append(good + bad);
    EXPECT_TRUE(buffer.next());
    EXPECT_THROW(buffer.next(), FormatException);
    EXPECT_EQ(buffer.size(), bad.size());
    // Nothing was consumed by the failed attempt, so trying again fails in the same way. Clearing
    // the buffer gets it going again, as the good frame at the end shows.
    EXPECT_THROW(buffer.next(), FormatException);
    EXPECT_THROW(buffer.cutFrames([](const FrameView&) { return true; }), FormatException);
    EXPECT_EQ(buffer.size(), bad.size());
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
    buffer.append(good);
    EXPECT_TRUE(buffer.next());
}

// The frames before a broken one are handed on; the broken one stays first in the buffer.
TEST(ReceiveBuffer, CuttingStopsAtAWrongMagicAfterHandingOnTheFramesBeforeIt) {
    QByteArray bad = encodeFrame({FrameType::response, 0, 9, QByteArray("bad")});
    // Changes the magic from BA27 to BA00.
    bad[1] = '\x00';
    ReceiveBuffer buffer;
    buffer.append(streamOf(3) + bad);
    std::vector<std::uint16_t> codes;
    EXPECT_THROW(buffer.cutFrames([&](const FrameView& frame) {
        codes.push_back(frame.code);
        return true;
    }),
                 FormatException);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(buffer.size(), bad.size());
}

TEST(ReceiveBuffer, AHandlerThatSaysStopLeavesTheRestForLater) {
    ReceiveBuffer buffer;
    buffer.append(streamOf(5));
    int seen = 0;
    // Returns true for the first frame and false for the second. The frame at which the handler
    // stops counts as consumed, so the next cut begins with code 2.
    buffer.cutFrames([&](const FrameView&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    std::vector<std::uint16_t> rest;
    buffer.cutFrames([&](const FrameView& frame) {
        rest.push_back(frame.code);
        return true;
    });
    EXPECT_EQ(rest, (std::vector<std::uint16_t>{2, 3, 4}));
    EXPECT_TRUE(buffer.isEmpty());
}

// A handler may feed the buffer again (a nested read) or empty it (a reset link): cutting goes on
// from what the buffer then holds, never from storage it let go of.
TEST(ReceiveBuffer, AHandlerThatChangesTheBufferIsFollowed) {
    const QByteArray stream = streamOf(6);
    // The six frames take 633 bytes, so this half is 316: frames 0 to 3, which end at byte 274,
    // and 42 bytes of frame 4.
    const QByteArray first = stream.left(stream.size() / 2);
    const QByteArray rest = stream.mid(first.size());
    struct Case {
        const char* name;
        std::function<void(ReceiveBuffer&)> atFirstFrame;
        std::vector<std::uint16_t> expected;
        bool drained = true; // every byte cut, none left waiting
    };
    // The expected codes are those the outer handler sees. Frames taken by a nested cut go to the
    // inner handler and are missing from the list. Without new bytes that inner cut takes frames 1
    // to 3 and leaves the 42 bytes of frame 4, the one case that is not drained.
    const std::vector<Case> cases = {
        {"nested append", [&](ReceiveBuffer& buffer) { buffer.append(rest); }, {0, 1, 2, 3, 4, 5}},
        {"clear", [](ReceiveBuffer& buffer) { buffer.clear(); }, {0}},
        {"nested cut",
         [&](ReceiveBuffer& buffer) {
             buffer.append(rest);
             buffer.cutFrames([](const FrameView&) { return true; });
         },
         {0}},
        {"nested cut without new bytes",
         [](ReceiveBuffer& buffer) { buffer.cutFrames([](const FrameView&) { return true; }); },
         {0},
         false},
        {"clear and new stream",
         [](ReceiveBuffer& buffer) {
             // Clearing drops the frames 1 to 3 that were still waiting, so the outer cut goes on
             // with code 77.
             buffer.clear();
             buffer.append(encodeFrame({FrameType::response, 77, 1, QByteArray("new")}));
         },
         {0, 77}},
    };
    for (const Case& test : cases) {
        ReceiveBuffer buffer;
        buffer.append(first);
        std::vector<std::uint16_t> codes;
        buffer.cutFrames([&](const FrameView& frame) {
            codes.push_back(frame.code);
            // The change is made once, at the first frame; repeating it would append the same
            // bytes again for later frames.
            if (codes.size() == 1) {
                test.atFirstFrame(buffer);
            }
            return true;
        });
        EXPECT_EQ(codes, test.expected) << test.name;
        EXPECT_EQ(buffer.isEmpty(), test.drained) << test.name;
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
