/*
 * Feeds a MovieRecorder hand-timed frames and sound and checks which calls reach its writer, in
 * which order, and how each recording ends. A fake writer logs its calls into a vector owned by
 * the fixture, while outcomes and diagnostic lines gather in two more. A test calls make first,
 * which starts the recorder at the fixture's clock, then feeds buffers, and moves the clock before
 * stop to choose the stop time. Nothing here waits for real time: progress comes from the next
 * buffer, a cancel or a deadline call made by hand.
 */
#include "native/vexo/camera/movie_recorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::camera {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Milliseconds as the recorder's microseconds.
std::chrono::microseconds ms(int value) {
    return std::chrono::milliseconds(value);
}

// A writer that writes nothing and logs what it was asked, in the order asked.
class FakeWriter final : public MovieWriter {
public:
    // The log is held by reference, so it has to outlive the writer and can still be read after
    // the recorder drops the writer.
    explicit FakeWriter(std::vector<QString>& log) : _log(log) {}

    bool addVideoTrack(QSize size, int rotation) override {
        _log.push_back(QStringLiteral("video track %1x%2 turned %3")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(rotation));
        return acceptsVideo;
    }
    bool addAudioTrack(int rate, int channels) override {
        // A refused track returns before logging, so the log shows only sound tracks that were
        // accepted. Video differs: its request is logged whatever the answer.
        if (!acceptsAudio) {
            return false;
        }
        _log.push_back(QStringLiteral("sound track %1/%2").arg(rate).arg(channels));
        return true;
    }
    bool startWriting() override {
        _log.push_back(QStringLiteral("start writing"));
        _status = Status::Writing;
        return true;
    }
    void startSession(std::chrono::microseconds at) override {
        // Times are logged in whole milliseconds, dividing the microsecond count by 1000: 1043000
        // becomes 1043.
        _log.push_back(QStringLiteral("session at %1").arg(at.count() / 1000));
    }
    bool appendVideo(const QImage&, std::chrono::microseconds at) override {
        _log.push_back(QStringLiteral("frame %1").arg(at.count() / 1000));
        return true;
    }
    bool appendAudio(const SoundChunk& sound) override {
        _log.push_back(QStringLiteral("sound %1-%2")
                           .arg(sound.at.count() / 1000)
                           .arg(sound.end().count() / 1000));
        return true;
    }
    void finishWriting() override {
        _log.push_back(QStringLiteral("finish"));
        _status = Status::Completed;
    }
    void cancelWriting() override {
        _log.push_back(QStringLiteral("cancel"));
        _status = Status::Cancelled;
    }
    Status status() const override { return _status; }
    std::optional<QString> error() const override { return std::nullopt; }

    bool acceptsVideo = true;
    bool acceptsAudio = true;

private:
    std::vector<QString>& _log;
    Status _status = Status::Unknown;
};

