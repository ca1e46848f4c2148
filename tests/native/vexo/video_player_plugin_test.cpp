/*
 * Drives the video player plug-in through its message channel while a fake player stands in for
 * the platform's. A create call runs the fixture's factory, which keeps a raw pointer to the new
 * fake and a shared record of what is done to it. A test then sets the fake's state, fires the
 * observer callbacks the plug-in handed over in load, and moves a fake clock by hand. Replies,
 * events, logged calls and texture frames are checked after settle() has let pending work run. The
 * fake does not report its own changes, so a test must set the state first and call the observer
 * second.
 */
#include "native/vexo/video_player/video_player_plugin.h"
#include "tests/native/vexo/fake_media_time.h"
#include "tests/native/vexo/video_channel_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using vexo::Value;
using vexo::ValueMap;

// A platform player whose state the test sets and whose reports the test sends.
class FakePlayerBackend final : public PlayerBackend {
public:
    // Shared between the fake and the fixture, so a test can still read it, destroyed included,
    // after the plug-in has deleted the fake. A rate of 0 means paused.
    struct Record {
        QString path;
        std::vector<QString> calls;
        double volume = 1;
        double rate = 0;
        Observer observer;
        bool destroyed = false;
        // How often the pump asked for a frame.
        int pumps = 0;
    };

    explicit FakePlayerBackend(std::shared_ptr<Record> record) : _record(std::move(record)) {}
    ~FakePlayerBackend() override { _record->destroyed = true; }

    // Keeps the observer and reports nothing: a new player stays at Status::Unknown until a test
    // changes status_ and calls statusChanged.
    void load(const QString& path, Observer observer) override {
        _record->path = path;
        _record->observer = std::move(observer);
    }
    void loadRotation(std::function<void(std::optional<double>)> done) override {
        // The angle is copied now but delivered from a posted task, so the plug-in gets its answer
        // later and not inside this call. Changing rotation after this point has no effect on that
        // answer.
        postToMain([done = std::move(done), degrees = rotation] { done(degrees); });
    }
    Status status() const override { return status_; }
    std::optional<QString> error() const override { return error_; }
    QSizeF presentationSize() const override { return {320, 240}; }
    double durationSeconds() const override { return duration; }
    double currentSeconds() const override { return current; }
    // One range from 0 to duration, so the whole clip counts as loaded.
    std::vector<LoadedRange> loadedRanges() const override { return {{0, duration}}; }
    bool bufferEmpty() const override { return false; }
    bool likelyToKeepUp() const override { return true; }
    double rate() const override { return _record->rate; }
    void play(double rate) override {
        // QString::arg writes a double in its short form, so 1.0 is logged as "play 1" and 1.5 as
        // "play 1.5". The expected lists in the tests rely on that.
        _record->calls.push_back(QStringLiteral("play %1").arg(rate));
        _record->rate = rate;
    }
    void pause() override {
        _record->calls.push_back(QStringLiteral("pause"));
        _record->rate = 0;
    }
    void setRate(double rate) override {
        // Logged under another word than play, so a test can tell a speed change on a running
        // player from a fresh start.
        _record->calls.push_back(QStringLiteral("rate %1").arg(rate));
        _record->rate = rate;
    }
    void setVolume(double volume) override { _record->volume = volume; }
    // Logs the target but leaves current alone. A position reported right after a seek therefore
    // has to come from the request, not from this player.
    void seekExact(std::int64_t ms) override {
        _record->calls.push_back(QStringLiteral("seek %1").arg(ms));
    }
    void seekToStart(std::function<void()> done) override {
        _record->calls.push_back(QStringLiteral("seek start"));
        // Posted, not called here: what the plug-in does once the start is reached happens only
        // after the test lets the main loop run.
        postToMain(std::move(done));
    }
    QImage takeDueFrame() override {
        ++_record->pumps;
        // Hands a frame out once and leaves a null image behind, which means that nothing is due.
        // The count above rises in either case.
        return std::exchange(dueFrame, QImage());
    }

    // These fields are public so that tests can change them through the raw pointers in backends
    // while the plug-in owns the object.
    Status status_ = Status::Unknown;
    std::optional<QString> error_;
    // An empty optional makes loadRotation answer without an angle.
    std::optional<double> rotation = 0.0;
    double duration = 1.0;
    double current = 0;
    QImage dueFrame;

private:
    std::shared_ptr<Record> _record;
};

using Reply = test::VideoChannelClient::Reply;

