/*
 * Tests how the window follows focus events from the host, and how orientation codes are mapped
 * and polled. The focus test plays the host on one end of a messenger pair and pushes events
 * through a captured sink, running the Qt event loop before it looks at the result. The
 * orientation tests use a fake clock and a variable that the notifier reads, so each polling
 * period is stepped by hand.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/window/x_sensor.h"
#include "vexo/src/window/x_window.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using tovik::test::FakeTime;
using vexo::DeviceOrientation;
using vexo::Value;
using vexo::ValueMap;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// The focused field is a Value rather than a bool so that a test can also send one of the wrong
// type.
Value focusEvent(Value focused, QString type = QStringLiteral("focus")) {
    return ValueMap{{QStringLiteral("type"), std::move(type)},
                    {QStringLiteral("focused"), std::move(focused)}};
}

TEST(XWindow, FollowsTheHostsFocusEventsAndIgnoresTheRest) {
    vexo::MessengerPair messengers;
    std::optional<vexo::EventSink> sink;
    // The host's handler is in place before the window listens, because onListen is where the test
    // gets the sink it sends events through.
    vexo::EventChannel(messengers.host(), vexo::XWindow::kEventChannel)
        .setStreamHandler(
            {.onListen = [&](const Value&,
                             vexo::EventSink events) -> std::optional<vexo::PlatformError> {
                 sink = events;
                 return std::nullopt;
             },
             .onCancel = {}});
    vexo::XWindow window;
    EXPECT_TRUE(window.focused().value()); // before any event
    window.listen(messengers.app());
    QCoreApplication::processEvents();
    ASSERT_TRUE(sink.has_value());

    int notified = 0;
    auto stop = vexo::subscribe(window.focused(), [&] { ++notified; });
    // Each of these breaks one rule: no map at all, a string where a bool belongs, another event
    // type, and an empty value. Two of them say unfocused, so wrongly accepting either would show
    // in the value and the count.
    for (const Value& ignored :
         {Value(QStringLiteral("focus")), focusEvent(QStringLiteral("false")),
          focusEvent(false, QStringLiteral("resize")), Value()}) {
        sink->success(ignored);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.focused().value());
    EXPECT_EQ(notified, 0);

    sink->success(focusEvent(false));
    sink->success(focusEvent(false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.focused().value());
    EXPECT_EQ(notified, 1); // two equal events notify once

    window.setFocused(true); // fed from elsewhere (the application's state)
    EXPECT_TRUE(window.focused().value());
    EXPECT_EQ(notified, 2);
}

TEST(XSensor, CodesMapToOrientations) {
    EXPECT_EQ(vexo::XSensor::orientationFromCode(0), DeviceOrientation::portraitUp);
    EXPECT_EQ(vexo::XSensor::orientationFromCode(1), DeviceOrientation::landscapeLeft);
    EXPECT_EQ(vexo::XSensor::orientationFromCode(2), DeviceOrientation::portraitDown);
    EXPECT_EQ(vexo::XSensor::orientationFromCode(3), DeviceOrientation::landscapeRight);
    // A code outside 0 to 3 falls back to portraitUp.
    EXPECT_EQ(vexo::XSensor::orientationFromCode(7), DeviceOrientation::portraitUp);
    // This host exports no orientation function.
    EXPECT_EQ(vexo::XSensor::orientation(), DeviceOrientation::portraitUp);
}

TEST(XSensor, PollsOnlyWhileSomebodyListens) {
    FakeTime time;
    DeviceOrientation current = DeviceOrientation::portraitUp;
    vexo::OrientationNotifier notifier([&] { return current; });
    int notified = 0;
    time.advance(500ms);
    EXPECT_FALSE(notifier.polling());

    auto stop = notifier.listen([&] { ++notified; });
    EXPECT_TRUE(notifier.polling());
    current = DeviceOrientation::landscapeLeft;
    time.advance(100ms); // reported within one polling period
    EXPECT_EQ(notifier.value(), DeviceOrientation::landscapeLeft);
    EXPECT_EQ(notified, 1);
    // Further polls read the same orientation, and only a change may notify.
    time.advance(300ms);
    EXPECT_EQ(notified, 1);

    stop();
    EXPECT_FALSE(notifier.polling());
    // Changes while nobody listens, so the count has to stay at 1 until polling starts again.
    current = DeviceOrientation::portraitDown;
    time.advance(300ms);
    EXPECT_EQ(notified, 1);
    auto again = notifier.listen([&] { ++notified; });
    EXPECT_EQ(notified, 1); // no notification on listening again
    // The first poll after listening again finds portraitDown where landscapeLeft was last
    // reported, so the change missed in between is notified now.
    time.advance(100ms);
    EXPECT_EQ(notified, 2);
    again();
}

} // namespace TOVIK_UNITY_ID
} // namespace
