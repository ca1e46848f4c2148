/*
 * Drives a Connection through its life against links whose far end the test holds, with a fake
 * clock so that timeouts, backoff and heartbeats need no real waiting. The fixture's open()
 * connects and returns the peer of the newest link, where a test reads the frames the client wrote
 * and delivers bytes back. Outcomes are collected through watch() and may need drainEvents() to
 * settle, so the usual step is to act, advance the clock, drain and then assert. A new Connection
 * numbers its requests from 1, and tests that build responses by hand rely on that.
 */
#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "tests/app/net/pipe_link.h"
#include "tests/shared/qt_printers.h"
#include "tests/support/fake_time.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace tovik;
using tovik::test::drainEvents;
using tovik::test::PipePeer;
using tovik::test::watch;

namespace {
namespace TOVIK_UNITY_ID {

// The id travels in the frame's code field, and seq is 0 because no request is being answered.
QByteArray notificationBytes(std::uint16_t id, const QByteArray& payload = {}) {
    return proto::encodeFrame({proto::FrameType::notification, id, 0, payload});
}

// The status takes the code field. The seq must equal that of a pending request, or the response
// matches nothing; on a fresh connection the first send() gets 1 and the second 2.
QByteArray responseBytes(std::uint32_t seq, const QByteArray& payload = {},
                         std::uint16_t status = 0) {
    return proto::encodeFrame({proto::FrameType::response, status, seq, payload});
}

// An error record whose `message` (field 1) is `text`.
QByteArray errorRecord(const QByteArray& text) {
    // 0x0a is the tag of field 1 as a length-delimited value. The length is written as a single
    // byte, which limits text to 127 bytes; "bad name" becomes 0a 08 followed by its eight
    // characters.
    return QByteArray(1, '\x0a') + QByteArray(1, static_cast<char>(text.size())) + text;
}

class RecordingSink final : public NotificationSink {
public:
    // Copies the payload and records the call before running the hook, so a hook that throws or
    // closes the connection still leaves its notification in the list.
    void dispatch(std::uint16_t id, const proto::Bytes& payload) override {
        received.emplace_back(id, payload.toByteArray());
        if (hook) {
            hook(id);
        }
    }

    std::vector<std::pair<std::uint16_t, QByteArray>> received;
    std::function<void(std::uint16_t)> hook;
};

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() {
        // Reads the member at each call, so a test can change jitter after the connection has been
        // built.
        connection->setJitterSource([this] { return jitter; });
    }

    // Destroys the connection while supply and sink are still alive, then drains so that whatever
    // it queued runs within this test and not the next.
    void TearDown() override {
        connection.reset();
        drainEvents();
    }

    // Uses EXPECT because the ASSERT macros do not compile in a function that returns a value;
    // after a failed open the test goes on with the last peer. Calling this on a connected
    // Connection replaces its link, which the tests that loop over cases make use of.
    std::shared_ptr<PipePeer> open() {
        auto opened = watch(connection->open());
        drainEvents();
        EXPECT_TRUE(opened->succeeded()) << opened->errorText().toStdString();
        return supply.lastPeer();
    }

    auto send(std::uint16_t command, const QByteArray& payload = {},
              std::optional<vexo::Duration> timeout = std::nullopt) {
        return watch(connection->send(command, payload, timeout));
    }

    const ConnectionState& state() const { return connection->state().value(); }

    // How far ahead the scheduled reconnect lies.
    std::chrono::milliseconds retryDelay() const {
        // Needs nextRetryAt to be set, so it may be called only while a reconnect is scheduled.
        return std::chrono::milliseconds(time.now().msecsTo(*state().nextRetryAt));
    }

