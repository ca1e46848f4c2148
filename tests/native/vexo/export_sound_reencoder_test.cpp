// The export's sound path fed float sound that a file may carry but no microphone makes.

#include "native/vexo/media_toolkit/av_holders.h"
#include "native/vexo/video_export/export_muxer.h"
#include "native/vexo/video_export/export_sound_reencoder.h"

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace orvane {
namespace {

constexpr int kRate = 44100;
constexpr int kFrameSamples = 1024;

// Writes `seconds` of planar float stereo whose samples cycle through `values` into an MP4's
// AAC track at `path`, as an export re-encodes a file's sound.
bool exportSound(const QString& path, const std::vector<float>& values, int frames) {
    AVFormatContext* source = avformat_alloc_context();
    AVStream* in = avformat_new_stream(source, nullptr);
    in->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    in->codecpar->codec_id = AV_CODEC_ID_PCM_F32LE;
    in->codecpar->sample_rate = kRate;
    av_channel_layout_default(&in->codecpar->ch_layout, 2);
    in->time_base = AVRational{1, kRate};
    in->start_time = 0;
    ExportMuxer muxer;
    SoundReencoder sound;
    bool written =
        muxer.open(path, "mp4") && !sound.open(muxer, in, KeptRange{0, 1000}) && muxer.start() >= 0;
    const FrameHolder frame;
    for (int index = 0; written && index < frames; ++index) {
        av_frame_unref(frame.frame);
        frame.frame->format = AV_SAMPLE_FMT_FLTP;
        frame.frame->sample_rate = kRate;
        av_channel_layout_default(&frame.frame->ch_layout, 2);
        frame.frame->nb_samples = kFrameSamples;
        frame.frame->pts = std::int64_t(index) * kFrameSamples;
        written = av_frame_get_buffer(frame.frame, 0) >= 0;
        for (int plane = 0; written && plane < 2; ++plane) {
            auto* samples = reinterpret_cast<float*>(frame.frame->data[plane]);
            for (int i = 0; i < kFrameSamples; ++i) {
                samples[i] = values[std::size_t(i) % values.size()];
            }
        }
        written = written && sound.takeFrame(muxer, frame.frame) >= 0;
    }
    written = written && sound.finish(muxer) >= 0 && muxer.finish() >= 0;
    avformat_free_context(source);
    return written;
}

// The samples of the file's sound track, decoded; none when it cannot be read.
std::vector<float> decodedSound(const QString& path) {
    std::vector<float> samples;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) {
        return samples;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(file, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, file->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        const FrameHolder frame;
        AVPacket* packet = av_packet_alloc();
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame.frame) >= 0) {
                for (int plane = 0; plane < frame.frame->ch_layout.nb_channels; ++plane) {
                    const auto* values = reinterpret_cast<const float*>(frame.frame->data[plane]);
                    samples.insert(samples.end(), values, values + frame.frame->nb_samples);
                }
            }
        };
        while (av_read_frame(file, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                drain();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&file);
    return samples;
}

// Samples far past full scale, or not numbers at all, are held to full scale before the AAC
// coder sees them (it searched for minutes over one such frame): the track is written and
// decodes to sound within full scale, the ordinary samples among them kept.
TEST(ExportSoundReencoder, SamplesPastFullScaleOrNotNumbersAreHeldToIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sound.mp4"));
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {1e34f,   -2.15e9f, std::nanf(""), infinity, -infinity,
                                       1.38e3f, 0.5f,     -0.5f,         9.47e-41f};
    ASSERT_TRUE(exportSound(path, values, 44));

    const std::vector<float> decoded = decodedSound(path);
    ASSERT_GE(decoded.size(), std::size_t{kRate}) << "a second of stereo sound";
    float loudest = 0;
    for (float sample : decoded) {
        ASSERT_TRUE(std::isfinite(sample));
        loudest = std::max(loudest, std::abs(sample));
    }
    EXPECT_LE(loudest, 2.0f) << "within full scale, give or take the coder's ringing";
    EXPECT_GT(loudest, 0.25f) << "not silenced";
}

} // namespace
} // namespace orvane