// Being both the gtest fixture and the channel client lets the test bodies use call, send, listen
// and settle directly.
class VideoPlayerChannel : public ::testing::Test, public test::VideoChannelClient {
protected:
    // The factory goes to the base class before this class's own members exist. It uses records,
    // backends and rotationForNext, so it must not run until they have been constructed; here it
    // first runs when a test calls create.
    VideoPlayerChannel()
        : VideoChannelClient([this] {
            auto record = std::make_shared<FakePlayerBackend::Record>();
            auto backend = std::make_unique<FakePlayerBackend>(record);
            // Set before the plug-in receives the player, so it is in place whenever loadRotation
            // is called.
            backend->rotation = rotationForNext;
            records.push_back(record);
            // Taken before ownership passes to the caller. The pointer is good only until the
            // plug-in destroys the player, so after a dispose use the record instead.
            backends.push_back(backend.get());
            return backend;
        }) {
        video = QDir(folder.path()).filePath(QStringLiteral("clip.mp4"));
        QFile file(video);
        // A file has to exist at this path, because create refuses a uri that leads to nothing.
        file.open(QIODevice::WriteOnly);
        file.write("not looked at by the fake");
    }

    QString uri() const { return fileUri(video); }
    std::int64_t create() { return VideoChannelClient::create(video); }

    // A created player whose item is ready, its initialize answered.
    std::int64_t readyPlayer() {
        const auto handle = create();
        // statusChanged carries no value, so the plug-in has to ask status() for it; the new
        // status must be in place before the callback runs.
        backends.back()->status_ = PlayerBackend::Status::ReadyToPlay;
        records.back()->observer.statusChanged();
        const Reply ready = call(QStringLiteral("initialize"), withHandle(handle));
        EXPECT_TRUE(ready.value);
        return handle;
    }

    test::FakeMediaTime time;
    // Filled together with backends, one entry for each player made: index 0 in both belongs to
    // the first create, whose handle is 1.
    std::vector<std::shared_ptr<FakePlayerBackend::Record>> records;
    std::vector<FakePlayerBackend*> backends;
    QTemporaryDir folder;
    QString video;
    // Read when the factory runs, so a test sets it before create; a later change affects only the
    // next player.
    std::optional<double> rotationForNext = 0.0;
};

// Matches a reply that has an error with exactly this code and message. A reply holding a value,
// or none yet, does not match. With the empty description gmock builds the failure text from the
// matcher's name.
MATCHER_P2(FailsWith, code, message, "") {
    return arg.error && arg.error->code == code && arg.error->message == QString(message);
}

TEST_F(VideoPlayerChannel, HandsOutHandlesThatAreNeverReused) {
    EXPECT_EQ(create(), 1);
    EXPECT_TRUE(call(QStringLiteral("dispose"), withHandle(1)).value);
    EXPECT_EQ(create(), 2);
    EXPECT_EQ(records.back()->path, video);
    // The texture ids are the registry's own.
    EXPECT_TRUE(registry->contains(2));
    // Player 1 was disposed, and its texture went with it. The live player's texture has the same
    // number as its handle.
    EXPECT_FALSE(registry->contains(1));
}