    tovik::test::FakeTime time;
    tovik::test::LinkSupply supply;
    RecordingSink sink;
    double jitter = 0.5; // no jitter: every delay is its base
    // Declared last because it is built from supply and sink and has to be destroyed before them.
    std::unique_ptr<Connection> connection = std::make_unique<Connection>(supply.factory(), sink);
};

// The zero calls to the supply show that send() does not open a link by itself.
TEST_F(ConnectionTest, SendBeforeOpenFailsAtOnceAsNotConnected) {
    auto result = send(91);
    drainEvents();

    ASSERT_TRUE(result->failed());
    EXPECT_EQ(result->errorText(), "RpcUnavailableException(command=91, cause=not connected)");
    EXPECT_EQ(connection->inFlight().value(), 0);
    EXPECT_EQ(supply.calls(), 0);
}

TEST_F(ConnectionTest, RequestsGoOutAsFramesInCallOrder) {
    auto peer = open();
    send(91, "first");
    send(92, "second");

    // Read without draining first: the frames are written during send() itself, not from a queued
    // event.
    const auto frames = peer->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, proto::FrameType::request);
    EXPECT_EQ(frames[0].code, 91);
    EXPECT_EQ(frames[0].seq, 1u);
    EXPECT_EQ(frames[0].payload.toByteArray(), "first");
    EXPECT_EQ(frames[1].code, 92);
    EXPECT_EQ(frames[1].seq, 2u);
    EXPECT_EQ(connection->inFlight().value(), 2);
}

TEST_F(ConnectionTest, ResponseSplitOverThreeChunksCompletesWithTheLast) {
    auto peer = open();
    auto result = send(92);
    // The payload starts after a 13-byte header, which makes 25 bytes here. The cuts fall inside
    // the header (5 bytes), then 4 bytes into the payload (17 in total), and the last 8 bytes
    // complete the frame.
    const QByteArray bytes = responseBytes(1, "the messages");

    peer->deliver(bytes.left(5));
    drainEvents();
    EXPECT_FALSE(result->done);
    peer->deliver(bytes.mid(5, 12));
    drainEvents();
    EXPECT_FALSE(result->done);
    peer->deliver(bytes.mid(17));
    drainEvents();

    ASSERT_TRUE(result->succeeded());
    EXPECT_EQ(result->value->toByteArray(), "the messages");
    EXPECT_EQ(connection->inFlight().value(), 0);
}

TEST_F(ConnectionTest, TwoResponsesInOneChunkCompleteTheirOwnRequests) {
    auto peer = open();
    auto first = send(91);
    auto second = send(92);

    // The answers come in reverse order, so only matching by seq, not by arrival, gives each
    // request its own payload.
    peer->deliver(responseBytes(2, "for second") + responseBytes(1, "for first"));
    drainEvents();

    ASSERT_TRUE(first->succeeded());
    ASSERT_TRUE(second->succeeded());
    EXPECT_EQ(first->value->toByteArray(), "for first");
    EXPECT_EQ(second->value->toByteArray(), "for second");
}

TEST_F(ConnectionTest, ResponseStatusDecidesTheOutcome) {
    struct Case {
        std::uint16_t status;
        QByteArray payload;
        QString expected; // empty: success
        std::optional<QString> message;
    };
    // The 400 rows separate a missing message from an empty one: no payload gives nullopt, while a
    // record with empty text gives "", although both print alike. The record 0a 09 "ab" announces
    // nine bytes and holds two, so it yields no message but still the same exception. Its literal
    // is split because "\x09ab" would be read as one long hex escape. With status 1006 the message
    // stays unset even though the payload carries one.
    const std::vector<Case> cases = {
        {0, "payload", {}, std::nullopt},
        {501, {}, "RpcUnimplementedException(command=91)", std::nullopt},
        {400, errorRecord("bad name"),
         "RpcServerException(command=91, code=400, message=\"bad name\")", "bad name"},
        {400, {}, "RpcServerException(command=91, code=400)", std::nullopt},
        {400, errorRecord(""), "RpcServerException(command=91, code=400)", ""},
        {400,
         "\x0a\x09"
         "ab",
         "RpcServerException(command=91, code=400)", std::nullopt},
        {1006, errorRecord("ignored"), "RpcServerException(command=91, code=1006)", std::nullopt},
    };
    auto peer = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto result = send(91);
        // Answering the frame just taken supplies the right seq, which grows with each row because
        // all rows share one connection.
        peer->respond(peer->takeFrames().back(), c.status, c.payload);
        drainEvents();

        ASSERT_TRUE(result->done);
        if (c.expected.isEmpty()) {
            ASSERT_TRUE(result->succeeded());
            EXPECT_EQ(result->value->toByteArray(), c.payload);
            continue;
        }
        EXPECT_EQ(result->errorText(), c.expected);
        // Rows that fail with another exception type skip these checks; their text has already
        // been compared.
        if (auto refusal = result->errorAs<RpcServerException>()) {
            EXPECT_EQ(refusal->code(), c.status);
            EXPECT_EQ(refusal->message(), c.message);
        }
    }
}

