#include "native/vexo/video_player/ffmpeg_player_backend.h"
#include "tests/native/vexo/test_media.h"
#include "tests/native/vexo/video_channel_client.h"
#include "tests/support/run_task.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::waitUntil;
using vexo::Value;
using vexo::ValueMap;
using Reply = test::VideoChannelClient::Reply;
using namespace std::chrono_literals;

// Generated clips played through the plug-in on the real backend, the sound going to a recording
// output in place of a device.
class FfmpegPlayer : public ::testing::Test, public test::VideoChannelClient {
protected:
    FfmpegPlayer()
        : VideoChannelClient([this]() -> std::unique_ptr<PlayerBackend> {
            return std::make_unique<FfmpegPlayerBackend>([this] {
                auto output = std::make_unique<RecordingAudioOutput>();
                outputs.push_back(output.get());
                return output;
            });
        }) {
        listen();
        QObject::connect(registry.get(), &vexo::TextureRegistry::frameAvailable, registry.get(),
                         [this](qint64 id) {
                             const QImage frame = registry->copyFrame(id);
                             if (!frame.isNull()) {
                                 shown.push_back(frame);
                                 heardAtFrame.push_back(heardSeconds());
                             }
                         });
    }

    QString clip(const QString& name, const test::TestVideo& video) {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(test::writeTestVideo(path, video)) << name.toStdString();
        return path;
    }

    static test::TestVideo h264(QSize size = {320, 240}, int frames = 30, int toneHz = 1000) {
        test::TestVideo video;
        video.codec = test::TestVideo::Codec::H264;
        video.size = size;
        video.framesPerSecond = 30;
        video.frames = frames;
        video.keyFrameInterval = 30;
        video.toneHz = toneHz;
        return video;
    }

    // Creates and initializes a player; the initialize answer.
    std::pair<std::int64_t, Reply> open(const QString& path) {
        const auto handle = create(path);
        EXPECT_GT(handle, 0);
        auto ready = send(QStringLiteral("initialize"), withHandle(handle));
        EXPECT_TRUE(waitUntil([&] { return ready->answered; }, 5s));
        return {handle, *ready};
    }

    std::optional<int> lastFrameNumber() const {
        if (shown.empty()) {
            return std::nullopt;
        }
        const QImage& frame = shown.back();
        return test::frameNumberOf(frame.pixel(frame.width() / 3, frame.height() / 3));
    }

    double heardSeconds() const {
        return outputs.empty() ? 0.0 : double(outputs.back()->samples().size()) / 2 / 48000;
    }

    void seekAndWait(std::int64_t handle, std::int64_t ms, int expectedFrame) {
        call(QStringLiteral("seekTo"), withHandle(handle, {{QStringLiteral("positionMs"), ms}}));
        EXPECT_TRUE(waitUntil([&] { return lastFrameNumber() == expectedFrame; }, 3s))
            << "at " << ms << " ms the frame is " << lastFrameNumber().value_or(-1);
    }

    QTemporaryDir folder;
    std::vector<RecordingAudioOutput*> outputs;
    std::vector<QImage> shown;
    std::vector<double> heardAtFrame;
};

TEST_F(FfmpegPlayer, OpensAClipWithItsSizeLengthAndFirstFrame) {
    const auto [handle, ready] = open(clip(QStringLiteral("clip.mp4"), h264()));
    ASSERT_TRUE(ready.value) << (ready.error ? ready.error->message->toStdString() : "");
    const auto size = vexo::toMap(*vexo::toMap(*ready.value)->find(QStringLiteral("size")));
    EXPECT_EQ(vexo::doubleArg(*size, QStringLiteral("width")), 320.0);
    EXPECT_EQ(vexo::doubleArg(*size, QStringLiteral("height")), 240.0);
    EXPECT_NEAR(*vexo::intArg(*ready.value, QStringLiteral("durationMs")), 1000, 34);
    EXPECT_EQ(vexo::intArg(*ready.value, QStringLiteral("rotationQuarterTurns")), 0);
    // Paused at the start, the first frame is on the texture.
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, 2s));
    EXPECT_EQ(shown.front().format(), QImage::Format_RGB32);
    EXPECT_EQ(shown.front().size(), QSize(320, 240));
    EXPECT_EQ(lastFrameNumber(), 0);
}

TEST_F(FfmpegPlayer, SeeksToTheExactFrame) {
    const auto [handle, ready] = open(clip(QStringLiteral("two.mp4"), h264({160, 120}, 60)));
    ASSERT_TRUE(ready.value);
    // Key frames at 0 and 1 s: 0.5 s and 1.5 s are reached by decoding forward.
    seekAndWait(handle, 500, 15);
    seekAndWait(handle, 1500, 45);
    seekAndWait(handle, 1010, 30);
    const auto states = eventsNamed(QStringLiteral("stateChanged"));
    ASSERT_FALSE(states.empty());
}

