/*
 * Tests the video exporter plug-in without encoding anything: how it reads a start request, and
 * how it carries calls and reports between the channel and an engine. The request tests call
 * decodeRequest directly, while the others go through a channel client to a fake engine that
 * stores each request with its listener and a cancel flag. A test then plays the engine's part by
 * calling the stored listener, lets settle() deliver the events and looks at what the client
 * received. Runs are stored in the order they started, so an index picks out one run even when two
 * share a session id.
 */
#include "native/vexo/video_export/video_exporter_plugin.h"
#include "tests/native/vexo/export_channel_client.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using vexo::Value;
using vexo::ValueList;
using vexo::ValueMap;

// An engine that keeps every request and lets the test report for it, from another thread as the
// real one does.
class FakeExportEngine final : public VideoExportEngine {
public:
    // The flag is shared with the job, so a test can read it whether or not the plug-in still
    // holds the job.
    struct Started {
        VideoExportRequest request;
        VideoExportListener listener;
        std::shared_ptr<bool> cancelled;
    };

    class Job final : public VideoExportJob {
    public:
        explicit Job(std::shared_ptr<bool> cancelled) : _cancelled(std::move(cancelled)) {}
        // Only sets the flag and reports nothing. A cancelled run ends when the test calls its
        // listener, so a test can look at the time between the two.
        void cancel() override { *_cancelled = true; }

    private:
        std::shared_ptr<bool> _cancelled;
    };

    std::shared_ptr<VideoExportJob> start(const VideoExportRequest& request,
                                          VideoExportListener listener) override {
        auto cancelled = std::make_shared<bool>(false);
        // Adding a run may move the earlier ones in memory, so take a copy or go by index, and
        // keep no reference across a start.
        started.push_back({request, std::move(listener), cancelled});
        return std::make_shared<Job>(cancelled);
    }

    std::vector<Started> started;
};

// The three required keys with `more` laid over them: a key given in both takes its value from
// `more`.
ValueMap startArguments(std::int64_t sessionId, ValueMap more = {}) {
    ValueMap arguments{{QStringLiteral("sessionId"), Value(sessionId)},
                       {QStringLiteral("path"), Value("/clips/in.mp4")},
                       {QStringLiteral("outPath"), Value("/clips/out.mp4")}};
    for (const auto& [key, value] : more) {
        arguments.insert(key, value);
    }
    return arguments;
}

class VideoExporterChannel : public ::testing::Test, public test::ExportChannelClient {
protected:
    // Base classes are built before members, so the client gets a function that yields the
    // engine's address, and listen() waits for the body, when the engine exists.
    VideoExporterChannel() : ExportChannelClient([this] { return &engine; }) { listen(); }

    FakeExportEngine engine;
};

TEST(VideoExporterRequest, ReadsEachKeyTheWayTheChannelSendsIt) {
    const auto request = VexoVideoExporterPlugin::decodeRequest(ValueMap{
        {QStringLiteral("sessionId"), Value(7.9)},
        {QStringLiteral("path"), Value("/in.mov")},
        {QStringLiteral("outPath"), Value("/out.mp4")},
        {QStringLiteral("trimStartMs"), Value(2000)},
        {QStringLiteral("trimEndMs"), Value(5000.6)},
        {QStringLiteral("removeAudio"), Value(true)},
        {QStringLiteral("transform"), Value(ValueList{1, 0, 10, 0, 1.5, 20, 0, 0, Value(1.0)})},
        {QStringLiteral("outWidth"), Value(720)},
        {QStringLiteral("outHeight"), Value(1280)},
        {QStringLiteral("videoBitrate"), Value(6600000)},
        {QStringLiteral("overlayPath"), Value("/draw.png")},
    });
    ASSERT_TRUE(request);
    // Fractions are cut off, not rounded: 7.9 gives 7 here, and the trim end of 5000.6 below gives
    // 5000.
    EXPECT_EQ(request->sessionId, 7);
    EXPECT_EQ(request->path, QStringLiteral("/in.mov"));
    EXPECT_EQ(request->outPath, QStringLiteral("/out.mp4"));
    EXPECT_EQ(request->trimStartMs, 2000);
    EXPECT_EQ(request->trimEndMs, 5000);
    EXPECT_TRUE(request->removeAudio);
    // The nine numbers keep their order, whole and fractional ones mixed: the third is 10 and the
    // fifth 1.5.
    ASSERT_TRUE(request->transform);
    EXPECT_EQ((*request->transform)[2], 10);
    EXPECT_EQ((*request->transform)[4], 1.5);
    EXPECT_EQ(request->outWidth, 720);
    EXPECT_EQ(request->outHeight, 1280);
    EXPECT_EQ(request->videoBitrate, 6600000);
    EXPECT_EQ(request->overlayPath, QStringLiteral("/draw.png"));
    // It takes a transform together with both output sizes; the table in the next test leaves
    // these out in turn.
    EXPECT_TRUE(request->reencodes());
}