TEST_F(ConnectionTest, EachCommandTimesOutAfterItsOwnLimit) {
    struct Case {
        std::uint16_t command;
        std::optional<vexo::Duration> named;
        vexo::Duration expected;
        QString text;
    };
    // Without a named timeout, command 72 gets 60 s and 91 gets 15 s. The order of the rows
    // matters: they share one clock, so the last starts at 75 s and ends at 85 s, before the
    // heartbeat due at 90 s. That is why heartbeats can go unanswered in that row.
    const std::vector<Case> cases = {
        {72, std::nullopt, 60s, "RpcTimeoutException(command=72, timeout=0:01:00.000000)"},
        {91, std::nullopt, 15s, "RpcTimeoutException(command=91, timeout=0:00:15.000000)"},
        {12, 10s, 10s, "RpcTimeoutException(command=12, timeout=0:00:10.000000)"},
    };
    auto peer = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Heartbeats answered, so that the link lives through the long waits.
        peer->answerHeartbeats = c.command != Connection::kHeartbeatCommand;
        auto result = send(c.command, {}, c.named);
        // Checks both sides of the limit: still open 1 ms before it, failed exactly on it.
        time.advance(c.expected - 1ms);
        drainEvents();
        EXPECT_FALSE(result->done);

        time.advance(1ms);
        drainEvents();
        ASSERT_TRUE(result->failed());
        EXPECT_EQ(result->errorText(), c.text);
        EXPECT_EQ(result->errorAs<RpcTimeoutException>()->timeout(), c.expected);
        EXPECT_EQ(connection->inFlight().value(), 0);
    }
}

TEST_F(ConnectionTest, LateResponseIsDroppedAndTheLinkStaysUsable) {
    auto peer = open();
    auto timedOut = send(91);
    time.advance(15s);
    drainEvents();
    ASSERT_TRUE(timedOut->errorAs<RpcTimeoutException>());

    // Seq 1 left the pending set when its request timed out, so this response finds no owner. It
    // must neither break the link nor complete the next request, which has seq 2.
    peer->deliver(responseBytes(1, "too late"));
    auto next = send(92);
    peer->deliver(responseBytes(2, "in time"));
    drainEvents();

    ASSERT_TRUE(next->succeeded());
    EXPECT_EQ(next->value->toByteArray(), "in time");
    EXPECT_EQ(connection->inFlight().value(), 0);
    EXPECT_EQ(state(), ConnectionState::connected());
}

TEST_F(ConnectionTest, SequenceNumbersSkipPendingOnesAndNeverUseZero) {
    auto peer = open();
    send(91);
    send(91);
    send(91);
    // Moves the counter back onto taken numbers: 1, 2 and 3 are pending, so the next request has
    // to pass over them to 4.
    connection->setNextSequence(1);
    send(91);
    EXPECT_EQ(peer->takeFrames().back().seq, 4u);

    connection->setNextSequence(0xFFFFFFFFu);
    send(91);
    send(91);
    auto frames = peer->takeFrames();
    EXPECT_EQ(frames[0].seq, 0xFFFFFFFFu);
    EXPECT_EQ(frames[1].seq, 5u) << "1 to 4 are pending, so the wrap lands on 5";

    // The counter's low 32 bits at 0 again, with 1 free this time.
    peer->respond({proto::FrameType::request, 91, 1, {}});
    // The counter is wider than the 32-bit seq on the wire. Its low half is 0 here, which is
    // passed over, so the request gets 1.
    connection->setNextSequence(0x1'0000'0000u);
    send(91);
    EXPECT_EQ(peer->takeFrames().back().seq, 1u);
}

