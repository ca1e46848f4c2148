#include "native/vexo/media_toolkit/frame_converter.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/media_toolkit/sound_converter.h"
#include "native/vexo/video_frame_source.h"
#include "tests/native/vexo/allocation_meter.h"
#include "tests/native/vexo/test_media.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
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
// Afterwards the process's own bound holds again.
class SmallAllocationsOnly {
public:
    SmallAllocationsOnly() { av_max_alloc(std::size_t{4} << 20); }
    ~SmallAllocationsOnly() { av_max_alloc(SafeDemuxer::kMaxAllocation); }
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

// A grey frame of `size` in 4:2:0.
AVFrame* greyFrame(QSize size) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? size.height() : (size.height() + 1) / 2;
        std::fill_n(frame->data[plane], frame->linesize[plane] * rows, 128);
    }
    return frame;
}

// Frames come at the size shown, never enlarged, written into the buffers of earlier frames once
// nobody holds those any more.
TEST(MediaLimits, ConvertsAtTheSizeShownIntoReusedBuffers) {
    AVFrame* frame = greyFrame(QSize(64, 48));
    ASSERT_NE(frame, nullptr);
    FrameConverter converter;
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

// A stream's frames may change size: each converts at its own, within the size limits only.
TEST(MediaLimits, ConvertsFramesWhoseSizeChangesWithinTheLimits) {
    const std::pair<QSize, QSize> frames[] = {
        {QSize(64, 48), QSize(64, 48)}, {QSize(48, 64), QSize(48, 64)},
        {QSize(17, 9), QSize(17, 9)},   {QSize(SafeDemuxer::kMaxSide + 1, 2), QSize()},
        {QSize(64, 48), QSize(64, 48)},
    };
    FrameConverter converter;
    for (const auto& [size, converted] : frames) {
        SCOPED_TRACE(testing::PrintToString(std::pair{size.width(), size.height()}));
        AVFrame* frame = greyFrame(size);
        ASSERT_NE(frame, nullptr);
        const QImage image = converter.convert(frame);
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), converted);
        av_frame_free(&frame);
    }
}

// Clips written for the case, in a folder of its own.
class MediaLimitsClips : public ::testing::Test {
protected:
    QString clip(const QString& name, const test::TestVideo& video) {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(test::writeTestVideo(path, video)) << name.toStdString();
        return path;
    }

    // A second of 64 x 48 MPEG-4 video with `sound` beside it, in `container`.
    QString withSound(const QString& name, test::StoredSound sound,
                      const char* container = "matroska") {
        test::TestVideo video;
        video.frames = 10;
        video.storedSound = std::move(sound);
        video.container = container;
        return clip(name, video);
    }

    // Three copies of the 8192 x 8320 picture (past the pixel cap) of size_grows_past_cap.ts in
    // a container whose streams appear only once it is read.
    QString pictureFarPastTheCap(const char* container) {
        const QString path =
            QDir(folder.path()).filePath(QStringLiteral("big.") + QString::fromUtf8(container));
        EXPECT_TRUE(test::rewrapLastKeyPicture(fixture("size_grows_past_cap.ts"), path, container,
                                               3, QSize(64, 48)));
        return path;
    }

    QTemporaryDir folder;
};