// An optional key that can't be read never spoils the request; it is dropped and the rest still
// counts. A number does pass for the removeAudio flag, while a string does not.
TEST(VideoExporterRequest, OptionalKeysOfAnotherKindCountAsAbsent) {
    struct Case {
        const char* name;
        ValueMap more;
        bool removeAudio;
        bool hasTransform;
        bool reencodes;
    };
    // A transform must have nine numbers, in a plain or a typed list. With six or ten it is
    // dropped, and the sizes given alone don't cause a re-encode. Nor does a good transform
    // without outHeight.
    const std::vector<Case> cases = {
        {"removeAudio as a string",
         {{QStringLiteral("removeAudio"), Value("yes")}},
         false,
         false,
         false},
        {"removeAudio as a number",
         {{QStringLiteral("removeAudio"), Value(1)}},
         true,
         false,
         false},
        {"six values",
         {{QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0})},
          {QStringLiteral("outWidth"), Value(10)},
          {QStringLiteral("outHeight"), Value(10)}},
         false,
         false,
         false},
        {"ten values",
         {{QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0, 0, 0, 1, 0})},
          {QStringLiteral("outWidth"), Value(10)},
          {QStringLiteral("outHeight"), Value(10)}},
         false,
         false,
         false},
        {"a value that is not a number",
         {{QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, "1", 0, 0, 0, 1})}},
         false,
         false,
         false},
        {"nine values without outHeight",
         {{QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0, 0, 0, 1})},
          {QStringLiteral("outWidth"), Value(10)}},
         false,
         true,
         false},
        {"typed list of nine",
         {{QStringLiteral("transform"), Value(vexo::Float64List{1, 0, 0, 0, 1, 0, 0, 0, 1})},
          {QStringLiteral("outWidth"), Value(10)},
          {QStringLiteral("outHeight"), Value(10)}},
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = VexoVideoExporterPlugin::decodeRequest(startArguments(1, c.more));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->removeAudio, c.removeAudio);
        EXPECT_EQ(request->transform.has_value(), c.hasTransform);
        EXPECT_EQ(request->reencodes(), c.reencodes);
        // No case sends a bitrate, and that must read as no value, not as 0.
        EXPECT_FALSE(request->videoBitrate);
    }
}

TEST_F(VideoExporterChannel, RefusesAStartWithoutItsThreeKeysAndSendsNothing) {
    ValueMap withoutOutPath{{QStringLiteral("sessionId"), Value(1)},
                            {QStringLiteral("path"), Value("/in.mp4")}};
    ValueMap sessionAsText = startArguments(1);
    // Replaces the number with a text: "1" is not taken for the number 1.
    sessionAsText.insert(QStringLiteral("sessionId"), Value("1"));
    // A missing key, a key of the wrong kind and arguments that are no map at all get the same
    // error.
    for (const Value& arguments : {Value(withoutOutPath), Value(sessionAsText), Value("start")}) {
        const Reply reply = call(QStringLiteral("start"), arguments);
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(*reply.error, (vexo::PlatformError{
                                    QStringLiteral("bad_args"),
                                    QStringLiteral("sessionId, path, outPath required"), Value()}));
    }
    EXPECT_TRUE(engine.started.empty());
    EXPECT_TRUE(received.empty());
}

