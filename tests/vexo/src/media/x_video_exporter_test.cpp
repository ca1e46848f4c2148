/*
 * Plays the platform side of a video export by hand and checks what the exporter sends to it and
 * makes of its answers. App and host are two ends of one messenger pair: calls from the exporter
 * land in a recorded list, and events go back through one sink that all sessions share. A test
 * starts sessions, settles the event loop so that calls and the listen request arrive, sends
 * events addressed by session id, and then reads the session or runs its result. The sink exists
 * only while the exporter listens, so the settling has to come before the first event.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/media/x_video_exporter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// Handling one message may post the next, such as a reply after a call, so the loop gets several
// passes. Ten is a fixed number of passes, not a wait for some condition.
void settleChannels() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// The host's exporter as the test plays it: it records each "start" and sends the events the
// test gives.
class XVideoExporterTest : public ::testing::Test {
protected:
    // The members are built before this body runs, but nothing is sent until a test calls start,
    // so both handlers are in place by the first call.
    XVideoExporterTest() {
        MethodChannel(messengers.host(), QStringLiteral("vexo/video/export"))
            .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
                // Recorded before the answer is chosen, so a refused call counts in the list too.
                calls.push_back(call);
                // Read when the call is delivered, not when start is called; a test sets it
                // beforehand.
                if (refuse) {
                    result.error(QStringLiteral("bad_args"),
                                 QStringLiteral("sessionId, path, outPath required"));
                } else {
                    result.success();
                }
            });
        EventChannel(messengers.host(), QStringLiteral("vexo/video/export/events"))
            .setStreamHandler(
                {[this](const Value&, EventSink given) -> std::optional<PlatformError> {
                     // One sink serves every session, and only the sessionId inside an event tells
                     // them apart.
                     sink = std::move(given);
                     return std::nullopt;
                 },
                 [this](const Value&) -> std::optional<PlatformError> {
                     // Once the exporter stops listening the sink is gone and send fails its
                     // check. Tests that go on sending after a session has ended therefore keep
                     // another one running.
                     sink.reset();
                     return std::nullopt;
                 }});
    }

    // Adds the session id to the event, delivers it and settles, so the caller can check the
    // session right after. The assertion leaves only this helper, not the test that called it.
    void send(std::int64_t sessionId, ValueMap event) {
        event.insert(QStringLiteral("sessionId"), Value(sessionId));
        ASSERT_TRUE(sink);
        sink->success(Value(std::move(event)));
        settleChannels();
    }

    // Holds all the fields a complete "done" carries; a case further down leaves the numbers out
    // and expects a failure.
    static ValueMap doneEvent(const char* path) {
        return {{QStringLiteral("type"), "done"},
                {QStringLiteral("path"), path},
                {QStringLiteral("width"), 640},
                {QStringLiteral("height"), 360},
                {QStringLiteral("durationMs"), 3000}};
    }

    // Sets only the two paths, so whatever else reaches the host comes from defaults.
    static XVideoExportRequest bareRequest() {
        XVideoExportRequest request;
        request.path = QStringLiteral("/v/in.mp4");
        request.outPath = QStringLiteral("/v/out.mp4");
        return request;
    }

    // Declared ahead of the exporter, which takes the address of the app end: members are built in
    // this order and destroyed in reverse.
    MessengerPair messengers;
    XVideoExporter exporter{&messengers.app()};
    std::vector<MethodCall> calls;
    std::optional<EventSink> sink;
    bool refuse = false;
};

TEST_F(XVideoExporterTest, SendsOnlyTheKeysTheRequestHas) {
    XVideoExportRequest full = bareRequest();
    full.trimStartMs = 2000;
    full.trimEndMs = 5000;
    full.removeAudio = true;
    // Nine numbers that must reach the host as one flat list in the same order.
    full.transform = std::array<double, 9>{0.5, 0, 0, 0, 0.5, 0, 0, 0, 1};
    full.outWidth = 960;
    full.outHeight = 540;
    full.videoBitrate = 3000000;
    full.overlayPath = QStringLiteral("/draw.png");
    const auto bare = exporter.start(bareRequest());
    const auto edited = exporter.start(full);
    settleChannels();

    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].method, QStringLiteral("start"));
    // Comparing the whole map also catches surplus keys: unset options must be absent, not sent as
    // null. removeAudio is a plain flag and is sent even when false.
    EXPECT_EQ(calls[0].arguments, Value(ValueMap{{"sessionId", Value(bare->id())},
                                                 {"path", "/v/in.mp4"},
                                                 {"outPath", "/v/out.mp4"},
                                                 {"removeAudio", false}}));
    // Two running exports need different ids, or the events of one would reach the other.
    EXPECT_NE(bare->id(), edited->id());
    EXPECT_EQ(calls[1].arguments,
              Value(ValueMap{{"sessionId", Value(edited->id())},
                             {"path", "/v/in.mp4"},
                             {"outPath", "/v/out.mp4"},
                             {"removeAudio", true},
                             {"trimStartMs", 2000},
                             {"trimEndMs", 5000},
                             {"transform", ValueList{0.5, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 1.0}},
                             {"outWidth", 960},
                             {"outHeight", 540},
                             {"videoBitrate", 3000000},
                             {"overlayPath", "/draw.png"}}));
}

// Interleaves the events of two sessions to show that they are routed by id: progress for the
// first and then "done" for the second leave the first at 0.4 and unfinished.
TEST_F(XVideoExporterTest, EachSessionTakesItsOwnEventsAndFinishesOnce) {
    const auto first = exporter.start(bareRequest());
    const auto second = exporter.start(bareRequest());
    // A third keeps the shared stream open while the other two end.
    const auto third = exporter.start(bareRequest());
    settleChannels();

    send(first->id(), {{QStringLiteral("type"), "progress"}, {QStringLiteral("value"), 0.4}});
    send(second->id(), doneEvent("/v/second.mp4"));
    EXPECT_DOUBLE_EQ(first->progress(), 0.4);
    EXPECT_FALSE(first->isFinished());
    EXPECT_EQ(runTask(second->result()).path, QStringLiteral("/v/second.mp4"));

    send(first->id(), doneEvent("/v/first.mp4"));
    // A second outcome for a finished session changes nothing.
    send(first->id(), {{QStringLiteral("type"), "error"}, {QStringLiteral("code"), "late"}});
    EXPECT_EQ(runTask(first->result()).path, QStringLiteral("/v/first.mp4"));
}

TEST_F(XVideoExporterTest, ACancelledSessionFailsAtOnceAndAsksTheHostToStop) {
    // Another export keeps the shared stream open.
    const auto other = exporter.start(bareRequest());
    const auto session = exporter.start(bareRequest());
    settleChannels();
    // Nothing is settled between the cancel and the next check, so the session must finish by
    // itself, without waiting for the host.
    session->cancel();
    EXPECT_TRUE(session->isFinished()) << "the waiting send goes on at once";
    // Written out rather than with EXPECT_THROW because the code inside the exception matters too.
    try {
        runTask(session->result());
        ADD_FAILURE() << "the result did not fail";
    } catch (const XVideoExportException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("cancelled"));
    }
    settleChannels();
    // Two starts and one cancel make three; later checks expect this count to stay.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[2].method, QStringLiteral("cancel"));
    EXPECT_EQ(calls[2].arguments,
              Value(ValueMap{{QStringLiteral("sessionId"), Value(session->id())}}));
    // The host's own report of the cancel, and a second cancel, change nothing.
    send(session->id(), {{QStringLiteral("type"), "error"}, {QStringLiteral("code"), "cancelled"}});
    session->cancel();
    settleChannels();
    EXPECT_EQ(calls.size(), 3U);
    EXPECT_FALSE(other->isFinished());

    // A finished session has nothing to cancel.
    send(other->id(), doneEvent("/v/done.mp4"));
    // The session already has its outcome, so this cancel must neither call the host nor replace
    // the result.
    other->cancel();
    settleChannels();
    EXPECT_EQ(calls.size(), 3U);
    EXPECT_EQ(runTask(other->result()).path, QStringLiteral("/v/done.mp4"));
}

TEST_F(XVideoExporterTest, ErrorEventsFailTheResultWithTheirCode) {
    // The last two cases get a code from the app side: an error without a code and a "done"
    // without its numbers both become export_failed, but only the second has a message.
    const struct {
        const char* name;
        ValueMap event;
        QString code;
        std::optional<QString> message;
    } cases[] = {
        {"with code and message",
         {{QStringLiteral("type"), "error"},
          {QStringLiteral("code"), "bad_trim"},
          {QStringLiteral("message"), "empty trim range"}},
         QStringLiteral("bad_trim"),
         QStringLiteral("empty trim range")},
        {"without a code",
         {{QStringLiteral("type"), "error"}},
         QStringLiteral("export_failed"),
         std::nullopt},
        {"done without its numbers",
         {{QStringLiteral("type"), "done"}, {QStringLiteral("path"), "/v/out.mp4"}},
         QStringLiteral("export_failed"),
         QStringLiteral("incomplete done event")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = exporter.start(bareRequest());
        // Each round has a single session, and the stream may close when it ends. Settling after
        // the new start lets the host get a sink again before the event is sent.
        settleChannels();
        send(session->id(), c.event);
        try {
            runTask(session->result());
            ADD_FAILURE() << "the export succeeded";
        } catch (const XVideoExportException& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Covers two ways for a start to fail: the host answers with an error, or no handler is there to
// answer. Both must end in the same code, so callers need not tell them apart.
TEST_F(XVideoExporterTest, AStartTheHostCannotTakeFailsWithStartFailed) {
    refuse = true;
    const auto refused = exporter.start(bareRequest());
    // Has no handlers on its host end, and is declared before the exporter that points into it.
    MessengerPair empty;
    XVideoExporter withoutHost(&empty.app());
    const auto unanswered = withoutHost.start(bareRequest());
    for (const auto& session : {refused, unanswered}) {
        try {
            runTask(session->result());
            ADD_FAILURE() << "the export succeeded";
        } catch (const XVideoExportException& error) {
            EXPECT_EQ(error.code(), QStringLiteral("start_failed"));
            // Some text must be there, but its wording is left open because the two failures
            // differ in it.
            EXPECT_TRUE(error.message() && !error.message()->isEmpty());
        }
    }
    // Without a message the text is just the code in brackets.
    EXPECT_EQ(XVideoExportException(QStringLiteral("start_failed")).text(),
              QStringLiteral("XVideoExportException(start_failed)"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
