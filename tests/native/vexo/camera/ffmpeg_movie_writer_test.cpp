/*
 * Records two seconds of drawn frames and a computed tone into an MP4 file, then opens the file
 * with FFmpeg to check codecs, sizes and length. Time is a plain variable that the test moves
 * forward itself, so the result does not depend on how fast the machine is.
 */
#include "native/vexo/camera/movie_recorder.h"
#include "native/vexo/camera/synthetic_camera.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane::camera {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

struct Probe {
    AVCodecID video = AV_CODEC_ID_NONE;
    AVCodecID audio = AV_CODEC_ID_NONE;
    double videoSeconds = 0;
    int width = 0;
    int sampleRate = 0;
};

// A file that does not open leaves the defaults in place, so the codec checks fail; FFmpeg has
// then already freed the context.
Probe probe(const QString& path) {
    Probe found;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return found;
    }
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            found.video = stream->codecpar->codec_id;
            found.width = stream->codecpar->width;
            // The duration counts units of the stream's time base: 180000 units of 1/90000 s are 2
            // s.
            found.videoSeconds = double(stream->duration) * av_q2d(stream->time_base);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            found.audio = stream->codecpar->codec_id;
            found.sampleRate = stream->codecpar->sample_rate;
        }
    }
    avformat_close_input(&format);
    return found;
}

// 20 ms of the 1 kHz tone, the `index`-th stretch since the start.
QByteArray tone(int index) {
    // 48000 samples a second for 0.02 s make 960, each of two bytes.
    constexpr int kFrames = 960;
    QByteArray samples(kFrames * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(samples.data());
    for (int i = 0; i < kFrames; ++i) {
        // Time runs on from the start of the recording, so the wave continues from one stretch to
        // the next.
        const double t = double(index * kFrames + i) / 48000;
        out[i] = qint16(std::lround(9000 * std::sin(2 * std::numbers::pi * 1000 * t)));
    }
    return samples;
}

TEST(FfmpegMovieWriter, TwoSecondsOfTheTestCardAndToneBecomeH264AndAac) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("movie.mp4"));
    QString why;
    auto writer = openFfmpegMovieWriter(path, &why);
    ASSERT_TRUE(writer) << why.toStdString();
    std::chrono::microseconds now = 1s;
    std::vector<RecordingOutcome> outcomes;
    // The clock reads `now` by reference, so it has to be set before each append.
    MovieRecorder recorder({path, 90, true}, std::move(writer), [&] { return now; }, {});
    recorder.start();

    // Frames every 1/30 s and sound every 20 ms, in capture order, from 1 s on; the movie
    // begins at the second frame, and the stop falls 1.99 s after it.
    const auto frameAt = [](int i) { return 1s + std::chrono::microseconds(i * 1000000 / 30); };
    const auto soundAt = [](int i) { return 1s + std::chrono::microseconds(i * 20000); };
    const auto movieStart = frameAt(1);
    int frame = 0;
    int sound = 0;
    bool stopped = false;
    // The limit of 200 frames ends the loop if no outcome ever comes.
    while (outcomes.empty() && frame < 200) {
        // On a tie, as at 1 s, the frame goes first.
        if (soundAt(sound) < frameAt(frame)) {
            now = soundAt(sound);
            recorder.appendAudio({tone(sound), 48000, 1, soundAt(sound)});
            ++sound;
        } else {
            now = frameAt(frame);
            recorder.appendVideo(SyntheticCameraBackend::drawFrame(frame), frameAt(frame));
            ++frame;
        }
        // First true at frame 61, at 3.033333 s; the sound at 3.02 s is still short of 3.023333 s.
        // Feeding goes on until the outcome arrives.
        if (!stopped && now >= movieStart + 1990ms) {
            stopped = true;
            recorder.stop([&](RecordingOutcome outcome) { outcomes.push_back(outcome); });
        }
    }
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<QString>(outcomes[0]))
        << std::get<CameraError>(outcomes[0]).description.toStdString();
    const Probe movie = probe(path);
    EXPECT_EQ(movie.video, AV_CODEC_ID_H264);
    EXPECT_EQ(movie.audio, AV_CODEC_ID_AAC);
    EXPECT_EQ(movie.width, 1280);
    EXPECT_EQ(movie.sampleRate, 48000);
    // Allows one frame either way, plus a millisecond for rounding.
    EXPECT_NEAR(movie.videoSeconds, 2.0, 1.0 / 30 + 1e-3);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::camera