TEST_F(VideoPlayerChannel, RefusesBadArgumentsInTheirOrder) {
    // Gives handle 1 a live player, so the cases below that name it fail on their other argument
    // and not on the lookup.
    create();
    const QString https = QStringLiteral("https://example.invalid/a.mp4");
    // An existing path that is a folder and not a file.
    const QString folderUri = QUrl::fromLocalFile(folder.path()).toString(QUrl::FullyEncoded);
    const QString missing =
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.mp4"))).toString();
    // The path is that of the existing clip, but as a URL the text also has a query and a
    // fragment, and create refuses it.
    const QString rawPath = QStringLiteral("file://") + video + QStringLiteral("?x#y");
    struct Case {
        const char* method;
        Value arguments;
        const char* code;
        const char* message;
    };
    // The rows pin the order of the checks. seekTo with an empty map complains about its own
    // argument although the handle is missing too; with positionMs 5 and no handle it says
    // "missing handle"; a number without a player comes last, as "disposed". The handle 42.5 is
    // cut to 42 before the lookup, as its message shows.
    const Case cases[] = {
        {"create", Value(), "bad_args", "create"},
        {"create", ValueMap{}, "bad_args", "create"},
        {"create", ValueMap{{QStringLiteral("uri"), Value(7)}}, "bad_args", "create"},
        {"create", ValueMap{{QStringLiteral("uri"), Value("")}}, "bad_args", "create uri"},
        {"create", ValueMap{{QStringLiteral("uri"), Value(https)}}, "bad_args", "create uri"},
        {"create", ValueMap{{QStringLiteral("uri"), Value(folderUri)}}, "bad_args", "create uri"},
        {"create", ValueMap{{QStringLiteral("uri"), Value(missing)}}, "bad_args", "create uri"},
        {"create", ValueMap{{QStringLiteral("uri"), Value(video)}}, "bad_args", "create uri"},
        {"create", ValueMap{{QStringLiteral("uri"), Value(rawPath)}}, "bad_args", "create uri"},
        {"seekTo", ValueMap{}, "bad_args", "seekTo"},
        {"seekTo", ValueMap{{QStringLiteral("positionMs"), Value(5)}}, "bad_args",
         "missing handle"},
        {"seekTo", withHandle(1, {{QStringLiteral("positionMs"), Value("5")}}), "bad_args",
         "seekTo"},
        {"setLooping", withHandle(1, {{QStringLiteral("loop"), Value(1)}}), "bad_args",
         "setLooping"},
        {"setVolume", withHandle(1), "bad_args", "setVolume"},
        {"setPlaybackSpeed", Value(), "bad_args", "setPlaybackSpeed"},
        {"play", ValueMap{}, "bad_args", "missing handle"},
        {"initialize", withHandle("1"), "bad_args", "missing handle"},
        {"play", withHandle(42), "disposed", "no player for handle 42"},
        {"dispose", withHandle(42.5), "disposed", "no player for handle 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + vexo::describe(c.arguments).toStdString());
        EXPECT_THAT(call(QString::fromLatin1(c.method), c.arguments), FailsWith(c.code, c.message));
    }
    // No failed call used up a handle.
    EXPECT_EQ(create(), 2);
    // Handle 1 is still alive, so this answer depends on the method name alone.
    EXPECT_TRUE(call(QStringLiteral("stop"), withHandle(1)).notImplemented);
}

TEST_F(VideoPlayerChannel, ClampsVolumeAndSpeedAndTruncatesTheHandle) {
    create();
    create();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2.9 is cut to 2, which is the second player, records[1]. Rounding would give 3, a handle
    // without a player. With no speed set before, play starts at 1.
    EXPECT_TRUE(call(QStringLiteral("play"), withHandle(2.9)).value);
    EXPECT_EQ(records[1]->calls, std::vector<QString>{QStringLiteral("play 1")});
    EXPECT_TRUE(records[0]->calls.empty());

    // Pairs of the value asked for and the value that reaches the player. Volume is held between 0
    // and 1, and a NaN ends at the upper bound.
    const std::pair<double, double> volumes[] = {{3.5, 1}, {-1, 0}, {0.25, 0.25}, {nan, 1}};
    for (const auto& [asked, set] : volumes) {
        call(QStringLiteral("setVolume"), withHandle(2, {{QStringLiteral("volume"), asked}}));
        EXPECT_FLOAT_EQ(records[1]->volume, set) << asked;
    }
    // Speed is held between 0.25 and 4, and NaN again gives the upper bound. These reach the
    // player at once because the play above left it running.
    const std::pair<double, double> speeds[] = {{10, 4}, {0, 0.25}, {1.5, 1.5}, {nan, 4}};
    for (const auto& [asked, set] : speeds) {
        call(QStringLiteral("setPlaybackSpeed"), withHandle(2, {{QStringLiteral("rate"), asked}}));
        EXPECT_FLOAT_EQ(records[1]->rate, set) << asked;
    }
    // While paused a speed changes nothing now; the next play starts at it.
    call(QStringLiteral("pause"), withHandle(2));
    // Empties the log, so that the check below sees just what a speed change does while paused.
    records[1]->calls.clear();
    call(QStringLiteral("setPlaybackSpeed"), withHandle(2, {{QStringLiteral("rate"), 2}}));
    EXPECT_TRUE(records[1]->calls.empty());
    call(QStringLiteral("play"), withHandle(2));
    EXPECT_EQ(records[1]->calls, std::vector<QString>{QStringLiteral("play 2")});
}

TEST_F(VideoPlayerChannel, SeeksExactlyAndReportsTheTarget) {
    listen();
    const auto handle = readyPlayer();
    // Drops what was sent while the player became ready. The fake clock stands still from here on,
    // so the two states counted below are the answers to the two seeks.
    received.clear();
    call(QStringLiteral("seekTo"), withHandle(handle, {{QStringLiteral("positionMs"), -500}}));
    call(QStringLiteral("seekTo"), withHandle(handle, {{QStringLiteral("positionMs"), 1500.9}}));
    // A negative target is raised to 0, and 1500.9 is cut to 1500, not rounded to 1501.
    EXPECT_EQ(records[0]->calls,
              (std::vector<QString>{QStringLiteral("seek 0"), QStringLiteral("seek 1500")}));
    const auto states = eventsNamed(QStringLiteral("stateChanged"));
    ASSERT_EQ(states.size(), 2U);
    EXPECT_EQ(vexo::intArg(states[0], QStringLiteral("positionMs")), 0);
    EXPECT_EQ(vexo::intArg(states[1], QStringLiteral("positionMs")), 1500);
    EXPECT_EQ(vexo::intArg(states[1], QStringLiteral("handle")), handle);
    EXPECT_TRUE(states[1].contains(QStringLiteral("buffered")));
}

TEST_F(VideoPlayerChannel, AnswersInitializeOnceReadyWithTheSizeFirst) {
    listen();
    const auto handle = create();
    // send returns without waiting for the reply, which lets two initialize calls wait side by
    // side for one status change.
    auto first = send(QStringLiteral("initialize"), withHandle(handle));
    auto second = send(QStringLiteral("initialize"), withHandle(handle));
    settle();
    EXPECT_FALSE(first->answered);
    backends[0]->status_ = PlayerBackend::Status::ReadyToPlay;
    // 1.0009 s is 1000.9 ms; the reply below has 1000, so the fraction is cut off.
    backends[0]->duration = 1.0009;
    records[0]->observer.statusChanged();
    settle();
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(*first->value,
              Value(ValueMap{{QStringLiteral("size"), ValueMap{{QStringLiteral("width"), 320.0},
                                                               {QStringLiteral("height"), 240.0}}},
                             {QStringLiteral("durationMs"), 1000},
                             {QStringLiteral("rotationQuarterTurns"), 0}}));
    // Two waiting calls were answered, yet the size went out once. It is also the first event
    // received, ahead of any state.
    ASSERT_EQ(eventsNamed(QStringLiteral("sizeChanged")).size(), 1U);
    EXPECT_EQ(received.front(),
              (ValueMap{{QStringLiteral("event"), "sizeChanged"},
                        {QStringLiteral("size"), ValueMap{{QStringLiteral("width"), 320.0},
                                                          {QStringLiteral("height"), 240.0}}},
                        {QStringLiteral("handle"), handle}}));

    // Once ready, each initialize is answered again, with its own sizeChanged.
    EXPECT_TRUE(call(QStringLiteral("initialize"), withHandle(handle)).value);
    EXPECT_EQ(eventsNamed(QStringLiteral("sizeChanged")).size(), 2U);
}

TEST_F(VideoPlayerChannel, DisposeAnswersFirstThenTheWaitingInitialize) {
    const auto handle = create();
    auto waiting = send(QStringLiteral("initialize"), withHandle(handle));
    settle();
    auto disposed = send(QStringLiteral("dispose"), withHandle(handle));
    settle();
    ASSERT_TRUE(disposed->answered && waiting->answered);
    // Success here is a reply that has a value, and that value is null; the two checks are not the
    // same.
    EXPECT_TRUE(disposed->value && disposed->value->isNull());
    // The smaller order was answered earlier, so the caller of dispose hears back before the
    // initialize that it cuts short.
    EXPECT_LT(disposed->order, waiting->order);
    EXPECT_THAT(*waiting, FailsWith("disposed", "player disposed before it was ready"));
    // The fake itself is gone by now, so backends[0] must not be used; the record lives on in the
    // fixture.
    EXPECT_TRUE(records[0]->destroyed);
    EXPECT_THAT(call(QStringLiteral("dispose"), withHandle(handle)),
                FailsWith("disposed", "no player for handle 1"));
}

TEST_F(VideoPlayerChannel, FailuresEndInDecodeFailedOrAnErrorEvent) {
    listen();
    // A failure while initialize waits answers it and sends no event.
    const auto first = create();
    auto waiting = send(QStringLiteral("initialize"), withHandle(first));
    settle();
    backends[0]->status_ = PlayerBackend::Status::Failed;
    records[0]->observer.statusChanged();
    settle();
    // error_ was left empty, so the reply has this general text. Further down error_ is set, and
    // its text arrives as the event's description.
    EXPECT_THAT(*waiting, FailsWith("decode_failed", "AVPlayerItem failed"));
    EXPECT_TRUE(eventsNamed(QStringLiteral("error")).empty());
    // An initialize after the failure is answered at once, not left waiting.
    EXPECT_THAT(call(QStringLiteral("initialize"), withHandle(first)),
                FailsWith("decode_failed", "AVPlayerItem failed"));

    // A failure after the ready answer is an error event.
    const auto second = readyPlayer();
    // The second player made in this test, hence index 1. Both fields are set before the callback,
    // since the plug-in reads them in response to it.
    backends[1]->status_ = PlayerBackend::Status::Failed;
    backends[1]->error_ = QStringLiteral("Invalid data found when processing input");
    records[1]->observer.statusChanged();
    settle();
    const auto errors = eventsNamed(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0],
              (ValueMap{{QStringLiteral("event"), "error"},
                        {QStringLiteral("code"), "playback_failed"},
                        {QStringLiteral("description"), "Invalid data found when processing input"},
                        {QStringLiteral("handle"), second}}));
}