class MovieRecorderTest : public ::testing::Test {
protected:
    // The fake writer never touches the disk, so a real file is put at the path. That lets the
    // tests see whether the recorder removes it when a recording fails or is cancelled.
    void SetUp() override {
        path = QDir(folder.path()).filePath(QStringLiteral("vexo_camera_TEST.mp4"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("movie");
    }

    // Builds and starts a recorder, replacing an earlier one. The log, lines and outcomes are not
    // cleared, so a test that calls this twice must clear them or look only at the last entry.
    MovieRecorder& make(bool hasAudio, int rotation = 0) {
        auto fake = std::make_unique<FakeWriter>(log);
        // The recorder takes ownership of the fake in the next step. This plain pointer is kept to
        // change what the writer accepts, and is valid only as long as the recorder keeps its
        // writer.
        writer = fake.get();
        recorder = std::make_unique<MovieRecorder>(
            MovieRecorder::Setup{path, rotation, hasAudio}, std::move(fake), [this] { return now; },
            [this](QString line) { lines.push_back(line); });
        recorder->start();
        return *recorder;
    }

    void frame(int atMs) { recorder->appendVideo(picture, ms(atMs)); }
    // 20 ms of mono sound starting at `atMs`.
    void sound(int atMs) { recorder->appendAudio({QByteArray(960 * 2, '\0'), 48000, 1, ms(atMs)}); }
    void stop() {
        recorder->stop([this](RecordingOutcome outcome) { outcomes.push_back(outcome); });
    }

    QTemporaryDir folder;
    QString path;
    QImage picture{QSize(64, 36), QImage::Format_RGB32};
    std::chrono::microseconds now = ms(1000);
    std::vector<QString> log;
    std::vector<QString> lines;
    std::vector<RecordingOutcome> outcomes;
    FakeWriter* writer = nullptr;
    // Declared last so that it is destroyed first, while the log, lines and clock that its writer
    // and callbacks refer to still exist.
    std::unique_ptr<MovieRecorder> recorder;
};

TEST_F(MovieRecorderTest, WithoutSoundWritingStartsAtTheFirstFrameAndTheMovieAtTheNext) {
    make(false, 90);
    frame(990); // captured before the start: never written
    // Starts the writer but is not written itself; the session opens with the following frame, so
    // the movie's time begins at 1043 and not at 1010.
    frame(1010);
    frame(1043);
    frame(1076);
    EXPECT_THAT(log, ElementsAre("video track 64x36 turned 90", "start writing", "session at 1043",
                                 "frame 1043", "frame 1076"));
}

TEST_F(MovieRecorderTest, FramesUpToTheStopTimeAreKeptAndTheFirstAfterItEndsTheMovie) {
    make(false);
    frame(1010);
    frame(1043);
    // The recorder reads the clock through a callback, so it must be moved before stop is called:
    // 1100 becomes the stop time.
    now = ms(1100);
    stop();
    frame(1076);
    frame(1100);
    // The frame at 1100 falls exactly on the stop time and still belongs to the movie, so nothing
    // has ended yet. The one at 1109 is the first past it: it finishes the movie without being
    // written, and 1142 is ignored.
    EXPECT_THAT(outcomes, IsEmpty());
    frame(1109);
    frame(1142);
    EXPECT_THAT(log, ElementsAre("video track 64x36 turned 0", "start writing", "session at 1043",
                                 "frame 1043", "frame 1076", "frame 1100", "finish"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<QString>(outcomes[0]), path);
}

TEST_F(MovieRecorderTest, SoundThatRunsAheadOfTheVideoWaitsForAFrameToCatchUp) {
    make(true);
    sound(1000); // adds the sound track; before the movie began, so dropped
    frame(1010); // the sound track exists: writing starts
    frame(1043); // the movie begins
    sound(1030); // from before the movie's start: dropped
    sound(1050); // ends at 1070, after the newest frame: held back
    sound(1070);
    // The newest written frame is at 1043 and this chunk ends at 1070, so it must still be queued.
    EXPECT_EQ(std::count(log.begin(), log.end(), QStringLiteral("sound 1050-1070")), 0);
    frame(1076); // catches the first up; the second ends at 1090 and still waits
    EXPECT_THAT(log,
                ElementsAre("sound track 48000/1", "video track 64x36 turned 0", "start writing",
                            "session at 1043", "frame 1043", "frame 1076", "sound 1050-1070"));
    frame(1109);
    // The second chunk ends at 1090, which 1076 did not reach but 1109 does.
    EXPECT_EQ(log.back(), QStringLiteral("sound 1070-1090"));
}

TEST_F(MovieRecorderTest, WithSoundTheMovieEndsOnlyOnceBothTracksPassedTheStop) {
    make(true);
    sound(1000);
    frame(1010);
    frame(1043);
    // Runs from 1045 to 1065, past the newest frame at 1043, so it is queued when the stop comes.
    sound(1045);
    now = ms(1050);
    stop();
    // 1076 lies after the stop at 1050, but with sound this settles only one of the two tracks.
    // The chunk starting at 1060 is the first sound past the stop and settles the other.
    frame(1076); // the video is complete
    EXPECT_THAT(outcomes, IsEmpty());
    sound(1060); // so is the sound: the movie ends
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<QString>(outcomes[0]), path);
    EXPECT_EQ(log.back(), QStringLiteral("finish"));
}

TEST_F(MovieRecorderTest, AStopBeforeAnyFrameWasWrittenReportsThatAndLeavesNoFile) {
    struct Case {
        const char* name;
        bool fed;
    };
    for (const Case& c : {Case{"no frame at all", false}, Case{"sound never added", true}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        outcomes.clear();
        // The previous case ended with the file removed, so it is created again; otherwise the
        // check that it is gone would pass without proving anything.
        SetUp();
        make(true);
        // The refusal has to be set after make, which builds a fresh writer that accepts sound,
        // and before the first chunk, which would add the track.
        if (c.fed) {
            // Writing waits for a sound track that never comes.
            writer->acceptsAudio = false;
            sound(1000);
            frame(1010);
            frame(1043);
        }
        stop();
        // The answer comes within the stop call itself: with no frame written there is no movie to
        // complete, so no later buffer is awaited.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(std::get<CameraError>(outcomes[0]), recorderError(-11));
        EXPECT_EQ(std::get<CameraError>(outcomes[0]).description,
                  QStringLiteral("Recording stopped before any samples were written"));
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(MovieRecorderTest, CancelDuringAStopAnswersCancelledAndRemovesTheFile) {
    make(true);
    sound(1000);
    frame(1010);
    frame(1043);
    stop();
    // The stop is still waiting for a later buffer here, so the cancel answers its callback, once,
    // with the error instead of a path.
    recorder->cancel();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<CameraError>(outcomes[0]).code, -12);
    EXPECT_EQ(std::get<CameraError>(outcomes[0]).description,
              QStringLiteral("Recording cancelled"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(log.back(), QStringLiteral("cancel"));
    // Buffers after the cancel are ignored, and a later cancel changes nothing.
    frame(1200);
    recorder->cancel();
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(MovieRecorderTest, ASecondStopSharesTheFirstsOutcome) {
    make(false);
    frame(1010);
    frame(1043);
    now = ms(1100);
    stop();
    stop();
    // The first frame past the stop at 1100 ends the movie and answers both waiting callbacks.
    frame(1200);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(std::get<QString>(outcomes[0]), path);
    EXPECT_EQ(std::get<QString>(outcomes[1]), path);
    // One asked after the movie was done learns the same.
    stop();
    EXPECT_EQ(std::get<QString>(outcomes.at(2)), path);
}

TEST_F(MovieRecorderTest, AStopWithNoLaterFrameEndsAtItsDeadline) {
    make(true);
    sound(1000);
    frame(1010);
    frame(1043);
    sound(1050); // held back: it runs past the newest frame
    now = ms(1060);
    stop();
    // Called by hand in place of a timer. No frame past 1060 ever comes, and the queued sound must
    // not keep the movie from finishing.
    recorder->stopDeadlinePassed();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<QString>(outcomes[0]), path);
    EXPECT_EQ(log.back(), QStringLiteral("finish"));
}

TEST_F(MovieRecorderTest, DiagnosticLinesTellEachStep) {
    make(true);
    sound(1000);
    frame(1010);
    frame(1043);
    sound(1050);
    now = ms(1060);
    stop();
    frame(1076);
    sound(1070);
    // The counters tell received from appended. The frame at 1010 only starts the writer, so two
    // received give one appended. The sound at 1000 is dropped and the one at 1050 queued, giving
    // aRecv=2, aApp=0, aQueued=1. The frame at 1076 is past the stop at 1060 and not written, so
    // it does not release the queued chunk, which ends as aQueuedDrop=1.
    EXPECT_THAT(lines, ElementsAre("start: file=vexo_camera_TEST.mp4 hasAudio=true",
                                   "audio input added sr=48000.0 ch=1", "video input added",
                                   "startWriting", "startSession at 1.043s",
                                   "stop: vRecv=2 vApp=1 aRecv=2 aApp=0 aQueued=1",
                                   "finishWriting: vRecv=3 vApp=1 aRecv=3 aApp=0 aQueuedDrop=1"));
    // A new recorder counts from zero, while the lines of the first are still in the vector; hence
    // only the last line is compared.
    make(false);
    frame(1100);
    recorder->cancel();
    EXPECT_EQ(lines.back(), QStringLiteral("cancel: vRecv=1 aRecv=0"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::camera
