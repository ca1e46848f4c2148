/*
 * Runs an EventChannel listener on the app end of a MessengerPair against a stream handler on the
 * host end. A listen travels to FakeStream, which keeps the sink it is given, and what goes into
 * that sink comes back to the callbacks of Received. Delivery needs turns of the event loop, so
 * the tests wait for a visible effect with waitUntil before they check anything that depends on
 * it. The last tests use raw method calls and a messenger that goes away early, to pin down the
 * edges of the protocol.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/event_channel.h"

#include <QThread>

#include <gtest/gtest.h>
#include <thread>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::waitUntil;

// The native side of a stream: remembers its sink and what it was asked.
struct FakeStream {
    EventSink sink;
    Value listenArguments;
    int listens = 0;
    int cancels = 0;
    std::optional<PlatformError> refuseListen;

    // The lambdas capture this, so the stream must stay where it is for as long as a channel can
    // call them.
    StreamHandler handler() {
        return StreamHandler{
            [this](const Value& arguments, EventSink newSink) -> std::optional<PlatformError> {
                ++listens;
                listenArguments = arguments;
                // A refusal is counted in listens and keeps its arguments, but leaves before the
                // sink is stored, so sink holds whatever it held before.
                if (refuseListen) {
                    return refuseListen;
                }
                sink = std::move(newSink);
                return std::nullopt;
            },
            [this](const Value&) -> std::optional<PlatformError> {
                ++cancels;
                return std::nullopt;
            }};
    }
};

struct Received {
    std::vector<Value> events;
    std::vector<PlatformError> errors;
    int done = 0;
    bool allOnMainThread = true;

    // The callbacks write into this object, so it has to outlive the deliveries made to them. The
    // thread check covers events and errors, not the end of the stream.
    EventListener listener() {
        // The &= makes one call on a wrong thread stick: later calls on the main thread cannot
        // turn the flag back to true.
        auto onMain = [this] { allOnMainThread &= QThread::currentThread() == qApp->thread(); };
        return EventListener{[this, onMain](const Value& event) {
                                 onMain();
                                 events.push_back(event);
                             },
                             [this, onMain](const PlatformError& error) {
                                 onMain();
                                 errors.push_back(error);
                             },
                             [this] { ++done; }};
    }
};

class EventChannelTest : public ::testing::Test {
protected:
    // The body runs once the members below are built, so stream is ready here although it is
    // declared after native.
    EventChannelTest() { native.setStreamHandler(stream.handler()); }

    // Declared before the two channels because they are built from its ends, which also means it
    // is destroyed after them.
    MessengerPair messengers;
    EventChannel native{messengers.host(), QStringLiteral("vexo/video/events")};
    EventChannel app{messengers.app(), QStringLiteral("vexo/video/events")};
    FakeStream stream;
    Received received;
};

TEST_F(EventChannelTest, ListeningStartsTheStreamAndEventsArriveInOrderOnTheMainThread) {
    auto subscription =
        app.listen(ValueMap{{QStringLiteral("handle"), Value(3)}}, received.listener());
    ASSERT_TRUE(waitUntil([&] { return stream.sink.isActive(); }));
    EXPECT_EQ(intArg(stream.listenArguments, QStringLiteral("handle")), 3);

    // The worker gets its own copy of the sink and so never touches stream, which belongs to the
    // main thread.
    std::thread worker([sink = stream.sink] {
        for (int i = 0; i < 50; ++i) {
            sink.success(ValueMap{{QStringLiteral("event"), Value("position")},
                                  {QStringLiteral("positionMs"), Value(i * 100)}});
        }
    });
    // The main thread is blocked here and cannot run its event loop, so the events are handled in
    // the wait that follows.
    worker.join();

    // An ASSERT, since the loop below indexes 50 elements; the last one, i = 49, must carry 4900.
    ASSERT_TRUE(waitUntil([&] { return received.events.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(intArg(received.events[i], QStringLiteral("positionMs")), i * 100);
    }
    EXPECT_TRUE(received.allOnMainThread);
}

TEST_F(EventChannelTest, CancellingStopsTheStream) {
    auto subscription = app.listen({}, received.listener());
    ASSERT_TRUE(waitUntil([&] { return stream.sink.isActive(); }));
    stream.sink.success(Value(1));
    ASSERT_TRUE(waitUntil([&] { return received.events.size() == 1; }));

    subscription.cancel();
    // Sent before the native side heard of the cancel: dropped on arrival.
    stream.sink.success(Value(2));
    ASSERT_TRUE(waitUntil([&] { return stream.cancels == 1; }));
    EXPECT_FALSE(stream.sink.isActive());
    // This one is sent into a sink that is already inactive, whereas 2 was sent while the cancel
    // was still under way.
    stream.sink.success(Value(3));
    // Without these turns the check below could pass merely because a stray event had not been
    // delivered yet.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(received.events, std::vector<Value>{Value(1)});
}

TEST_F(EventChannelTest, DestroyingTheSubscriptionCancels) {
    {
        auto subscription = app.listen({}, received.listener());
        ASSERT_TRUE(waitUntil([&] { return stream.sink.isActive(); }));
    }
    // No cancel() is called: the end of the inner scope alone has to bring the count to 1.
    EXPECT_TRUE(waitUntil([&] { return stream.cancels == 1; }));
}

TEST_F(EventChannelTest, ErrorsOnTheStreamReachTheErrorHandlerAndTheStreamGoesOn) {
    auto subscription = app.listen({}, received.listener());
    ASSERT_TRUE(waitUntil([&] { return stream.sink.isActive(); }));
    stream.sink.error(QStringLiteral("export_failed"), QStringLiteral("disk full"),
                      Value(ValueMap{{QStringLiteral("sessionId"), Value("s1")}}));
    stream.sink.success(Value("after"));
    stream.sink.endOfStream();

    // The end was sent last, so once it has arrived the error and the event sent before it must be
    // there too.
    ASSERT_TRUE(waitUntil([&] { return received.done == 1; }));
    ASSERT_EQ(received.errors.size(), 1U);
    EXPECT_EQ(received.errors[0].code, QStringLiteral("export_failed"));
    EXPECT_EQ(received.errors[0].message, QStringLiteral("disk full"));
    EXPECT_EQ(stringArg(received.errors[0].details, QStringLiteral("sessionId")),
              QStringLiteral("s1"));
    EXPECT_EQ(received.events, std::vector<Value>{Value("after")});
}

TEST_F(EventChannelTest, ARefusedListenReachesTheErrorHandler) {
    // Set before listening, because the fake reads it when the listen arrives.
    stream.refuseListen =
        PlatformError{QStringLiteral("permission_denied"), QStringLiteral("no camera"), Value()};
    auto subscription = app.listen({}, received.listener());
    ASSERT_TRUE(waitUntil([&] { return received.errors.size() == 1; }));
    EXPECT_EQ(received.errors[0].code, QStringLiteral("permission_denied"));
}

TEST_F(EventChannelTest, ListeningAgainStopsTheEarlierSinkFirst) {
    auto first = app.listen({}, received.listener());
    ASSERT_TRUE(waitUntil([&] { return stream.listens == 1 && stream.sink.isActive(); }));
    // A copy is needed, since the second listen overwrites stream.sink.
    const EventSink earlier = stream.sink;
    // The right-hand side runs before the assignment, so the second listen is made while the first
    // subscription still exists.
    first = app.listen({}, received.listener());
    ASSERT_TRUE(waitUntil([&] { return stream.listens == 2; }));
    EXPECT_FALSE(earlier.isActive());
    EXPECT_TRUE(stream.sink.isActive());
}

TEST(EventChannel, ListeningWhereNoPluginServesDeliversNothing) {
    MessengerPair messengers;
    Received received;
    auto subscription = EventChannel(messengers.app(), QStringLiteral("vexo/gallery/changes"))
                            .listen({}, received.listener());
    // There is no effect to wait for, so a fixed number of turns gives a wrong delivery its chance
    // to show.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(received.events.empty());
    EXPECT_TRUE(received.errors.empty());
}

TEST(EventChannel, CancelWithoutAListenerIsAnError) {
    MessengerPair messengers;
    FakeStream stream;
    EventChannel(messengers.host(), QStringLiteral("e")).setStreamHandler(stream.handler());
    // A plain method channel under the same name can send what EventChannel would not: a cancel
    // with no listen before it, and a method other than listen or cancel.
    MethodChannel raw(messengers.app(), QStringLiteral("e"));
    EXPECT_THROW(tovik::test::runTask(raw.invoke(QStringLiteral("cancel"))), PlatformException);
    EXPECT_THROW(tovik::test::runTask(raw.invoke(QStringLiteral("pause"))), MissingPluginException);
    // The stray cancel was turned down before it reached the stream handler.
    EXPECT_EQ(stream.cancels, 0);
}

TEST(EventChannel, ASubscriptionMayOutliveTheMessenger) {
    // Declared outside the block so that it is still alive after the messengers and the stream are
    // destroyed.
    EventSubscription subscription;
    {
        MessengerPair messengers;
        FakeStream stream;
        EventChannel(messengers.host(), QStringLiteral("e")).setStreamHandler(stream.handler());
        subscription = EventChannel(messengers.app(), QStringLiteral("e")).listen({}, {});
        ASSERT_TRUE(waitUntil([&] { return stream.sink.isActive(); }));
    }
    // With nobody left to tell, cancelling must still return normally and leave the subscription
    // inactive.
    subscription.cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(subscription.isActive());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