// Fills seq 1 to 65,536 with pending requests. The search for a free number is bounded: it gives
// up after these although higher numbers are free, and the request fails with a logic_error
// instead of a connection error.
TEST_F(ConnectionTest, SequenceSpaceExhaustedFailsTheRequest) {
    open();
    connection->setNextSequence(1);
    for (int i = 0; i < 65'536; ++i) {
        send(91);
    }
    // Without going back to 1, the counter would stand past the pending block and the next send()
    // would find a free number at once.
    connection->setNextSequence(1);

    auto result = send(91);
    ASSERT_TRUE(result->failed());
    EXPECT_EQ(result->errorText(), "Connection._allocSeq: seq space exhausted");
    EXPECT_TRUE(result->errorAs<std::logic_error>());
}

TEST_F(ConnectionTest, LosingTheLinkFailsAllPendingRequestsInOneStep) {
    struct Case {
        const char* how;
        QString cause;
    };
    for (const Case& c : {Case{"error", "connection reset"}, Case{"done", "connection closed"}}) {
        SCOPED_TRACE(c.how);
        auto peer = open();
        std::vector<int> counts;
        // Subscribing does not call back with the current value, so the list starts at 1 with the
        // first send(). It is stopped before the reconnect to keep this link's counts apart.
        const auto stop = vexo::subscribe(
            connection->inFlight(), [&] { counts.push_back(connection->inFlight().value()); });
        auto a = send(91);
        auto b = send(92);
        auto c3 = send(72);

        // Wrapped in QByteArray to compare the characters; == on two char pointers would compare
        // addresses.
        if (QByteArray(c.how) == "error") {
            peer->fail(c.cause);
        } else {
            peer->finish();
        }
        drainEvents();
        stop();

        for (const auto& result : {a, b, c3}) {
            ASSERT_TRUE(result->failed());
            EXPECT_EQ(result->errorAs<RpcUnavailableException>()->causeText(), c.cause);
        }
        // The count drops from 3 straight to 0. An observer must not see 2 or 1, which would mean
        // requests were being removed one at a time.
        EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 0}));
        EXPECT_EQ(state().phase, ConnectionPhase::reconnecting);
        EXPECT_EQ(state().attempt, 1);
        EXPECT_EQ(retryDelay(), 1s);

        time.advance(1s); // reconnects for the next case
        drainEvents();
        ASSERT_EQ(state(), ConnectionState::connected());
    }
}

// The delay is base * (0.8 + 0.4 * r), rounded to whole milliseconds and then limited to 30 s. For
// 16 s and r = 0.75 the factor is 1.1, giving 17,600 ms; for 30 s and r near 1 the product is
// almost 36 s and is cut to 30 s.
TEST_F(ConnectionTest, JitterKeepsDelaysWithinTwentyPercentAndUnderThirtySeconds) {
    struct Case {
        vexo::Duration base;
        double r;
        vexo::Duration expected;
    };
    const std::vector<Case> cases = {
        {1s, 0.0, 800ms},      {1s, 0.5, 1000ms},       {1s, 0.999999, 1200ms},
        {1s, 0.25, 900ms},     {16s, 0.75, 17600ms},    {30s, 0.0, 24000ms},
        {30s, 0.999999, 30s},  {2s, 0.0000025, 1600ms}, // 1600.002 rounds down
        {1001ms, 0.5, 1001ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Connection::jittered(c.base, c.r), c.expected)
            << c.base.count() << " ms with r=" << c.r;
    }
}