TEST_F(FfmpegPlayer, PlaysInTimeWithItsSound) {
    const auto [handle, ready] = open(clip(QStringLiteral("sync.mp4"), h264({160, 120}, 30)));
    ASSERT_TRUE(ready.value);
    call(QStringLiteral("play"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return !eventsNamed(QStringLiteral("completed")).empty(); }, 4s));
    ASSERT_GT(shown.size(), 15U);
    // Frames follow the sound being heard: the typical gap between a frame's time and the sound
    // heard when it reached the texture is within 45 ms. (Each gap is read when the frame's
    // signal arrives, a loop turn after it was shown, so single ones run late on a busy machine.)
    std::vector<double> gaps;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto number = test::frameNumberOf(shown[i].pixel(40, 40));
        ASSERT_TRUE(number);
        if (*number > 0 && heardAtFrame[i] > 0) {
            gaps.push_back(std::abs(heardAtFrame[i] - *number / 30.0));
        }
    }
    ASSERT_GT(gaps.size(), 10U);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LE(gaps[gaps.size() / 2], 0.045);
    EXPECT_EQ(eventsNamed(QStringLiteral("completed")).size(), 1U);
}

TEST_F(FfmpegPlayer, KeepsTheTonesPitchAtOneAndAHalfTimes) {
    const auto [handle, ready] = open(clip(QStringLiteral("tone.mp4"), h264({64, 48}, 60, 1000)));
    ASSERT_TRUE(ready.value);
    call(QStringLiteral("setPlaybackSpeed"), withHandle(handle, {{QStringLiteral("rate"), 1.5}}));
    call(QStringLiteral("play"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() > 0.8; }, 4s));
    const auto& samples = outputs.back()->samples();
    // Rising zero crossings of the left channel after the first 0.1 s.
    int crossings = 0;
    const std::size_t first = 4800 * 2;
    for (std::size_t i = first + 2; i < samples.size(); i += 2) {
        crossings += samples[i - 2] < 0 && samples[i] >= 0;
    }
    const double seconds = double(samples.size() - first) / 2 / 48000;
    EXPECT_NEAR(crossings / seconds, 1000.0, 30.0);
}

TEST_F(FfmpegPlayer, MutedPlaysSilence) {
    const auto [handle, ready] = open(clip(QStringLiteral("mute.mp4"), h264({64, 48}, 30)));
    ASSERT_TRUE(ready.value);
    call(QStringLiteral("setVolume"), withHandle(handle, {{QStringLiteral("volume"), 0}}));
    call(QStringLiteral("play"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() > 0.3; }, 3s));
    for (const auto sample : outputs.back()->samples()) {
        ASSERT_EQ(sample, 0);
    }
}

TEST_F(FfmpegPlayer, LoopsWithoutCompleting) {
    const auto [handle, ready] = open(clip(QStringLiteral("loop.mp4"), h264({64, 48}, 9)));
    ASSERT_TRUE(ready.value);
    call(QStringLiteral("setLooping"), withHandle(handle, {{QStringLiteral("loop"), true}}));
    call(QStringLiteral("play"), withHandle(handle));
    // Three rounds of 0.3 s: the first frame comes back, and nothing completes.
    int restarts = 0;
    std::optional<int> previous;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto now = lastFrameNumber();
            if (now && previous && *now < *previous) {
                ++restarts;
            }
            previous = now;
            return restarts >= 2;
        },
        4s));
    EXPECT_TRUE(eventsNamed(QStringLiteral("completed")).empty());
}

TEST_F(FfmpegPlayer, ShowsOddSizesWhole) {
    const auto [handle, ready] = open(clip(QStringLiteral("odd.mp4"), h264({321, 241}, 3, 0)));
    ASSERT_TRUE(ready.value);
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, 2s));
    const QImage& frame = shown.front();
    ASSERT_EQ(frame.size(), QSize(321, 241));
    // The last column and row are the white edges; the one before is the picture.
    EXPECT_GT(qGray(frame.pixel(320, 100)), 200);
    EXPECT_GT(qGray(frame.pixel(100, 240)), 200);
    EXPECT_LT(qGray(frame.pixel(319, 100)), 100);
}

TEST_F(FfmpegPlayer, LeavesTurningToTheView) {
    test::TestVideo turned = h264({160, 120}, 3, 0);
    turned.rotationDegrees = 90;
    const auto [handle, ready] = open(clip(QStringLiteral("turned.mp4"), turned));
    ASSERT_TRUE(ready.value);
    EXPECT_EQ(vexo::intArg(*ready.value, QStringLiteral("rotationQuarterTurns")), 1);
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, 2s));
    // Frames come as stored; only the view turns them, once.
    EXPECT_EQ(shown.front().size(), QSize(160, 120));
}