TEST_F(VideoExporterChannel, CancelNeedsASessionIdAndIgnoresUnknownOnes) {
    const Reply bare = call(QStringLiteral("cancel"), ValueMap{});
    ASSERT_TRUE(bare.error);
    EXPECT_EQ(bare.error->code, QStringLiteral("bad_args"));
    EXPECT_EQ(bare.error->message, QStringLiteral("sessionId required"));

    const Reply unknown =
        call(QStringLiteral("cancel"), ValueMap{{QStringLiteral("sessionId"), 9}});
    // Null is also what a successful cancel would answer, so a cancel that comes after the export
    // has ended is no error for the caller.
    EXPECT_TRUE(unknown.value && unknown.value->isNull());
    EXPECT_TRUE(received.empty());
    // A method the plug-in doesn't know is told apart from a known one with bad arguments.
    EXPECT_TRUE(call(QStringLiteral("resume"), ValueMap{}).notImplemented);
}

TEST_F(VideoExporterChannel, AnswersNullThenForwardsProgressAndOneTerminalEvent) {
    const Reply started = call(QStringLiteral("start"), startArguments(4));
    // The null only says that the export was accepted. Its outcome comes later, as an event.
    EXPECT_TRUE(started.value && started.value->isNull());
    ASSERT_EQ(engine.started.size(), 1U);
    // A copy, which can still be called after the run has ended, as the late reports below need.
    const VideoExportListener listener = engine.started[0].listener;

    listener.progress(0.25);
    listener.progress(1.0);
    listener.done({640, 360, 3000});
    // A misbehaving engine's later reports reach nobody.
    listener.done({1, 1, 1});
    listener.failed(QStringLiteral("export_failed"), QStringLiteral("late"));
    listener.progress(0.5);
    settle();

    const auto events = eventsOf(4);
    // Six reports went in and three events come out: two of progress and the first "done". That
    // one closes the session, and the three after it are dropped.
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0], (ValueMap{{QStringLiteral("sessionId"), Value(4)},
                                   {QStringLiteral("type"), Value("progress")},
                                   {QStringLiteral("value"), Value(0.25)}}));
    // The engine reports only the size and the duration; the path is the outPath of the start
    // request.
    EXPECT_EQ(events[2], (ValueMap{{QStringLiteral("sessionId"), Value(4)},
                                   {QStringLiteral("type"), Value("done")},
                                   {QStringLiteral("path"), Value("/clips/out.mp4")},
                                   {QStringLiteral("width"), Value(640)},
                                   {QStringLiteral("height"), Value(360)},
                                   {QStringLiteral("durationMs"), Value(3000)}}));
}

TEST_F(VideoExporterChannel, CancelReachesTheRunningExportUntilItHasEnded) {
    call(QStringLiteral("start"), startArguments(5));
    ASSERT_EQ(engine.started.size(), 1U);
    call(QStringLiteral("cancel"), ValueMap{{QStringLiteral("sessionId"), 5}});
    // The flag is set as soon as the call returns, though no terminal event has been reported yet.
    EXPECT_TRUE(*engine.started[0].cancelled);

    // The terminal event of a cancelled export is the engine's own failure report, with the code
    // "cancelled".
    engine.started[0].listener.failed(QStringLiteral("cancelled"),
                                      QStringLiteral("export cancelled"));
    settle();
    *engine.started[0].cancelled = false;
    // The flag was put back to false above, so it would turn true again if the plug-in still
    // passed the cancel on to the ended run.
    call(QStringLiteral("cancel"), ValueMap{{QStringLiteral("sessionId"), 5}});
    EXPECT_FALSE(*engine.started[0].cancelled);
    // Just the engine's report: neither of the two cancel calls adds an event of its own.
    ASSERT_EQ(eventsOf(5).size(), 1U);
    EXPECT_EQ(vexo::stringArg(eventsOf(5)[0], QStringLiteral("code")), QStringLiteral("cancelled"));
}