TEST_F(ConnectionTest, ReconnectDelaysBackOffByAttemptUpToTheCap) {
    struct Case {
        double r;
        std::vector<std::chrono::milliseconds> delays;
    };
    // The base doubles from 1 s to 16 s and then stops at 30 s instead of 32 s. Jitter applies to
    // the capped base, so r = 0 gives 24 s at the end, while r near 1 would exceed the cap and
    // stays at 30 s.
    const std::vector<Case> cases = {
        {0.5, {1s, 2s, 4s, 8s, 16s, 30s, 30s}},
        {0.0, {800ms, 1600ms, 3200ms, 6400ms, 12800ms, 24s, 24s}},
        {0.999999, {1200ms, 2400ms, 4800ms, 9600ms, 19200ms, 30s, 30s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        jitter = c.r;
        // Of the seven failures, open() uses one and the first six retries the others, so the
        // seventh retry connects.
        for (int i = 0; i < 7; ++i) {
            supply.failNext();
        }
        auto opened = watch(connection->open());
        drainEvents();
        ASSERT_TRUE(opened->failed());

        std::vector<std::chrono::milliseconds> delays;
        for (int attempt = 1; attempt <= 7; ++attempt) {
            ASSERT_EQ(state().phase, ConnectionPhase::reconnecting);
            EXPECT_EQ(state().attempt, attempt);
            delays.push_back(retryDelay());
            time.advance(retryDelay());
            drainEvents();
        }
        EXPECT_EQ(delays, c.delays);
        // The eighth attempt succeeded and the count starts over.
        ASSERT_EQ(state(), ConnectionState::connected());
        supply.lastPeer()->finish();
        drainEvents();
        EXPECT_EQ(state().attempt, 1);
        // Each row gets a new Connection, so no attempt count or pending retry carries over. The
        // jitter source has to be set again because the fixture's constructor did so only for the
        // first one.
        TearDown();
        connection = std::make_unique<Connection>(supply.factory(), sink);
        connection->setJitterSource([this] { return jitter; });
    }
}

TEST_F(ConnectionTest, HeartbeatGoesOutEveryThirtySeconds) {
    auto peer = open();
    for (int beat = 0; beat < 3; ++beat) {
        time.advance(30s - 1ms);
        // Nothing goes out 1 ms early, and exactly one frame at 30 s. Each beat is answered below,
        // since an unanswered one would cost the link.
        EXPECT_TRUE(peer->takeFrames().empty());
        time.advance(1ms);
        const auto frames = peer->takeFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].code, 12);
        EXPECT_TRUE(frames[0].payload.isEmpty());
        peer->respond(frames[0]);
        drainEvents();
    }
    EXPECT_EQ(state(), ConnectionState::connected());
    EXPECT_EQ(supply.calls(), 1);
}

// The beat at 30 s gets no answer within 10 s, so at 40 s the link is dropped. The request sent at
// 30 s fails with the cause "recycled" and not with a timeout of its own, and the first retry
// follows 1 s later.
TEST_F(ConnectionTest, UnansweredHeartbeatRecyclesTheLink) {
    auto peer = open();
    time.advance(30s);
    auto waiting = send(92);
    time.advance(10s);
    drainEvents();

    ASSERT_TRUE(waiting->failed());
    EXPECT_EQ(waiting->errorText(), "RpcUnavailableException(command=92, cause=recycled)");
    EXPECT_TRUE(peer->closedByClient());
    EXPECT_EQ(state().phase, ConnectionPhase::reconnecting);
    EXPECT_EQ(state().attempt, 1);

    time.advance(1s);
    drainEvents();
    EXPECT_EQ(supply.calls(), 2);
    EXPECT_EQ(state(), ConnectionState::connected());
}

