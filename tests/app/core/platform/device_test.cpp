/*
 * Checks the values a Device reports for its view, its app state and its insets. Each case builds
 * the insets tracker and a manually driven lifecycle first and passes both to the Device, then
 * changes those sources and looks at the Device's observable values and at how often listeners
 * were told.
 */
#include "app/core/platform/device.h"
#include "vexo/src/core/app_lifecycle.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(Device, WithoutAViewUsesTheDefaults) {
    vexo::XInsets insets([] { return vexo::EdgeInsets{}; });
    vexo::ManualAppLifecycle lifecycle;
    Device device({}, insets, lifecycle);
    EXPECT_EQ(device.size(), QSizeF(393, 852));
    EXPECT_EQ(device.dpr(), 1.0);
    EXPECT_EQ(device.refreshRate(), 60.0);
    // One second divided by 60 is 16666.67 microseconds; the fraction is dropped.
    EXPECT_EQ(device.frameDuration(), std::chrono::microseconds(16'666));
    EXPECT_EQ(w(12), 12.0);
    EXPECT_EQ(device.radius(8), 8.0);
}

TEST(Device, ReadsTheMainViewAndFollowsTheLifecycle) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    vexo::XInsets insets([] { return vexo::EdgeInsets{}; });
    vexo::ManualAppLifecycle lifecycle;
    // The window is shown before this point because windowHandle gives null until a native window
    // exists.
    Device device([&] { return window.windowHandle(); }, insets, lifecycle);
    EXPECT_EQ(device.size(), QSizeF(800, 600));

    int changes = 0;
    device.state().addListener([&] { ++changes; });
    lifecycle.setResumed(false);
    EXPECT_EQ(device.state().value(), AppLifecycleState::inactive);
    lifecycle.setResumed(true);
    EXPECT_EQ(device.state().value(), AppLifecycleState::resumed);
    EXPECT_EQ(changes, 2);
}

TEST(Device, PaddingFollowsTheInsetsTracker) {
    vexo::EdgeInsets current{0, 20, 0, 0};
    vexo::XInsets insets([&] { return current; });
    vexo::ManualAppLifecycle lifecycle;
    Device device({}, insets, lifecycle);
    EXPECT_EQ(device.top().value(), 20);
    int topChanges = 0;
    device.top().addListener([&] { ++topChanges; });
    // Changing the variable alone notifies nobody; didChangeMetrics makes the tracker pick up the
    // new value.
    current = {0, 28, 0, 0};
    insets.didChangeMetrics();
    EXPECT_EQ(device.viewPadding().value().top, 28);
    EXPECT_EQ(device.top().value(), 28);
    EXPECT_EQ(topChanges, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
