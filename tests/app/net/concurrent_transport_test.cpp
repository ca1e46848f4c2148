/*
 * Tests ConcurrentTransport, the gate between callers and the Connection. It holds requests back
 * until authentication is reported, lets a few commands bypass it, and keeps at most 20 of the
 * others in flight. The tests send through the gate, read what reached the PipePeer, answer by
 * hand and drain events so that the waiting callers resume. They also cover how requests end when
 * the gate is closed, retired or destroyed, or when the connection is down.
 */
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "tests/app/net/pipe_link.h"
#include "tests/shared/qt_printers.h"
#include "tests/support/fake_time.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tovik;
using tovik::test::drainEvents;
using tovik::test::watch;

namespace {
namespace TOVIK_UNITY_ID {

// The connection needs a sink, but these tests send no notifications, so this one drops what it
// gets.
class NoNotifications final : public NotificationSink {
public:
    void dispatch(std::uint16_t, const proto::Bytes&) override {}
};

// Awaits `result` and notes how it ended in `events`.
QCoro::Task<void> noteOutcome(QCoro::Task<proto::Bytes> result, std::vector<QString>& events) {
    // The task is held by value in the coroutine's frame, but events is a reference, so the vector
    // must outlive the call. A refusal is noted by its code and other RPC failures by their full
    // text.
    try {
        co_await std::move(result);
        events.push_back(QStringLiteral("caller ok"));
    } catch (const RpcServerException& refusal) {
        events.push_back(QStringLiteral("caller refused %1").arg(refusal.code()));
    } catch (const RpcException& failure) {
        events.push_back(QStringLiteral("caller ") + failure.toString());
    }
}

class ConcurrentTransportTest : public ::testing::Test {
protected:
    ConcurrentTransportTest() {
        auto opened = watch(connection->open());
        drainEvents();
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow. Unlike the client's fixture, this one leaves the gate closed, and each test opens
        // it when needed.
        EXPECT_TRUE(opened->succeeded());
        peer = supply.lastPeer();
        peer->answerHeartbeats = true;
    }

    void TearDown() override {
        gate.reset();
        connection.reset();
        drainEvents();
    }

    auto send(std::uint16_t command, const QByteArray& payload = {}) {
        return watch(gate->send(command, payload));
    }

    // Taking the frames removes them from the peer, so a second call reports just what was sent
    // since the first.
    std::vector<std::uint16_t> commandsSent() {
        std::vector<std::uint16_t> commands;
        for (const auto& frame : peer->takeFrames()) {
            commands.push_back(frame.code);
        }
        return commands;
    }

    tovik::test::FakeTime time;
    tovik::test::LinkSupply supply;
    NoNotifications notifications;
    std::unique_ptr<Connection> connection =
        std::make_unique<Connection>(supply.factory(), notifications);
    std::unique_ptr<ConcurrentTransport> gate = std::make_unique<ConcurrentTransport>(*connection);
    std::shared_ptr<tovik::test::PipePeer> peer;
};

TEST_F(ConcurrentTransportTest, OnlyHandshakeAndSignInPassBeforeAuthentication) {
    EXPECT_FALSE(gate->isOpen());
    // Sent first but held back, while the five commands after it go straight out. That leaves one
    // request in the queue and none of it on the wire.
    auto dialogs = send(72);
    for (const std::uint16_t command : {11, 12, 13, 21, 22}) {
        send(command);
    }
    EXPECT_EQ(commandsSent(), (std::vector<std::uint16_t>{11, 12, 13, 21, 22}));
    EXPECT_EQ(gate->queued(), 1);

    gate->markAuthReady();
    const auto frames = peer->takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 72);