TEST_F(ConnectionTest, FailedOpenFollowedByAnotherOpenLeavesNoReconnectBehind) {
    supply.failNext();
    auto failed = watch(connection->open());
    drainEvents();
    ASSERT_TRUE(failed->failed());
    EXPECT_EQ(failed->errorText(), "connection refused");
    ASSERT_EQ(state().phase, ConnectionPhase::reconnecting);

    open();
    time.advance(5min);
    drainEvents();
    // The two calls are the refused open and the successful one. A retry left over from the first
    // would show up as a third call, or as a second peer.
    EXPECT_EQ(supply.calls(), 2);
    EXPECT_EQ(supply.peers().size(), 1u);
}

TEST_F(ConnectionTest, CloseAndTearDownStopReconnectingAndDifferInTheAttemptsTheyLeave) {
    struct Case {
        const char* name;
        bool close;
        int nextAttempt;
        std::chrono::milliseconds nextDelay;
    };
    // After one lost link the count is 1. tearDown() resets it, so the next failure is attempt 1
    // with a 1 s delay; close() keeps it, so the next failure is attempt 2 with 2 s.
    for (const Case& c : {Case{"tearDown", false, 1, 1s}, Case{"close", true, 2, 2s}}) {
        SCOPED_TRACE(c.name);
        auto peer = open();
        auto pending = send(91);
        peer->fail("gone");
        drainEvents();
        ASSERT_EQ(state().attempt, 1);

        auto done = watch(c.close ? connection->close() : connection->tearDown());
        drainEvents();
        EXPECT_TRUE(done->succeeded());
        EXPECT_EQ(state(), ConnectionState::disconnected());
        const int calls = supply.calls();
        // Far beyond the 30 s cap on delays, so a retry that was still scheduled would have fired.
        time.advance(5min);
        drainEvents();
        EXPECT_EQ(supply.calls(), calls);

        supply.failNext();
        watch(connection->open());
        drainEvents();
        EXPECT_EQ(state().attempt, c.nextAttempt);
        EXPECT_EQ(retryDelay(), c.nextDelay);
        // The successful retry sets the count back, so the next row starts from the same state.
        time.advance(c.nextDelay);
        drainEvents();
        ASSERT_EQ(state(), ConnectionState::connected());
    }
}

TEST_F(ConnectionTest, CloseAndTearDownFailWhatIsPendingWithTheirCause) {
    for (const bool close : {false, true}) {
        auto peer = open();
        auto pending = send(91);
        auto done = watch(close ? connection->close() : connection->tearDown());
        drainEvents();
        EXPECT_EQ(pending->errorAs<RpcUnavailableException>()->causeText(),
                  close ? "connection closed" : "tear down");
        EXPECT_TRUE(peer->closedByClient());
        EXPECT_EQ(connection->inFlight().value(), 0);
    }
}

// recycle() does nothing unless connected: it neither opens a link when disconnected nor raises
// the attempt when already reconnecting. reconnectNow() does nothing while connected, but during
// reconnecting it starts the attempt without waiting, which is why the clock is not advanced.
TEST_F(ConnectionTest, RecycleAndReconnectNowActOnlyInTheirPhase) {
    connection->recycle();
    EXPECT_EQ(state(), ConnectionState::disconnected());
    EXPECT_EQ(supply.calls(), 0);

    auto peer = open();
    connection->reconnectNow();
    drainEvents();
    EXPECT_EQ(supply.calls(), 1);

    peer->finish();
    drainEvents();
    ASSERT_EQ(state().phase, ConnectionPhase::reconnecting);
    connection->recycle();
    EXPECT_EQ(state().attempt, 1);
    EXPECT_EQ(supply.calls(), 1);

    connection->reconnectNow();
    drainEvents();
    EXPECT_EQ(supply.calls(), 2);
    EXPECT_EQ(state(), ConnectionState::connected());
}