TEST_F(FfmpegPlayer, PlaysSoundWithoutPictures) {
    test::TestVideo sound = h264({0, 0}, 0, 440);
    sound.withVideo = false;
    sound.soundSeconds = 0.5;
    const auto [handle, ready] = open(clip(QStringLiteral("sound.m4a"), sound));
    ASSERT_TRUE(ready.value);
    EXPECT_EQ(vexo::intArg(*ready.value, QStringLiteral("rotationQuarterTurns")), 0);
    EXPECT_NEAR(*vexo::intArg(*ready.value, QStringLiteral("durationMs")), 500, 30);
    call(QStringLiteral("play"), withHandle(handle));
    EXPECT_TRUE(waitUntil([&] { return !eventsNamed(QStringLiteral("completed")).empty(); }, 3s));
    EXPECT_GT(heardSeconds(), 0.4);
    EXPECT_TRUE(shown.empty());
}

TEST_F(FfmpegPlayer, RefusesCorruptBytesAndPlaysAwkwardNames) {
    const QString corrupt = QDir(folder.path()).filePath(QStringLiteral("corrupt.mp4"));
    QByteArray bytes = "\0\0\0\x18"
                       "ftypmp42";
    bytes += QByteArray(4000, '\x5a');
    ASSERT_TRUE(test::writeBytes(corrupt, bytes));
    const auto [bad, failed] = open(corrupt);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, QStringLiteral("decode_failed"));

    const QString awkward = clip(QStringLiteral("a #1 %20 视频.mp4"), h264({64, 48}, 3, 0));
    const auto [handle, ready] = open(awkward);
    ASSERT_TRUE(ready.value);
}

// Files from others that name something not played here fail initialize with the reason.
TEST_F(FfmpegPlayer, RefusesFilesThatAreNotPlayedHere) {
    const std::pair<const char*, const char*> refused[] = {
        {"codec_outside_list.avi", "video codec not played here (msvideo1)"},
        {"nine_streams.mkv", "more than 8 streams"},
        {"concat_list.mp4", "not a video or sound file (concat)"},
        {"playlist.mp4", "not a video or sound file (hls)"},
        {"picture_named_mp4.mp4", "not a video or sound file (png_pipe)"},
    };
    for (const auto& [name, why] : refused) {
        SCOPED_TRACE(name);
        const auto [handle, failed] =
            open(QStringLiteral(TOVIK_MEDIA_FIXTURES "/") + QString::fromUtf8(name));
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->code, QStringLiteral("decode_failed"));
        EXPECT_EQ(failed.error->message.value_or(QString()).toStdString(), why);
    }
}

// A video stored as 64 x 48 whose last frame grows to 8192 x 8320, past the pixel cap: the
// small frames play, then the player fails for that reason instead of decoding the big frame.
TEST_F(FfmpegPlayer, FailsWhenTheVideoGrowsPastTheCap) {
    const auto [handle, ready] =
        open(QStringLiteral(TOVIK_MEDIA_FIXTURES "/size_grows_past_cap.ts"));
    ASSERT_TRUE(ready.value);
    call(QStringLiteral("play"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return !eventsNamed(QStringLiteral("error")).empty(); }, 10s));
    const auto error = eventsNamed(QStringLiteral("error")).front();
    EXPECT_EQ(vexo::stringArg(error, QStringLiteral("code")), QStringLiteral("playback_failed"));
    EXPECT_EQ(vexo::stringArg(error, QStringLiteral("description")),
              QStringLiteral("video size out of range"));
    ASSERT_FALSE(shown.empty());
    for (const QImage& frame : shown) {
        EXPECT_EQ(frame.size(), QSize(64, 48));
    }
}

// Pictures that change size within the limits (a screen recording, a call) play on at their new
// size, to the end.
TEST_F(FfmpegPlayer, PlaysOnWhenThePicturesChangeSize) {
    test::TestVideo turning = h264({64, 48}, 20, 0);
    turning.laterSizeFrom = 10;
    turning.laterSize = QSize(48, 64);
    turning.container = "mpegts";
    const auto [handle, ready] = open(clip(QStringLiteral("turning.ts"), turning));
    ASSERT_TRUE(ready.value);
    call(QStringLiteral("play"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return !eventsNamed(QStringLiteral("completed")).empty(); }, 5s));
    EXPECT_TRUE(eventsNamed(QStringLiteral("error")).empty());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().size(), QSize(48, 64));
    EXPECT_EQ(lastFrameNumber(), 19);
}

