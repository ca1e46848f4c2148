/*
 * Checks the height a Keyboard model reports for the bottom of the view, with and without an emoji
 * panel open, and the interactive dismiss calls it passes to its host. The host lambdas answer
 * from plain fields, so a test changes a field, runs a frame of fake time and reads the model.
 * Tracker heights, device insets and the panel's own fractions all feed the result. Where a table
 * runs on the shared fixture model, each round first has to undo or overwrite what the last one
 * left.
 */
#include "app/core/platform/device.h"
#include "app/models/keyboard.h"
#include "tests/support/fake_time.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <gtest/gtest.h>

using tovik::Device;
using tovik::Keyboard;
using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

// A keyboard model over a tracker whose host reports what the test sets, in a 393 x 852 view.
class KeyboardTest : public ::testing::Test {
protected:
    // The lambdas capture this and read the fields at the time of the call, so a test can change a
    // field without building the tracker again. They must not outlive the fixture.
    vexo::KeyboardFunctions host() {
        vexo::KeyboardFunctions f;
        f.height = [this] { return live; };
        f.systemHeight = [this] { return system; };
        f.isTracking = [this] { return tracking; };
        f.enableInteractiveDismiss = [this](double value) {
            dismiss << QStringLiteral("enable %1").arg(value);
        };
        f.disableInteractiveDismiss = [this] { dismiss << QStringLiteral("disable"); };
        return f;
    }
    // The tracker reads the host on its next frame.
    void keyboardAt(double height, double systemHeight) {
        // Both values are written before the frame so that it sees them together. They are
        // separate parameters because they can differ, as 90 and 100 do in the drag test.
        live = height;
        system = systemHeight;
        tracker.scheduleFrame();
        time.frame();
    }

    // Members are built in this order and destroyed in reverse. host() runs while tracker is
    // initialised and captures the fields above it, and keyboard is built from tracker and device,
    // so it has to stay last.
    FakeTime time;
    double live = 0;
    double system = 0;
    int tracking = 0;
    QStringList dismiss;
    vexo::XKeyboard tracker{host()};
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    Device device{{}, insets, lifecycle};
    Keyboard keyboard{tracker, device};
};

// The expected height is a base plus 160 while searching. The base is 280 until a keyboard has
// been seen, then the height of that keyboard, and a live keyboard during the search takes its
// place: 280 + 160 = 440, 300 + 160 = 460, 320 + 160 = 480.
TEST_F(KeyboardTest, PanelOpeningHeights) {
    struct Case {
        const char* name;
        double seenKeyboard; // 0: none seen yet
        double liveWhileSearching;
        bool searching;
        double compact;
    };
    for (const Case& c : {Case{"no keyboard seen", 0, 0, false, 280},
                          Case{"no keyboard seen, searching", 0, 0, true, 440},
                          Case{"keyboard of 300 seen", 300, 0, false, 300},
                          Case{"seen 300, live 320 while searching", 300, 320, true, 480},
                          Case{"seen 300, searching without a live one", 300, 0, true, 460}}) {
        // Each case gets its own clock, tracker and model, because the shared model would remember
        // a keyboard seen in an earlier case. This clock hides the fixture's member of the same
        // name.
        FakeTime time;
        double liveNow = 0, systemNow = 0;
        vexo::KeyboardFunctions f;
        f.height = [&] { return liveNow; };
        f.systemHeight = [&] { return systemNow; };
        vexo::XKeyboard localTracker(f);
        Keyboard local(localTracker, device);
        if (c.seenKeyboard > 0) {
            liveNow = systemNow = c.seenKeyboard;
            time.frame();
            local.showEmojiKeyboard(); // opens as tall as the keyboard it replaces
            // Only the system height carries the keyboard used for searching; the other height
            // stays 0. The 480 case therefore fails if the model takes its base from the wrong
            // one.
            liveNow = 0;
            systemNow = c.liveWhileSearching;
            time.frame();
        } else {
            local.showEmojiKeyboard();
        }
        local.setEmojiSearchActive(c.searching);
        EXPECT_EQ(local.emojiCompactHeight(), c.compact) << c.name;
        EXPECT_EQ(local.height(), c.compact) << c.name;
    }
}

TEST_F(KeyboardTest, ExpansionAndDismissalFractions) {
    keyboard.showEmojiKeyboard(); // compact 280
    keyboard.setComposerHeight(50);
    // The view height less 56 and the composer's 50 leaves 746, so the distance from the compact
    // height is 746 - 280 = 466.
    const double expanded = 852 - 0 - 56 - 50;
    EXPECT_EQ(keyboard.emojiExpandedHeight(), expanded);
    EXPECT_EQ(keyboard.emojiExpansionDistance(), expanded - 280);
    struct Case {
        double expansion;
        double dismissal;
        double height;
        double inset;
    };
    // Half expanded gives 280 + 233 = 513. Once dismissal is above 0 the height is counted from
    // the compact one and expansion no longer adds to it: 280 * 0.75 = 210, although expansion was
    // set to 0.5.
    for (const Case& c : {Case{0, 0, 280, 280}, Case{0.5, 0, 280 + 0.5 * (expanded - 280), 280},
                          Case{1, 0, expanded, 280}, Case{0.5, 0.25, 210, 210}, Case{0, 1, 0, 0}}) {
        keyboard.setEmojiExpansionFraction(c.expansion);
        keyboard.setEmojiDismissFraction(c.dismissal);
        EXPECT_DOUBLE_EQ(keyboard.height(), c.height) << c.expansion << " " << c.dismissal;
        // An expanded panel covers the content instead of pushing it up.
        EXPECT_DOUBLE_EQ(keyboard.insetHeight(), c.inset) << c.expansion << " " << c.dismissal;
    }
    keyboard.setEmojiDismissFraction(3);
    EXPECT_EQ(keyboard.dismissal(), 1); // clamped
}