TEST_F(VideoPlayerChannel, CompletesOnceAndNeverWhileLooping) {
    listen();
    const auto handle = readyPlayer();
    call(QStringLiteral("setLooping"), withHandle(handle, {{QStringLiteral("loop"), true}}));
    call(QStringLiteral("play"), withHandle(handle));
    records[0]->observer.playedToEnd();
    // Each end seeks back to the start and then plays again. The fake answers seekToStart by a
    // posted task, so the last logged call is "play 1" only after settle.
    records[0]->observer.playedToEnd();
    settle();
    EXPECT_TRUE(eventsNamed(QStringLiteral("completed")).empty());
    EXPECT_EQ(std::count(records[0]->calls.begin(), records[0]->calls.end(),
                         QStringLiteral("seek start")),
              2);
    EXPECT_EQ(records[0]->calls.back(), QStringLiteral("play 1"));

    call(QStringLiteral("setLooping"), withHandle(handle, {{QStringLiteral("loop"), false}}));
    // With looping off the first end sends completed. The seek back to 0 does not arm it again:
    // the second end adds no event, and the count stays at 1.
    records[0]->observer.playedToEnd();
    call(QStringLiteral("seekTo"), withHandle(handle, {{QStringLiteral("positionMs"), 0}}));
    records[0]->observer.playedToEnd();
    settle();
    EXPECT_EQ(eventsNamed(QStringLiteral("completed")).size(), 1U);
}