    peer->respond(frames[0], 0, "dialogs");
    drainEvents();
    ASSERT_TRUE(dialogs->succeeded());
    EXPECT_EQ(dialogs->value->toByteArray(), "dialogs");
}

TEST_F(ConcurrentTransportTest, AtMostTwentyHeldBackRequestsAreInFlightInCallOrder) {
    gate->markAuthReady();
    std::vector<std::shared_ptr<tovik::test::Watched<proto::Bytes>>> results;
    for (int i = 0; i < 30; ++i) {
        results.push_back(send(91, QByteArray::number(i)));
    }
    std::vector<proto::Frame> outstanding = peer->takeFrames();
    // Of 30 requests 20 go out and 10 wait, because no answer has come back yet.
    ASSERT_EQ(outstanding.size(), 20u);
    EXPECT_EQ(gate->inFlight(), 20);
    EXPECT_EQ(gate->queued(), 10);

    // The bypassing commands don't count against the limit.
    send(22);
    EXPECT_EQ(commandsSent(), std::vector<std::uint16_t>{22});

    std::vector<QByteArray> order;
    while (!outstanding.empty()) {
        // A copy, because the next line erases the element it comes from.
        const proto::Frame oldest = outstanding.front();
        outstanding.erase(outstanding.begin());
        order.push_back(oldest.payload.toByteArray());
        peer->respond(oldest);
        drainEvents();
        // Each answer frees one slot, and the gate fills it from the queue. The number outstanding
        // goes from 20 to 19 and back to 20 ten times, then falls to 0 once the queue is empty.
        for (const auto& frame : peer->takeFrames()) {
            outstanding.push_back(frame);
        }
        EXPECT_LE(outstanding.size(), 20u);
    }
    ASSERT_EQ(order.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        // The payloads were numbered when they were sent, so this shows that waiting requests
        // leave in the order of the calls.
        EXPECT_EQ(order[i], QByteArray::number(i));
        EXPECT_TRUE(results[i]->succeeded());
    }
    EXPECT_EQ(gate->inFlight(), 0);
}

TEST_F(ConcurrentTransportTest, RefusalsReachTheObserverBeforeTheCaller) {
    std::vector<QString> events;
    gate->onRefused = [&](const RpcServerException& refusal) {
        events.push_back(
            QStringLiteral("observer %1 for %2").arg(refusal.code()).arg(refusal.command()));
    };
    gate->markAuthReady();

    // The returned task is dropped, but the coroutine runs on and writes to events when the answer
    // arrives. The shared vector is what makes the order of observer and caller visible.
    noteOutcome(gate->send(91, {}), events);
    peer->respond(peer->takeFrames().back(), 1006);
    drainEvents();
    noteOutcome(gate->send(22, {}), events); // bypassing commands are observed too
    peer->respond(peer->takeFrames().back(), 1000);
    drainEvents();
    EXPECT_EQ(events, (std::vector<QString>{"observer 1006 for 91", "caller refused 1006",
                                            "observer 1000 for 22", "caller refused 1000"}));

    events.clear();
    // A timeout is not a refusal by the gateway, so the observer stays silent and only the
    // caller's line appears.
    noteOutcome(gate->send(92, {}), events);
    time.advance(15s);
    drainEvents();
    EXPECT_EQ(events, std::vector<QString>{
                          "caller RpcTimeoutException(command=92, timeout=0:00:15.000000)"});
}

TEST_F(ConcurrentTransportTest, RetiredGateEndsEarlierRequestsAndDeliversLaterOnes) {
    int refusalsSeen = 0;
    gate->onRefused = [&](const RpcServerException&) { ++refusalsSeen; };
    auto waiting = send(72); // held back: the gate is closed
    gate->markAuthReady();
    auto refusedLater = send(91);
    // Closes the gate before sending, so 92 is still queued when the gate is retired. Together
    // with the other two, this covers a request that was released from the queue, one sent
    // directly and one that never left.
    auto closedGateWaiter = [&] {
        gate->markAuthLost();
        return send(92);
    }();

    // Retiring draws a line and does not shut the gate for good: requests made before it end as
    // "retired", while 93, made after it, is held and delivered as usual.
    gate->retire();
    auto afterRetire = send(93);
    gate->markAuthReady();
    const auto frames = peer->takeFrames();
    ASSERT_EQ(frames.size(), 3u); // 72, 91, then 93; 92 was dropped by retire
    // The peer answers the two earlier requests as well. Their callers still see "retired", and
    // the 1006 does not reach the observer.
    peer->respond(frames[0], 0, "dialogs");
    peer->respond(frames[1], 1006);
    peer->respond(frames[2], 0, "fresh");
    drainEvents();

    for (const auto& earlier : {waiting, refusedLater, closedGateWaiter}) {
        ASSERT_TRUE(earlier->failed());
        EXPECT_EQ(earlier->errorAs<RpcUnavailableException>()->causeText(), "retired");
    }
    EXPECT_EQ(refusalsSeen, 0);
    ASSERT_TRUE(afterRetire->succeeded());
    EXPECT_EQ(afterRetire->value->toByteArray(), "fresh");
}

TEST_F(ConcurrentTransportTest, MarkAuthLostTwiceKeepsOneClosedGate) {
    gate->markAuthReady();
    auto sentBefore = send(91);
    const auto first = peer->takeFrames();
    ASSERT_EQ(first.size(), 1u);

    gate->markAuthLost();
    gate->markAuthLost();
    EXPECT_FALSE(gate->isOpen());
    auto held = send(92);
    EXPECT_TRUE(peer->takeFrames().empty());

    // A request sent before the gate closed is finished by the connection.
    peer->respond(first[0], 0, "answer");
    drainEvents();
    EXPECT_TRUE(sentBefore->succeeded());

    gate->markAuthReady();
    // Opening twice must not release the queue twice, so 92 is expected on the wire once.
    gate->markAuthReady(); // on an open gate: only pumps
    const auto released = peer->takeFrames();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].code, 92);
}