TEST_F(KeyboardTest, FractionsChangeOnlyWhileShownAndNotifyOnlyOnChange) {
    int notified = 0;
    auto stop = vexo::subscribe(keyboard, [&] { ++notified; });
    keyboard.setEmojiExpansionFraction(0.4);
    keyboard.setEmojiDismissFraction(0.4);
    EXPECT_EQ(keyboard.expansion(), 0);
    EXPECT_EQ(keyboard.dismissal(), 0);
    EXPECT_EQ(notified, 0);
    keyboard.showEmojiKeyboard();
    keyboard.setEmojiExpansionFraction(0.4);
    keyboard.setEmojiExpansionFraction(0.4);
    // One notification comes from showing the panel and one from the first 0.4; the repeated value
    // adds none.
    EXPECT_EQ(notified, 2);
    keyboard.setComposerHeight(60); // expanded: the expanded height changed
    EXPECT_EQ(notified, 3);
    keyboard.hideEmojiKeyboard(); // everything back to its start
    EXPECT_EQ(keyboard.expansion(), 0);
    EXPECT_FALSE(keyboard.emojiShown());
    keyboard.setComposerHeight(70); // not expanded: nothing to tell
    EXPECT_EQ(notified, 4);
}

TEST_F(KeyboardTest, FreezeAndThawRemapTheFractionsUnderANewCompactHeight) {
    struct Case {
        const char* name;
        double newCompact;
        double expectedExpansion; // as a share of the new distance, or -1
        double expectedDismissal;
    };
    // The panel stays 300 tall on screen while the compact height under it changes. At 260 the
    // extra 40 becomes expansion, at 400 the panel is short by a quarter and 400 * (1 - 0.25) =
    // 300 becomes dismissal, and at 300 both stay 0.
    for (const Case& c : {Case{"compact shrinks", 260, 40, 0}, Case{"compact grows", 400, 0, 0.25},
                          Case{"unchanged", 300, 0, 0}}) {
        // All cases share one model, so hiding the panel first clears the fractions left by the
        // previous thaw.
        keyboard.hideEmojiKeyboard();
        keyboardAt(300, 300);
        keyboard.showEmojiKeyboard();
        keyboardAt(0, 0);
        ASSERT_EQ(keyboard.emojiCompactHeight(), 300) << c.name;
        EXPECT_TRUE(keyboard.freezeEmojiCompact()) << c.name;
        EXPECT_FALSE(keyboard.freezeEmojiCompact()) << c.name; // already frozen
        keyboardAt(c.newCompact, c.newCompact); // the keyboard changed size under the panel
        keyboardAt(0, 0);
        EXPECT_EQ(keyboard.emojiCompactHeight(), 300) << c.name; // still frozen
        keyboard.thawEmojiCompact(true);
        EXPECT_EQ(keyboard.emojiCompactHeight(), c.newCompact) << c.name;
        EXPECT_DOUBLE_EQ(keyboard.expansion(),
                         c.expectedExpansion / keyboard.emojiExpansionDistance())
            << c.name;
        EXPECT_DOUBLE_EQ(keyboard.dismissal(), c.expectedDismissal) << c.name;
        EXPECT_DOUBLE_EQ(keyboard.height(), 300) << c.name; // what shows stays where it was
    }
    int notified = 0;
    auto stop = vexo::subscribe(keyboard, [&] { ++notified; });
    keyboard.thawEmojiCompact(true); // nothing frozen: nothing happens
    EXPECT_EQ(notified, 0);
}

TEST_F(KeyboardTest, WithoutAPanelTheBottomIsTheKeyboardOrTheViewInset) {
    EXPECT_EQ(keyboard.height(), 0);
    device.viewPadding().setValue({0, 0, 0, 20});
    EXPECT_EQ(keyboard.layoutInset(), 20); // never below the bottom view padding
    device.viewInsets().setValue({0, 0, 0, 150});
    EXPECT_EQ(keyboard.height(), 150);
    keyboardAt(100, 100);
    EXPECT_EQ(keyboard.height(), 150);
    // After an interactive drag the bottom follows the tracker until the inset catches up.
    tracking = 1;
    // The flag has to be set while this frame reads the heights; that is what marks the 90 as a
    // drag and lets it win over the inset of 150.
    keyboardAt(90, 100);
    tracking = 0;
    EXPECT_EQ(keyboard.height(), 90);
    device.viewInsets().setValue({0, 0, 0, 90});
    EXPECT_EQ(keyboard.height(), 90);
    // The inset met the tracker at 90, so it leads again, and 160 counts although the tracker last
    // reported 90.
    device.viewInsets().setValue({0, 0, 0, 160});
    EXPECT_EQ(keyboard.height(), 160);
}

TEST_F(KeyboardTest, InteractiveDismissCanBeHeldAndReleased) {
    // Holding sends a disable, and releasing sends the latest remembered value, here 70 rather
    // than the 64 in force before the hold. Disabling forgets the value, so the last release logs
    // nothing.
    keyboard.enableInteractiveDismiss(64);
    keyboard.holdInteractiveDismiss();
    keyboard.enableInteractiveDismiss(70); // remembered, not passed on while held
    keyboard.releaseInteractiveDismiss();
    keyboard.disableInteractiveDismiss();
    keyboard.releaseInteractiveDismiss(); // nothing remembered any more
    EXPECT_EQ(dismiss, (QStringList{"enable 64", "disable", "enable 70", "disable"}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