TEST_F(VideoPlayerChannel, APausedReadyPlayerReportsTenTimesASecond) {
    listen();
    const auto handle = readyPlayer();
    received.clear();
    time.time.advance(1s);
    settle();
    const auto states = eventsNamed(QStringLiteral("stateChanged"));
    // Ten reports a second for one second make 10; the bounds leave one either way for where the
    // ticks fall.
    EXPECT_GE(states.size(), 9U);
    EXPECT_LE(states.size(), 11U);
    // Playing state is reported on change only.
    call(QStringLiteral("play"), withHandle(handle));
    records[0]->observer.rateChanged();
    // The rate has not changed since the first callback, so this one must not produce a second
    // isPlaying event.
    records[0]->observer.rateChanged();
    settle();
    int playing = 0;
    for (const auto& event : received) {
        // contains gives 0 or 1. The list goes back to the clear before the clock moved, so an
        // isPlaying sent during the paused second would be counted too.
        playing += event.contains(QStringLiteral("isPlaying"));
    }
    EXPECT_EQ(playing, 1);
}

TEST_F(VideoPlayerChannel, DropsEventsWhileNobodyListens) {
    const auto handle = readyPlayer();
    time.time.advance(300ms);
    settle();
    listen();
    // The reports of the 300 ms before listen are lost, not kept for the first listener. The next
    // 100 ms then bring exactly one.
    EXPECT_TRUE(received.empty());
    time.time.advance(100ms);
    settle();
    EXPECT_EQ(received.size(), 1U);
    EXPECT_EQ(vexo::intArg(received[0], QStringLiteral("handle")), handle);
}

