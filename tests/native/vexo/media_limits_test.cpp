#include "native/vexo/media_toolkit/frame_converter.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_frame_source.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

QString fixture(const char* name) {
    return QStringLiteral(TOVIK_MEDIA_FIXTURES "/") + QString::fromUtf8(name);
}

// No single allocation FFmpeg makes may pass a few MiB while it lives: a refusal that comes only
// after a frame-sized buffer fails here as "Cannot allocate memory" instead of its own reason.
class SmallAllocationsOnly {
public:
    SmallAllocationsOnly() { av_max_alloc(std::size_t{4} << 20); }
    ~SmallAllocationsOnly() { av_max_alloc(INT_MAX); }
    SmallAllocationsOnly(const SmallAllocationsOnly&) = delete;
    SmallAllocationsOnly& operator=(const SmallAllocationsOnly&) = delete;
};

struct RefusedFile {
    const char* name;
    const char* why;
};

// Files from others that name something this program does not play: each is refused by the
// demuxer, for a reason it says, before anything large is allocated; the frame reader of the
// probes and thumbnails refuses them the same way.
TEST(MediaLimits, RefusesWhatIsNotPlayedHereBeforeAnyLargeAllocation) {
    const RefusedFile cases[] = {
        {"codec_outside_list.avi", "video codec not played here (msvideo1)"},
        {"nine_streams.mkv", "more than 8 streams"},
        {"concat_list.mp4", "not a video or sound file (concat)"},
        {"playlist.mp4", "not a video or sound file (hls)"},
        {"picture_named_mp4.mp4", "not a video or sound file (png_pipe)"},
        {"jpeg_named_mp4.mp4", "not a video or sound file (jpeg_pipe)"},
    };
    const SmallAllocationsOnly small;
    for (const RefusedFile& refused : cases) {
        SCOPED_TRACE(refused.name);
        QString why;
        EXPECT_EQ(SafeDemuxer::open(fixture(refused.name), &why), nullptr);
        EXPECT_EQ(why.toStdString(), refused.why);
        why.clear();
        EXPECT_EQ(openFfmpegFrameSource(fixture(refused.name), &why), nullptr);
        EXPECT_EQ(why.toStdString(), refused.why);
    }
}

// An H.264 stream stored as 64 x 48 whose last frame is 8192 x 8320, past the pixel cap: the
// small frames decode, the big one never does (its buffers are never allocated), and the decoder
// says the stream grew past the limits.
TEST(MediaLimits, AStreamThatGrowsPastTheCapIsNeverDecodedAtThatSize) {
    QString why;
    const auto demuxer = SafeDemuxer::open(fixture("size_grows_past_cap.ts"), &why);
    ASSERT_NE(demuxer, nullptr) << why.toStdString();
    EXPECT_EQ(demuxer->storedSize(), QSize(64, 48));
    const auto decoder = MediaDecoder::open(demuxer->stream(demuxer->videoStream()), &why);
    ASSERT_NE(decoder, nullptr) << why.toStdString();
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int small = 0;
    std::int64_t largest = 0;
    const auto drain = [&] {
        while (decoder->receive(frame) == 0) {
            largest = std::max(largest, std::int64_t{frame->width} * frame->height);
            small += frame->width == 64 && frame->height == 48;
        }
    };
    while (demuxer->read(packet) >= 0) {
        if (packet->stream_index == demuxer->videoStream()) {
            decoder->send(packet);
            drain();
        }
        av_packet_unref(packet);
    }
    decoder->send(nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    // The small frames decode (those still in the decoder's threads when it refuses may not).
    EXPECT_GT(small, 0);
    EXPECT_LE(largest, SafeDemuxer::kMaxPixels);
    EXPECT_TRUE(decoder->grewPastLimits());
}

// Frames come at the size shown, never enlarged, written into the buffers of earlier frames once
// nobody holds those any more.
TEST(MediaLimits, ConvertsAtTheSizeShownIntoReusedBuffers) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        std::fill_n(frame->data[plane], frame->linesize[plane] * (plane == 0 ? 48 : 24), 128);
    }
    FrameConverter converter(64, 48);
    QImage first = converter.convert(frame, QSize(32, 20));
    EXPECT_EQ(first.size(), QSize(32, 20));
    const uchar* firstBuffer = first.constBits();
    const QImage held = converter.convert(frame, QSize(32, 20));
    EXPECT_NE(held.constBits(), firstBuffer);
    first = QImage();
    EXPECT_EQ(converter.convert(frame, QSize(32, 20)).constBits(), firstBuffer);
    EXPECT_EQ(converter.convert(frame, QSize(100, 20)).size(), QSize(64, 20));
    EXPECT_EQ(converter.convert(frame).size(), QSize(64, 48));
    av_frame_free(&frame);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
