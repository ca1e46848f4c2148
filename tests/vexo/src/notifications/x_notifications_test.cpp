/*
 * Tests the app side of notifications against a fake host joined to it by a pair of in-process
 * messengers. Calls travel to the host over a method channel, where they are recorded and answered
 * with success or an error. Taps and authorization changes come back through an event sink, which
 * the host receives when the app starts to listen. Events pass through Qt's event loop, so tests
 * process events before they check what arrived.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/notifications/x_notifications.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueList;
using vexo::ValueMap;
using vexo::XNotification;
using vexo::XNotifications;

namespace {
namespace TOVIK_UNITY_ID {

// The host side: records the calls and serves the event stream.
class NotificationsHost {
public:
    // The channel objects are temporaries; the handlers stay registered with the messenger. Both
    // handlers capture `this`, so the host must stay at its address while messages can arrive.
    explicit NotificationsHost(vexo::MessengerPair& messengers) {
        vexo::MethodChannel(messengers.host(), XNotifications::kChannel)
            .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
                // Recorded before the answer is chosen, so refused calls count too.
                calls.push_back(call);
                if (refuse) {
                    result.error(QStringLiteral("bad_args"),
                                 QStringLiteral("show expects id/title/body"));
                } else {
                    result.success();
                }
            });
        vexo::EventChannel(messengers.host(), XNotifications::kEventChannel)
            .setStreamHandler(
                {.onListen = [this](const Value&,
                                    vexo::EventSink events) -> std::optional<vexo::PlatformError> {
                     // Kept so that a test can send events at a time of its choosing. Returning
                     // nullopt accepts the listener.
                     sink = events;
                     return std::nullopt;
                 },
                 .onCancel = {}});
    }

    std::vector<vexo::MethodCall> calls;
    // Empty until the app's listen request has arrived.
    std::optional<vexo::EventSink> sink;
    bool refuse = false;
};

// Wraps the data as {"type": "tap", "data": ...}. Any Value is accepted, so tests can also send
// data that is not a map.
Value tap(Value data) {
    return ValueMap{{QStringLiteral("type"), Value("tap")}, {QStringLiteral("data"), data}};
}

TEST(XNotifications, ShowSendsAllFiveKeysAndWithdrawalsNameTheirNotification) {
    vexo::MessengerPair messengers;
    NotificationsHost host(messengers);
    XNotifications notifications(messengers.app());

    // Each call is run to completion before the next, which fixes the order in `calls`.
    runTask(notifications.show({.id = "d1:7", .title = "Bob", .body = "Hi"}));
    runTask(notifications.show({.id = "d1:8",
                                .title = "Team · Bob",
                                .body = "Lunch?",
                                .threadId = QStringLiteral("d1"),
                                .data = QMap<QString, QString>{{"dialogId", "d1"}},
                                .silent = true}));
    runTask(notifications.cancel(QStringLiteral("d1:8")));
    runTask(notifications.cancelByThread(QStringLiteral("d1")));

    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("show"));
    // Unset threadId and data are sent as null values, not left out, while `silent` is absent
    // unless it was requested; the map comparison would fail on a missing or extra key.
    EXPECT_EQ(host.calls[0].arguments, Value(ValueMap{{"id", Value("d1:7")},
                                                      {"title", Value("Bob")},
                                                      {"body", Value("Hi")},
                                                      {"threadId", Value()},
                                                      {"data", Value()}}));
    EXPECT_EQ(host.calls[1].arguments,
              Value(ValueMap{{"id", Value("d1:8")},
                             {"title", Value("Team · Bob")},
                             {"body", Value("Lunch?")},
                             {"threadId", Value("d1")},
                             {"data", Value(ValueMap{{"dialogId", Value("d1")}})},
                             {"silent", Value(true)}}));
    EXPECT_EQ(host.calls[2].method, QStringLiteral("cancel"));
    EXPECT_EQ(host.calls[2].arguments, Value(ValueMap{{"id", Value("d1:8")}}));
    EXPECT_EQ(host.calls[3].method, QStringLiteral("cancelByThread"));
    EXPECT_EQ(host.calls[3].arguments, Value(ValueMap{{"threadId", Value("d1")}}));
}

TEST(XNotifications, AHostErrorOrAMissingPlugInStillCompletes) {
    vexo::MessengerPair messengers;
    {
        // No handler is registered on the host side yet, so this call meets a missing plug-in. The
        // scope ends this object before the host appears.
        XNotifications alone(messengers.app());
        EXPECT_NO_THROW(runTask(alone.show({.id = "a", .title = "t", .body = "b"})));
    }
    NotificationsHost host(messengers);
    host.refuse = true;
    XNotifications notifications(messengers.app());
    EXPECT_NO_THROW(runTask(notifications.show({.id = "a", .title = "t", .body = "b"})));
    // The count is one because the earlier call is not replayed to the new host and the refused
    // one is not retried.
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST(XNotifications, TapsCarryTheirDataAsTextsAndAuthorizationTakesOnlyBooleans) {
    vexo::MessengerPair messengers;
    NotificationsHost host(messengers);
    XNotifications notifications(messengers.app());
    // Lets the listen request reach the host; without it there would be no sink to send through.
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.sink.has_value());

    std::vector<XNotifications::TapData> taps;
    auto stop = notifications.onTap([&](const auto& data) { taps.push_back(data); });
    // Values become texts, so the number 7 arrives as "7".
    host.sink->success(tap(ValueMap{{"dialogId", Value("d1")}, {"messageId", Value(7)}}));
    host.sink->success(tap(ValueList{Value("d1")}));
    host.sink->success(ValueMap{{"type", Value("tap")}});
    // An event that is not a map is dropped and yields no tap, so the five events sent here
    // produce three taps.
    host.sink->success(Value("tap"));
    // The integer 1 is not taken as true: the authorization state stays unset.
    host.sink->success(ValueMap{{"type", Value("authorization")}, {"granted", Value(1)}});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(taps[0], (XNotifications::TapData{{"dialogId", "d1"}, {"messageId", "7"}}));
    EXPECT_TRUE(taps[1].isEmpty()) << "data that is not a map reads as an empty map";
    EXPECT_TRUE(taps[2].isEmpty());
    EXPECT_FALSE(notifications.authorized().value().has_value());

    host.sink->success(ValueMap{{"type", Value("authorization")}, {"granted", Value(false)}});
    QCoreApplication::processEvents();
    // A real boolean is stored, and false is a known answer, distinct from the empty optional
    // before it.
    EXPECT_EQ(notifications.authorized().value(), std::optional<bool>(false));

    stop();
    // A well-formed tap, so the unchanged count can be put down to stop() and not to the event
    // being dropped.
    host.sink->success(tap(ValueMap{}));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(taps.size(), 3u) << "nothing reaches a listener that left";
}

} // namespace TOVIK_UNITY_ID
} // namespace