TEST_F(ConcurrentTransportTest, ConnectionErrorsPassThroughAndFreeTheirSlots) {
    auto closing = watch(connection->close());
    drainEvents();
    std::vector<std::shared_ptr<tovik::test::Watched<proto::Bytes>>> results;
    // 100 is well above the limit of 20. If a failed request kept its slot, the first 20 would
    // block the gate and the other 80 would stay queued.
    for (int i = 0; i < 100; ++i) {
        results.push_back(send(91));
    }
    gate->markAuthReady();
    drainEvents();

    for (const auto& result : results) {
        ASSERT_TRUE(result->failed());
        EXPECT_EQ(result->errorText(), "RpcUnavailableException(command=91, cause=not connected)");
    }
    EXPECT_EQ(gate->inFlight(), 0);
    EXPECT_EQ(gate->queued(), 0);
}

TEST_F(ConcurrentTransportTest, DestroyedGateEndsItsRequestsWithoutTouchingItself) {
    gate->markAuthReady();
    auto inFlight = send(91);
    gate->markAuthLost();
    auto queued = send(92);
    auto bypassing = send(22);
    // Holds 91 and 22 in that order; 92 was queued behind the closed gate and did not go out.
    const auto frames = peer->takeFrames();

    // The coroutines of 91 and 22 are still waiting for answers and resume after the gate is gone,
    // so they must not use its members then. Request 91 ends as "retired" even though it is
    // answered, while 22 bypassed the gate and still gets its result.
    gate.reset();
    drainEvents();
    ASSERT_TRUE(queued->failed());
    EXPECT_EQ(queued->errorAs<RpcUnavailableException>()->causeText(), "retired");

    peer->respond(frames[0]);
    peer->respond(frames[1], 0, "signed in");
    drainEvents();
    ASSERT_TRUE(inFlight->failed());
    EXPECT_EQ(inFlight->errorAs<RpcUnavailableException>()->causeText(), "retired");
    ASSERT_TRUE(bypassing->succeeded());
    EXPECT_EQ(bypassing->value->toByteArray(), "signed in");
}

} // namespace TOVIK_UNITY_ID
} // namespace