TEST_F(ConnectionTest, BrokenStreamFailsPendingRequestsAndRecyclesTheLink) {
    // The length is big-endian in bytes 9 to 12 and is 0 for this empty response, so setting the
    // first and last of them gives 04 00 00 01. Few bytes follow, so the frame has to be refused
    // from its header, without waiting for the announced payload.
    QByteArray oversized = responseBytes(9);
    oversized[9] = 0x04; // length 0x04000001: one byte over 64 MiB
    oversized[12] = 0x01;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString cause;
    };
    const std::vector<Case> cases = {
        {"wrong magic", QByteArray::fromHex("1234") + QByteArray(11, '\0'),
         "Invalid magic number: 0x1234"},
        {"oversized", oversized, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink outlives each row's link, so the previous row's notifications must go before
        // counting again.
        sink.received.clear();
        auto peer = open();
        auto pending = send(91);
        // The frame before the bad bytes must be handled, while the valid frame after them must be
        // dropped, because nothing behind a broken header can be trusted to start at a frame
        // boundary.
        peer->deliver(notificationBytes(17, "before") + c.bytes + notificationBytes(18));
        drainEvents();

        ASSERT_TRUE(pending->failed());
        const auto failure = pending->errorAs<RpcUnavailableException>();
        ASSERT_TRUE(failure);
        if (!c.cause.isEmpty()) {
            EXPECT_EQ(failure->causeText(), c.cause);
        }
        EXPECT_TRUE(peer->closedByClient());
        EXPECT_EQ(state().phase, ConnectionPhase::reconnecting);
        ASSERT_EQ(sink.received.size(), 1u) << "the frame before the bad bytes, once";
        EXPECT_EQ(sink.received[0].first, 17);

        time.advance(1s);
        drainEvents();
        // Bytes left over from the broken stream must not be put in front of the new link's data,
        // or this frame would not decode.
        supply.lastPeer()->deliver(notificationBytes(19));
        ASSERT_EQ(sink.received.size(), 2u);
        EXPECT_EQ(sink.received[1].first, 19);
    }
}

TEST_F(ConnectionTest, FailingNotificationIsSkippedAndTheRestOfTheChunkHandled) {
    // The throw happens after the sink has recorded id 17, so both notifications count. The
    // exception must stay with its own frame: the response behind it in the same chunk still
    // completes its request.
    sink.hook = [](std::uint16_t id) {
        if (id == 17) {
            throw std::runtime_error("callback failed");
        }
    };
    auto peer = open();
    auto pending = send(91);
    peer->deliver(notificationBytes(17) + notificationBytes(18) + responseBytes(1, "ok"));
    drainEvents();

    ASSERT_EQ(sink.received.size(), 2u);
    EXPECT_EQ(sink.received[1].first, 18);
    ASSERT_TRUE(pending->succeeded());
    EXPECT_EQ(state(), ConnectionState::connected());

    // If the throw had kept the earlier bytes in the buffer, this delivery would run 17 and 18
    // again.
    peer->deliver(notificationBytes(19));
    EXPECT_EQ(sink.received.size(), 3u) << "nothing handled twice";
}

TEST_F(ConnectionTest, NotificationCallbackThatClosesStopsTheChunk) {
    auto peer = open();
    std::shared_ptr<tovik::test::Watched<void>> closing;
    // Closes from inside deliver(), while the chunk is still being worked through. The next frame
    // is complete and valid but must not reach the sink once the connection is closed.
    sink.hook = [&](std::uint16_t id) {
        if (id == 11) {
            closing = watch(connection->close());
        }
    };
    peer->deliver(notificationBytes(11) + notificationBytes(12));
    drainEvents();

    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_TRUE(closing->succeeded());
    EXPECT_EQ(state(), ConnectionState::disconnected());
}

TEST_F(ConnectionTest, FramesOfOtherTypesAreIgnored) {
    auto peer = open();
    auto pending = send(91);
    // Both frames carry seq 1, the number of the pending request, so only their type keeps them
    // from completing it.
    peer->deliver(proto::encodeFrame({proto::FrameType::reserved, 0, 1, QByteArray("x")}) +
                  proto::encodeFrame({proto::FrameType::request, 91, 1, QByteArray("y")}));
    drainEvents();
    EXPECT_FALSE(pending->done);
    EXPECT_TRUE(sink.received.empty());
}