// Sound whose layout changes halfway plays on; sound outside the bounds played here is left out
// and the video plays silently. Both play to the end.
TEST_F(FfmpegPlayer, PlaysOddSoundOrGoesWithoutIt) {
    struct Case {
        const char* name;
        const char* file;
        const char* container;
        test::StoredSound sound;
        bool heard;
    };
    const Case cases[] = {
        {"MP3 turning from stereo to mono", "mono.mp4", "mp4", test::mp3TurningMono(19, 20), true},
        {"PCM that says 1 Hz", "slow.mkv", "matroska", test::silentPcm(1, 2, 3, 512), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestVideo video = h264({64, 48}, 30, 0);
        video.storedSound = c.sound;
        video.container = c.container;
        const auto [handle, ready] = open(clip(QString::fromUtf8(c.file), video));
        ASSERT_TRUE(ready.value);
        call(QStringLiteral("play"), withHandle(handle));
        ASSERT_TRUE(
            waitUntil([&] { return eventsNamed(QStringLiteral("completed")).size() == 1; }, 5s));
        EXPECT_EQ(heardSeconds() > 0.5, c.heard);
        EXPECT_EQ(lastFrameNumber(), 29);
        call(QStringLiteral("dispose"), withHandle(handle));
        received.clear();
        shown.clear();
    }
}

// 70 s of tiny video packets, then the sound: while the sound starves, the read-ahead goes on
// for it, but holds no more than its cap of packets.
TEST_F(FfmpegPlayer, ReadsAheadNoFurtherThanTheQueueCap) {
    FfmpegPlayerBackend player([] { return std::make_unique<RecordingAudioOutput>(); });
    player.load(QStringLiteral(TOVIK_MEDIA_FIXTURES "/sound_after_video.mkv"), {});
    ASSERT_TRUE(
        waitUntil([&] { return player.status() == PlayerBackend::Status::ReadyToPlay; }, 5s));
    // The read-ahead stops once it reaches the cap; the file holds 4200 video packets.
    ASSERT_TRUE(waitUntil(
        [&] { return player.queuedPackets() >= FfmpegPlayerBackend::kMaxQueuedPackets; }, 5s));
    QElapsedTimer settle;
    settle.start();
    while (!settle.hasExpired(200)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(player.queuedPackets(), FfmpegPlayerBackend::kMaxQueuedPackets);
}

// Frames are made at the size the view draws them, never larger than stored. The waits are on
// the frames the texture gets; their limits only end a test that has gone wrong.
TEST_F(FfmpegPlayer, MakesFramesAtTheSizeShown) {
    // Long enough to be still playing when it is paused, however slowly this machine runs.
    const QString path = clip(QStringLiteral("shown.mp4"), h264({320, 240}, 600, 0));
    const Reply created =
        call(QStringLiteral("create"), ValueMap{{QStringLiteral("uri"), fileUri(path)}});
    ASSERT_TRUE(created.value);
    const auto handle = *vexo::intArg(*created.value, QStringLiteral("handle"));
    const auto texture = *vexo::intArg(*created.value, QStringLiteral("textureId"));
    registry->setShownSize(texture, QSize(160, 90));
    auto ready = send(QStringLiteral("initialize"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return ready->answered; }, 30s));
    ASSERT_TRUE(ready->value);
    call(QStringLiteral("play"), withHandle(handle));
    ASSERT_TRUE(
        waitUntil([&] { return !shown.empty() && shown.back().size() == QSize(160, 90); }, 30s));
    // Paused, the pump is idle; the frame on hand is made again for a larger view all the same,
    // and a view larger than the video gets the stored size.
    call(QStringLiteral("pause"), withHandle(handle));
    registry->setShownSize(texture, QSize(1000, 200));
    EXPECT_TRUE(waitUntil([&] { return shown.back().size() == QSize(320, 200); }, 30s));
    EXPECT_TRUE(eventsNamed(QStringLiteral("completed")).empty());
}

// The desktop's own sound device, where one exists.
TEST_F(FfmpegPlayer, PlaysOnTheSoundDevice) {
    if (QMediaDevices::audioOutputs().isEmpty()) {
        GTEST_SKIP() << "no sound output on this machine";
    }
    VideoChannelClient device(
        []() -> std::unique_ptr<PlayerBackend> { return std::make_unique<FfmpegPlayerBackend>(); });
    const QString path = clip(QStringLiteral("device.mp4"), h264({64, 48}, 6));
    const auto handle = device.create(path);
    auto ready = device.send(QStringLiteral("initialize"), withHandle(handle));
    ASSERT_TRUE(waitUntil([&] { return ready->answered; }, 5s));
    ASSERT_TRUE(ready->value);
    device.listen();
    device.call(QStringLiteral("play"), withHandle(handle));
    EXPECT_TRUE(
        waitUntil([&] { return !device.eventsNamed(QStringLiteral("completed")).empty(); }, 3s));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
