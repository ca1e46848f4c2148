// The session's focus flag, which read marking and the notifier read, follows the window facade
// (fed by the host's focus events) from the moment the wiring exists.

#include "app/shell/window_focus.h"
#include "vexo/src/window/x_window.h"

#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

TEST(WindowFocus, TheSessionFlagFollowsTheWindow) {
    vexo::XWindow window;
    window.setFocused(false);
    vexo::ValueEmitter<bool> sessionFocus(true);
    {
        tovik::WindowFocus wiring(window, sessionFocus);
        EXPECT_FALSE(sessionFocus.value()) << "taken over at once";
        window.handleEvent(vexo::ValueMap{{QStringLiteral("type"), QStringLiteral("focus")},
                                          {QStringLiteral("focused"), true}});
        EXPECT_TRUE(sessionFocus.value());
        window.setFocused(false);
        EXPECT_FALSE(sessionFocus.value());
    }
    window.setFocused(true);
    EXPECT_FALSE(sessionFocus.value()) << "the wiring ended with its owner";
}

} // namespace TOVIK_UNITY_ID
} // namespace