TEST_F(ConnectionTest, OpeningTimesOutAfterTenSecondsAndTheLateLinkIsClosed) {
    // The held link keeps open() waiting until release.complete(), which here comes after the 10 s
    // limit.
    auto release = supply.holdNext();
    auto opened = watch(connection->open());
    EXPECT_EQ(state(), ConnectionState::connecting());
    time.advance(10s - 1ms);
    drainEvents();
    EXPECT_FALSE(opened->done);

    time.advance(1ms);
    drainEvents();
    ASSERT_TRUE(opened->failed());
    EXPECT_TRUE(opened->errorAs<LinkError>());
    EXPECT_EQ(state().phase, ConnectionPhase::reconnecting);

    // The link arrives when its open has already failed. It must be closed without touching the
    // state, so the scheduled retry stays in place and brings a link of its own.
    release.complete(true);
    drainEvents();
    ASSERT_EQ(supply.peers().size(), 1u);
    EXPECT_TRUE(supply.peers()[0]->closedByClient());
    EXPECT_EQ(state().phase, ConnectionPhase::reconnecting);

    time.advance(1s);
    drainEvents();
    EXPECT_EQ(state(), ConnectionState::connected());
    EXPECT_FALSE(supply.lastPeer()->closedByClient());
}

TEST_F(ConnectionTest, LinkArrivingAfterCloseTearDownOrANewerOpenIsClosedAtOnce) {
    enum class Then { close, tearDown, openAgain };
    for (const Then then : {Then::close, Then::tearDown, Then::openAgain}) {
        SCOPED_TRACE(static_cast<int>(then));
        // Peers accumulate over the rows. In the openAgain row the second open() gets the entry at
        // this index, and the held link is appended only on release, so it is the last one.
        const auto peersBefore = supply.peers().size();
        auto release = supply.holdNext();
        auto opened = watch(connection->open());
        switch (then) {
        case Then::close:
            watch(connection->close());
            break;
        case Then::tearDown:
            watch(connection->tearDown());
            break;
        case Then::openAgain:
            open();
            break;
        }
        drainEvents();
        // The overtaken open fails at once, before its link is released.
        ASSERT_TRUE(opened->failed());
        EXPECT_TRUE(opened->errorAs<LinkError>());

        release.complete(true);
        drainEvents();
        const auto& late = supply.peers().back();
        EXPECT_TRUE(late->closedByClient());
        if (then == Then::openAgain) {
            EXPECT_EQ(state(), ConnectionState::connected());
            EXPECT_FALSE(supply.peers()[peersBefore]->closedByClient());
            EXPECT_TRUE(watch(connection->tearDown())->succeeded());
        } else {
            EXPECT_EQ(state(), ConnectionState::disconnected());
        }
    }
}

TEST_F(ConnectionTest, DestroyingTheConnectionEndsEverythingItStarted) {
    auto peer = open();
    auto pending = send(91);
    auto release = supply.holdNext();
    auto opened = watch(connection->open()); // gives up the first link, waits for the second

    connection.reset();
    // The link arrives after the Connection is gone, so whatever waits for it must not use the
    // destroyed object, yet still has to close the link.
    release.complete(true);
    drainEvents();

    ASSERT_TRUE(pending->failed());
    EXPECT_TRUE(pending->errorAs<RpcUnavailableException>());
    ASSERT_TRUE(opened->failed());
    EXPECT_TRUE(peer->closedByClient());
    EXPECT_TRUE(supply.lastPeer()->closedByClient());
}

TEST(ConnectionPhaseTest, TextForm) {
    EXPECT_EQ(toString(ConnectionPhase::disconnected), "ConnectionPhase.disconnected");
    EXPECT_EQ(toString(ConnectionPhase::reconnecting), "ConnectionPhase.reconnecting");
}

} // namespace TOVIK_UNITY_ID
} // namespace