TEST_F(VideoPlayerChannel, ThePumpPushesOnlyNewFrames) {
    readyPlayer();
    int marks = 0;
    QObject::connect(registry.get(), &vexo::TextureRegistry::frameAvailable,
                     [&marks](qint64) { ++marks; });
    time.time.advance(100ms);
    settle();
    // No frame was due in these 100 ms, so the registry announced nothing.
    EXPECT_EQ(marks, 0);
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::red);
    backends[0]->dueFrame = frame;
    // Just over one period at 60 frames a second, about 16.7 ms, so one pump falls due.
    time.time.advance(17ms);
    settle();
    ASSERT_EQ(marks, 1);
    EXPECT_EQ(registry->copyFrame(1).pixel(0, 0), QColor(Qt::red).rgb());
    // The first copyFrame took the frame. Until a new one is pushed, a second copy is null.
    EXPECT_TRUE(registry->copyFrame(1).isNull());
}

TEST_F(VideoPlayerChannel, ThePumpRestsWhileNoFrameCanCome) {
    const auto handle = readyPlayer();
    const auto frame = [](Qt::GlobalColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    // Returns how many frames were asked for during the span, as the difference of the running
    // count. Calls whose result is ignored just give the pump time to come to rest.
    const auto pumpedIn = [&](std::chrono::milliseconds span) {
        const int before = records[0]->pumps;
        time.time.advance(span);
        settle();
        return records[0]->pumps - before;
    };
    // A paused player still shows its first frame, then asks for no more.
    backends[0]->dueFrame = frame(Qt::red);
    pumpedIn(100ms);
    EXPECT_TRUE(backends[0]->dueFrame.isNull()) << "the first frame was shown";
    EXPECT_EQ(pumpedIn(1s), 0) << "nothing is pumped while paused";

    // Playing pumps about 60 times a second; paused again, it rests.
    call(QStringLiteral("play"), withHandle(handle));
    // The fake changes its rate silently, so the test sends the callback that tells the plug-in.
    records[0]->observer.rateChanged();
    settle();
    // The bound lies below 60 to leave room for how the timer's steps fall within the second.
    EXPECT_GE(pumpedIn(1s), 50);
    call(QStringLiteral("pause"), withHandle(handle));
    records[0]->observer.rateChanged();
    settle();
    pumpedIn(100ms);
    EXPECT_EQ(pumpedIn(1s), 0);

    // A seek while paused shows the frame it lands on.
    call(QStringLiteral("seekTo"), withHandle(handle, {{QStringLiteral("positionMs"), 500}}));
    // The frame falls due only after the seek has been answered, so a pump must still be running,
    // or have been started, for it to be fetched.
    backends[0]->dueFrame = frame(Qt::blue);
    pumpedIn(100ms);
    EXPECT_TRUE(backends[0]->dueFrame.isNull()) << "the frame sought was shown";
    EXPECT_EQ(pumpedIn(1s), 0);
}

// The angle wraps within a full circle: -90 and 270 both give 3, and 450 gives 1. 135 lies halfway
// between one turn and two and gives 1, while 89.5 also gives 1, so neither truncating degrees /
// 90 nor rounding halves up would pass. NaN counts as no turn.
TEST(VexoVideoPlayerInstance, TurnsAnglesIntoQuarterTurns) {
    const std::pair<double, int> cases[] = {
        {0, 0},   {90, 1},   {180, 2},  {-90, 3}, {270, 3},          {44, 0},
        {135, 1}, {89.5, 1}, {-0.4, 0}, {450, 1}, {std::nan(""), 0},
    };
    for (const auto& [degrees, turns] : cases) {
        EXPECT_EQ(VexoVideoPlayerInstance::quarterTurns(degrees), turns) << degrees;
    }
}

TEST_F(VideoPlayerChannel, AnswersTheRotationAsQuarterTurns) {
    const std::pair<std::optional<double>, int> cases[] = {
        {90.0, 1}, {-90.0, 3}, {std::nullopt, 0}};
    for (const auto& [degrees, turns] : cases) {
        rotationForNext = degrees;
        const auto handle = create();
        // No statusChanged is sent here, so initialize has to find the ready status by itself.
        // Players of earlier rounds are still alive, hence back() and not a fixed index.
        backends.back()->status_ = PlayerBackend::Status::ReadyToPlay;
        const Reply ready = call(QStringLiteral("initialize"), withHandle(handle));
        ASSERT_TRUE(ready.value);
        EXPECT_EQ(vexo::intArg(*ready.value, QStringLiteral("rotationQuarterTurns")), turns);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