// A session id is any number, a flag included (true is 1), in start and in cancel alike.
TEST_F(VideoExporterChannel, ASessionIdGivenAsAFlagCountsAsOneOrZero) {
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        const std::int64_t id = flag ? 1 : 0;
        ValueMap arguments = startArguments(9);
        // Takes the place of the 9, which is there only to fill the argument map; if it showed up
        // as the id, the flag had not been read.
        arguments.insert(QStringLiteral("sessionId"), Value(flag));
        const Reply started = call(QStringLiteral("start"), arguments);
        ASSERT_TRUE(started.value) << started.error->message.value_or(QString()).toStdString();
        ASSERT_FALSE(engine.started.empty());
        // The engine keeps the runs of both rounds, so the last one belongs to this round.
        EXPECT_EQ(engine.started.back().request.sessionId, id);
        EXPECT_TRUE(
            call(QStringLiteral("cancel"), ValueMap{{QStringLiteral("sessionId"), Value(flag)}})
                .value);
        EXPECT_TRUE(*engine.started.back().cancelled);
        engine.started.back().listener.failed(QStringLiteral("cancelled"),
                                              QStringLiteral("export cancelled"));
        settle();
        // Events of the first round are still in `received`, but they carry id 1 and the second
        // round looks for 0.
        ASSERT_EQ(eventsOf(id).size(), 1U);
        EXPECT_EQ(vexo::stringArg(eventsOf(id)[0], QStringLiteral("code")),
                  QStringLiteral("cancelled"));
    }
}

TEST_F(VideoExporterChannel, ExportsRunSideBySideAndAReusedIdBelongsToTheLaterOne) {
    call(QStringLiteral("start"), startArguments(1));
    call(QStringLiteral("start"), startArguments(2));
    ASSERT_EQ(engine.started.size(), 2U);
    // The later export ends first, and the durations 20 and 10 show that each result reaches its
    // own session.
    engine.started[1].listener.done({2, 2, 20});
    engine.started[0].listener.done({1, 1, 10});
    settle();
    EXPECT_EQ(vexo::intArg(*terminalOf(1), QStringLiteral("durationMs")), 10);
    EXPECT_EQ(vexo::intArg(*terminalOf(2), QStringLiteral("durationMs")), 20);

    // The engine's list is not cleared along with the events, so the next two runs are at index 2
    // and 3.
    received.clear();
    call(QStringLiteral("start"), startArguments(3));
    call(QStringLiteral("start"), startArguments(3));
    engine.started[2].listener.progress(0.5); // the first run under 3 was replaced
    engine.started[3].listener.progress(0.75);
    settle();
    // Both reports carry the id 3, but only the 0.75 of the later run arrives; the 0.5 of the
    // replaced one is dropped.
    ASSERT_EQ(eventsOf(3).size(), 1U);
    EXPECT_EQ(vexo::doubleArg(eventsOf(3)[0], QStringLiteral("value")), 0.75);
}

TEST_F(VideoExporterChannel, EventsWhileNobodyListensAreDropped) {
    subscription.cancel();
    // Lets the cancelled subscription take effect at the plug-in's end before the export starts,
    // so that its events find no listener.
    settle();
    call(QStringLiteral("start"), startArguments(6));
    engine.started[0].listener.done({1, 1, 1});
    settle();
    EXPECT_TRUE(received.empty());
}

TEST(VideoExporterChannelWithoutEngine, AnswersThatNothingCanExport) {
    // The return type is spelled out because the lambda would otherwise return a bare nullptr
    // type. There is no listen() here, as only the answer to the call matters.
    test::ExportChannelClient client([]() -> VideoExportEngine* { return nullptr; });
    const auto reply = client.call(QStringLiteral("start"), startArguments(1));
    ASSERT_TRUE(reply.error);
    // Having no engine is reported as the error of the start call itself, not as a failed event
    // later.
    EXPECT_EQ(reply.error->code, QStringLiteral("unavailable"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
