/*
 * Checks trimming, muting and looping of a video in the composer, from the pure trim rules up to
 * the scrubber that applies them. A drag in pixels becomes a fraction of the track, then a time in
 * the edit values, and the video turns those values into seek, volume, play and pause calls on a
 * recorded player. The player never reports by itself, so tests set its position by hand. Tests
 * that compare the log clear it first, because starting a video makes calls of its own.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/media/compose/compose_video.h"
#include "vexo/src/media/compose/trim_scrubber_model.h"
#include "vexo/src/media/compose/video_stills.h"
#include "vexo/src/media/compose/video_trim_rules.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::runTask;

// A host player that answers at once and keeps what it was asked.
class RecordingVideoBackend final : public XVideoPlayerBackend {
public:
    explicit RecordingVideoBackend(Millis duration) : _duration(duration) {}

    // Calls finish without waiting for anything. Only play, pause, seek and volume are logged, so
    // looping is checked on the controller's value instead.
    QCoro::Task<XVideoPlayerCreated> create(QString) override { co_return {1, 1}; }
    QCoro::Task<XVideoPlayerMetadata> initialize(std::int64_t) override {
        co_return XVideoPlayerMetadata{QSizeF(1920, 1080), _duration, 0};
    }
    QCoro::Task<void> play(std::int64_t) override {
        calls.push_back(QStringLiteral("play"));
        co_return;
    }
    QCoro::Task<void> pause(std::int64_t) override {
        calls.push_back(QStringLiteral("pause"));
        co_return;
    }
    QCoro::Task<void> disposeInstance(std::int64_t) override { co_return; }
    QCoro::Task<void> seekTo(std::int64_t, Millis position) override {
        calls.push_back(QStringLiteral("seek %1").arg(position.count()));
        co_return;
    }
    QCoro::Task<void> setVolume(std::int64_t, double volume) override {
        calls.push_back(QStringLiteral("volume %1").arg(volume));
        co_return;
    }
    QCoro::Task<void> setLooping(std::int64_t, bool) override { co_return; }
    QCoro::Task<void> setPlaybackSpeed(std::int64_t, double) override { co_return; }
    // The subscription is empty and the handlers are dropped, so a position changes only through
    // the controller itself or through playerAt.
    EventSubscription events(std::int64_t, EventHandler, FailureHandler) override { return {}; }

    std::vector<QString> calls;

private:
    Millis _duration;
};

class FakeStills final : public VideoStills {
public:
    QCoro::Task<std::optional<QByteArray>> poster(QString, std::int64_t) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<std::optional<QByteArray>>>
    filmstrip(QString, std::vector<std::int64_t> stamps) override {
        asked.push_back(stamps);
        std::vector<std::optional<QByteArray>> frames(stamps.size(), QByteArray("png"));
        // One frame is missing, as when a host cannot decode it. The index needs at least two
        // stamps.
        frames[1].reset();
        co_return frames;
    }
    std::vector<std::vector<std::int64_t>> asked;
};

// A compose video on a host player that answers at once.
class ComposeVideoTest : public ::testing::Test {
protected:
    // `backend` is declared before `video`, so it is built first and destroyed last; the
    // controller made by the factory keeps working with its address.
    explicit ComposeVideoTest(Millis duration = 10s)
        : backend(duration), video(QStringLiteral("/clips/v.mp4"), [this](const QString& path) {
            return XVideoPlayerController::file(path, &backend);
        }) {}

    // The edit is set before the player is initialized because its mute flag decides whether
    // playback begins at once. The log is cleared last, so a test sees only what it causes itself.
    void start(bool muted = false) {
        VideoEditValues values;
        values.muted = muted;
        video.setVideoEdit(values);
        runTask(video.ensureInitialized());
        backend.calls.clear();
    }

    // The player says it is at `position`, as its events would.
    void playerAt(Millis position) {
        XVideoPlayerValue value = video.player()->value();
        value.position = position;
        video.player()->setValue(value);
    }

    static VideoEditValues trimmed(Millis start, Millis end) {
        VideoEditValues values;
        values.trimStart = start;
        values.trimEnd = end;
        return values;
    }

    RecordingVideoBackend backend;
    ComposeVideo video;
};

TEST(VideoEditValues, CopyWithClearsWhateverValueIsAlsoGiven) {
    VideoEditValues values;
    values.trimStart = 2s;
    values.crop = VideoCropGeometry{{0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}, 960, 540};
    VideoEditValues::Changes changes;
    changes.trimStart = 3s;
    // Both a new start and its clearing are given; the clearing wins, so the copy has no start
    // rather than 3 s.
    changes.clearTrimStart = true;
    changes.trimEnd = 5s;
    changes.muted = true;
    const VideoEditValues copy = values.copyWith(changes);
    EXPECT_FALSE(copy.trimStart);
    EXPECT_EQ(copy.trimEnd, Millis(5s));
    EXPECT_TRUE(copy.muted);
    EXPECT_EQ(copy.crop, values.crop);
    EXPECT_TRUE(VideoEditValues().isEmpty());
    EXPECT_FALSE(copy.isEmpty());
    // The 3 by 3 matrix of the plane is widened with a third axis that passes through unchanged,
    // which puts a 1 at index 10 and another at index 15.
    EXPECT_EQ(values.crop->transformColumnMajor4x4(),
              (std::array<double, 16>{0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(TrimRules, TheFilmstripTakesTheMiddlesOfTenParts) {
    // Ten parts of 1000 ms have their middles at 500, 1500 and so on. For 15 ms a part is 1.5 ms
    // and the first middle 0.75 ms, which becomes 1. An empty duration gives no stamps at all.
    EXPECT_EQ(
        trim_rules::filmstripTimestamps(10s),
        (std::vector<std::int64_t>{500, 1500, 2500, 3500, 4500, 5500, 6500, 7500, 8500, 9500}));
    EXPECT_EQ(trim_rules::filmstripTimestamps(15ms).front(), 1); // 0.75 rounds up
    EXPECT_TRUE(trim_rules::filmstripTimestamps(0ms).empty());
}

TEST(TrimRules, ATouchTakesTheStartHandleThenTheEndHandleThenThePlayhead) {
    // 300 px of frames over 10 s, kept from 2 s (60 px) to 8 s (240 px).
    const TrimFractions now = trim_rules::fractions(
        VideoEditValues{2000ms, 8000ms, false, std::nullopt, std::nullopt}, 10s, 4s);
    struct Case {
        const char* name;
        double x;
        double trackWidth;
        TrimFractions fractions;
        std::optional<TrimDragTarget> target;
    };
    // An end at 0.3 lies at 90 px, so a touch at 75 is 15 px from either handle. The start handle
    // is preferred there.
    TrimFractions close = now;
    close.end = 0.3; // both handles within reach of 80 px
    const Case cases[] = {
        {"20 px right of the start", 80, 300, now, TrimDragTarget::startHandle},
        {"22 px left of the start", 38, 300, now, TrimDragTarget::startHandle},
        {"23 px right of the start, inside", 83, 300, now, TrimDragTarget::playhead},
        {"left of the start's reach", 37, 300, now, std::nullopt},
        {"at the end", 240, 300, now, TrimDragTarget::endHandle},
        {"right of the end's reach", 263, 300, now, std::nullopt},
        {"both in reach", 75, 300, close, TrimDragTarget::startHandle},
    };
    // The reach is 22 px to both sides: the start at 60 px takes 38 to 82. At 83 the touch is past
    // the handle but inside the kept range, so it moves the playhead; at 37 it is outside both and
    // takes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_rules::targetAt(c.x, c.trackWidth, c.fractions), c.target);
    }
}

TEST(TrimRules, HandlesStayASecondApartAndAShortVideoKeepsThemAtItsEnds) {
    struct Case {
        const char* name;
        Millis duration;
        TrimDragTarget target;
        double x;
        double fraction;
    };
    // A second of a 10 s video is 0.1 of the track, so the start stops at 0.9 and the end at 0.1.
    // In 0.8 s a second does not fit, so neither handle can leave its end.
    const Case cases[] = {
        {"start pushed into the end", 10s, TrimDragTarget::startHandle, 300, 0.9},
        {"end pushed into the start", 10s, TrimDragTarget::endHandle, 0, 0.1},
        {"start past the left", 10s, TrimDragTarget::startHandle, -50, 0.0},
        {"0.8 s: the start stays", 800ms, TrimDragTarget::startHandle, 150, 0.0},
        {"0.8 s: the end stays", 800ms, TrimDragTarget::endHandle, 150, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrimFractions now = trim_rules::fractions(VideoEditValues(), c.duration, 0ms);
        EXPECT_DOUBLE_EQ(trim_rules::draggedFraction(c.target, c.x, 300, now), c.fraction);
    }
}

TEST(TrimRules, TheFullRangeIsNoTrim) {
    VideoEditValues muted;
    muted.muted = true;
    // Fractions 0 and 1 remove both trim times instead of storing 0 s and 10 s, so the result
    // equals values that were never trimmed. The mute flag is kept.
    const VideoEditValues full = trim_rules::withTrim(
        VideoEditValues{1s, 2s, true, std::nullopt, std::nullopt}, 0.0, 1.0, 10s);
    EXPECT_EQ(full, muted);
    // 0.2 and 0.5 of 10 s are 2000 and 5000 ms.
    const VideoEditValues cut = trim_rules::withTrim(VideoEditValues(), 0.2, 0.5, 10s);
    EXPECT_EQ(cut.trimStart, Millis(2000));
    EXPECT_EQ(cut.trimEnd, Millis(5000));
}

TEST_F(ComposeVideoTest, AMutedVideoPlaysAtOnceAndOneWithSoundWaits) {
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "with sound");
        // A player and an item of its own for each round, since the mute flag has to be known
        // before the item is initialized.
        RecordingVideoBackend player(10s);
        ComposeVideo item(QStringLiteral("/v.mp4"), [&](const QString& path) {
            return XVideoPlayerController::file(path, &player);
        });
        VideoEditValues values;
        values.muted = muted;
        item.setVideoEdit(values);
        runTask(item.ensureInitialized());
        ASSERT_TRUE(item.isInitialized());
        EXPECT_EQ(item.isPlaying(), muted);
        EXPECT_EQ(item.player()->value().volume, muted ? 0.0 : 1.0);
        EXPECT_TRUE(item.player()->value().isLooping);
    }
}

TEST_F(ComposeVideoTest, PlaybackLoopsInsideTheKeptRange) {
    start();
    // The position is 0, which lies before the new range, so the video seeks to 2 s. The volume is
    // sent again with the edit although it did not change.
    video.setVideoEdit(trimmed(2s, 5s));
    EXPECT_EQ(backend.calls,
              std::vector<QString>({QStringLiteral("volume 1"), QStringLiteral("seek 2000")}));
    backend.calls.clear();
    playerAt(4s);
    EXPECT_TRUE(backend.calls.empty());
    // The end counts as outside the range: exactly 5 s is enough to go back to 2 s.
    playerAt(5s); // the end of the range loops back
    EXPECT_EQ(backend.calls, std::vector<QString>({QStringLiteral("seek 2000")}));

    // A new range while the player is beyond it moves it to the range's start.
    video.setVideoEdit(trimmed(1s, 3s));
    playerAt(6s);
    // The recorded player sent no event after the seek, so the new position is already known on
    // this side.
    EXPECT_EQ(video.position(), Millis(1s));
}

TEST_F(ComposeVideoTest, DraggingAHandleTrimsPausesShowsTheFrameAndPlaysOn) {
    start(true); // playing
    FakeStills stillsSource;
    // The deleter does nothing because the stills live on the stack; they are declared before the
    // scrubber and so outlive it.
    auto stills = std::shared_ptr<VideoStills>(&stillsSource, [](VideoStills*) {});
    TrimScrubberModel scrubber(video, 10s, stills);

    scrubber.dragStart(20, 300); // 20 px right of the start handle
    EXPECT_EQ(scrubber.target(), TrimDragTarget::startHandle);
    // The argument is a place on the track and not a distance: 60 of 300 px is 0.2, which is 2000
    // ms of 10 s.
    scrubber.dragUpdate(60);
    EXPECT_EQ(video.videoEdit().trimStart, Millis(2000));
    // The end handle was not moved, so the range stays open at the end instead of getting 10 s
    // written into it.
    EXPECT_FALSE(video.videoEdit().trimEnd);
    scrubber.dragEnd();
    // The drag pauses first and plays last because the video was playing when it began; the seek
    // in between shows the frame at the handle.
    EXPECT_EQ(backend.calls.front(), QStringLiteral("pause"));
    EXPECT_EQ(backend.calls.back(), QStringLiteral("play"));
    EXPECT_TRUE(std::find(backend.calls.begin(), backend.calls.end(),
                          QStringLiteral("seek 2000")) != backend.calls.end());

    // The playhead seeks inside the range and leaves a paused video paused.
    runTask(video.player()->pause());
    backend.calls.clear();
    // 150 px is 5 s, inside the range from 2 s and far from both handles.
    scrubber.dragStart(150, 300);
    EXPECT_EQ(scrubber.target(), TrimDragTarget::playhead);
    scrubber.dragUpdate(30); // left of the kept range: held at its start
    scrubber.dragEnd();
    EXPECT_EQ(backend.calls.back(), QStringLiteral("seek 2000"));
    EXPECT_FALSE(video.isPlaying());

    // A touch out of reach does nothing.
    backend.calls.clear();
    // The start handle is now at 60 px and reaches down to 38, so 10 px grabs nothing and the
    // update and end that follow have no target.
    scrubber.dragStart(10, 300);
    scrubber.dragUpdate(100);
    scrubber.dragEnd();
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(video.videoEdit().trimStart, Millis(2000));
}

TEST_F(ComposeVideoTest, TheMuteButtonTurnsTheSoundOffAndOnAgain) {
    start();
    FakeStills stillsSource;
    TrimScrubberModel scrubber(video, 10s,
                               std::shared_ptr<VideoStills>(&stillsSource, [](VideoStills*) {}));
    scrubber.toggleMute();
    EXPECT_TRUE(video.videoEdit().muted);
    EXPECT_EQ(video.player()->value().volume, 0.0);
    scrubber.toggleMute();
    // Muting and unmuting leaves values equal to untouched ones, so the video does not count as
    // edited afterwards.
    EXPECT_EQ(video.videoEdit(), VideoEditValues());
}

TEST_F(ComposeVideoTest, TheFilmstripAsksTheHostOnceForTenFrames96Wide) {
    MessengerPair messengers;
    std::vector<MethodCall> calls;
    // The channel object is a temporary; the handler stays registered with the messenger after it
    // is gone.
    MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
        .setMethodCallHandler([&calls](const MethodCall& call, MethodResult result) {
            calls.push_back(call);
            ValueList frames;
            for (int i = 0; i < 10; ++i) {
                // A null entry stands for a frame the host could not give. It must stay in the
                // list, or the later frames would move to the wrong times.
                frames.push_back(i == 3 ? Value()
                                        : Value(ValueMap{{"png", QByteArray("png")},
                                                         {"width", 96},
                                                         {"height", 54}}));
            }
            result.success(Value(std::move(frames)));
        });
    // The video is not started here: the path comes from the item and the duration from the
    // scrubber's own argument.
    TrimScrubberModel scrubber(video, 10s, VideoStills::overChannel(&messengers.app()));
    runTask(scrubber.loadFrames());

    // All ten stamps travel in one call, and the reply keeps their order, so entry 3 of the reply
    // is the empty frame below.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, QStringLiteral("videoThumbnails"));
    EXPECT_EQ(calls[0].arguments,
              Value(ValueMap{{"path", "/clips/v.mp4"},
                             {"timestampsMs",
                              ValueList{500, 1500, 2500, 3500, 4500, 5500, 6500, 7500, 8500, 9500}},
                             {"maxWidth", 96}}));
    ASSERT_EQ(scrubber.frames().size(), 10U);
    EXPECT_FALSE(scrubber.frames()[3]);
    ASSERT_TRUE(scrubber.frames()[0]);
    EXPECT_EQ(*scrubber.frames()[0], QByteArray("png"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