// A sound track is played only between 8 and 384 kHz with one to eight channels: one outside
// that is dropped and the video plays without it; sound alone outside it is refused.
TEST_F(MediaLimitsClips, SoundOutsideItsBoundsIsDroppedAndTheVideoKept) {
    struct Case {
        const char* name;
        test::StoredSound sound;
        bool kept;
    };
    const Case cases[] = {
        {"1 Hz", test::silentPcm(1, 2, 3, 512), false},
        {"7999 Hz", test::silentPcm(7999, 2, 3, 800), false},
        {"384001 Hz", test::silentPcm(384001, 2, 3, 4096), false},
        {"nine channels", test::silentPcm(48000, 9, 3, 1024), false},
        {"8 kHz mono", test::silentPcm(8000, 1, 3, 800), true},
        {"384 kHz, eight channels", test::silentPcm(384000, 8, 2, 4096), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto demuxer =
            SafeDemuxer::open(withSound(QStringLiteral("sound.mkv"), c.sound), &why);
        ASSERT_NE(demuxer, nullptr) << why.toStdString();
        EXPECT_GE(demuxer->videoStream(), 0);
        EXPECT_EQ(demuxer->audioStream() >= 0, c.kept);
    }
    test::TestVideo soundAlone;
    soundAlone.withVideo = false;
    soundAlone.storedSound = test::silentPcm(1, 2, 3, 512);
    soundAlone.container = "matroska";
    QString why;
    EXPECT_EQ(SafeDemuxer::open(clip(QStringLiteral("alone.mkv"), soundAlone), &why), nullptr);
    EXPECT_EQ(why.toStdString(), "sound out of range (1 Hz, 2 channels)");
}

// FLV and MPEG-PS files add their streams only while they are read, and FFmpeg opens the decoders
// of such streams without the limits given to it: the size of their first picture is judged by
// a decoder that keeps them, before any picture past the pixel cap is allocated.
TEST_F(MediaLimitsClips, AHeaderlessFileIsRefusedBeforeAPicturePastTheCapIsAllocated) {
    if (!test::AllocationMeter::available()) {
        GTEST_SKIP() << "allocations are measured in sanitizer builds";
    }
    // One plane of the refused picture.
    constexpr std::size_t kPlane = std::size_t{8192} * 8320;
    for (const char* container : {"flv", "mpeg"}) {
        SCOPED_TRACE(container);
        const QString path = pictureFarPastTheCap(container);
        for (const bool frames : {false, true}) {
            SCOPED_TRACE(frames ? "frame reader" : "demuxer");
            QString why;
            const test::AllocationMeter meter;
            const bool opened = frames ? openFfmpegFrameSource(path, &why) != nullptr
                                       : SafeDemuxer::open(path, &why) != nullptr;
            EXPECT_FALSE(opened);
            EXPECT_EQ(why.toStdString(), "video size out of range");
            EXPECT_LT(meter.largest(), kPlane);
            EXPECT_LT(meter.highestGrowth(), std::int64_t{kPlane});
        }
    }
}

// Header-less files within the limits open at the size of their first picture and read from
// their first packet.
TEST_F(MediaLimitsClips, AHeaderlessFileOpensAtItsFirstPicturesSize) {
    for (const char* container : {"flv", "mpegts"}) {
        SCOPED_TRACE(container);
        test::TestVideo video;
        video.codec = test::TestVideo::Codec::H264;
        video.size = QSize(64, 48);
        video.container = container;
        const QString path = clip(QStringLiteral("small.") + QString::fromUtf8(container), video);
        QString why;
        const auto demuxer = SafeDemuxer::open(path, &why);
        ASSERT_NE(demuxer, nullptr) << why.toStdString();
        EXPECT_EQ(demuxer->storedSize(), QSize(64, 48));
        const auto frames = openFfmpegFrameSource(path, &why);
        ASSERT_NE(frames, nullptr) << why.toStdString();
        const QImage first = frames->frameAt(0);
        ASSERT_EQ(first.size(), QSize(64, 48));
        EXPECT_EQ(test::frameNumberOf(first.pixel(20, 16)), 0);
    }
}

// A decoded frame of sound converts to stereo at 48 kHz, whatever its format, rate or layout
// and however these change from one frame to the next, but only within the bounds of sound
// played here and to no more than a second of output.
TEST(MediaLimits, SoundConvertsWithinItsBoundsAndToAtMostASecond) {
    struct Frame {
        AVSampleFormat format;
        int rate;
        int channels;
        int samples;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        bool converted;
    };
    const Case cases[] = {
        {"changes of layout, format and rate",
         {{AV_SAMPLE_FMT_FLTP, 44100, 2, 1152},
          {AV_SAMPLE_FMT_FLTP, 44100, 1, 1152},
          {AV_SAMPLE_FMT_S16, 22050, 2, 1024},
          {AV_SAMPLE_FMT_S32P, 96000, 6, 2048}},
         true},
        {"8 kHz mono", {{AV_SAMPLE_FMT_S16, 8000, 1, 160}}, true},
        {"384 kHz, eight channels", {{AV_SAMPLE_FMT_FLT, 384000, 8, 4096}}, true},
        {"a second exactly", {{AV_SAMPLE_FMT_S16, 48000, 2, 48000}}, true},
        {"1 Hz", {{AV_SAMPLE_FMT_S16, 1, 2, 64}}, false},
        {"7999 Hz", {{AV_SAMPLE_FMT_S16, 7999, 2, 64}}, false},
        {"384001 Hz", {{AV_SAMPLE_FMT_S16, 384001, 2, 64}}, false},
        {"nine channels", {{AV_SAMPLE_FMT_S16, 48000, 9, 64}}, false},
        {"more than a second", {{AV_SAMPLE_FMT_S16, 8000, 1, 8001}}, false},
    };
    AVFrame* frame = av_frame_alloc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundConverter converter;
        for (const Frame& given : c.frames) {
            av_frame_unref(frame);
            frame->format = given.format;
            frame->sample_rate = given.rate;
            frame->nb_samples = given.samples;
            av_channel_layout_default(&frame->ch_layout, given.channels);
            ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
            for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane) {
                std::fill_n(frame->buf[plane]->data, frame->buf[plane]->size, 0);
            }
            std::vector<std::int16_t> out;
            EXPECT_EQ(converter.convert(frame, out), c.converted);
            EXPECT_LE(out.size(),
                      std::size_t{SoundConverter::kSampleRate * SoundConverter::kChannels});
        }
    }
    av_frame_free(&frame);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
