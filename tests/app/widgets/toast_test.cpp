/*
 * Drives a toast host against a bare overlay widget, a router and a clock moved by hand, so that
 * timing, placement and replacement can be checked exactly. The fixture gives the host callbacks
 * for the overlay, the router and the bottom inset, and the tests change what lies behind them. A
 * test shows or holds a text, moves time forward, then measures the current toast or the widget
 * around it, which carries the opacity. A toast is removed by deferred deletion, so tests flush
 * those events before they expect none.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/pressable.h"
#include "app/widgets/toast.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/vexo/src/navi/test_screens.h"
#include "vexo/src/navi/x_router.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

class ToastTest : public ::testing::Test {
protected:
    // The callbacks capture this and read the members at each call, so a test can change the inset
    // or push a screen after the host is built. The last entry lists the emitter whose changes
    // concern the placement.
    ToastTest()
        : home(std::make_shared<HomeScreen>(nullptr, true))
        , router(home)
        , host({[this] { return &overlay; },
                [this] { return &router; },
                [this] { return bottomInset.value(); },
                {&bottomInset}}) {
        overlay.resize(400, 800);
        overlay.show();
    }

    // Palette and motion settings are shared beyond one test, so each test starts from light and
    // full motion.
    void SetUp() override {
        designColors().setPalette(Palette::light());
        motion().setReducedMotion(false);
    }
    void TearDown() override { motion().setReducedMotion(false); }

    // The toasts in the overlay that are still shown.
    std::vector<TovikToast*> shownToasts() const {
        // findChildren searches at every depth and also returns hidden toasts. isVisibleTo filters
        // those out by their state relative to the overlay.
        std::vector<TovikToast*> shown;
        for (auto* toast : overlay.findChildren<TovikToast*>()) {
            if (toast->isVisibleTo(&overlay)) {
                shown.push_back(toast);
            }
        }
        return shown;
    }

    // Gives the toast's place in overlay coordinates, since its own position is relative to its
    // parent. Call it only while a toast is current: the pointer is not checked.
    QRect toastRect() const {
        auto* toast = host.current();
        return QRect(toast->mapTo(&overlay, QPoint(0, 0)), toast->size());
    }

    // The opacity effect sits on the toast's parent, not on the toast. The cast is unchecked, so
    // that parent must carry such an effect.
    double opacity() const {
        auto* entry = host.current()->parentWidget();
        return static_cast<QGraphicsOpacityEffect*>(entry->graphicsEffect())->opacity();
    }

    FakeTime time;
    QWidget overlay;
    std::shared_ptr<HomeScreen> home;
    vexo::XRouter router;
    vexo::ValueEmitter<double> bottomInset{0.0};
    // Declared last, so it is destroyed first, while the overlay, router and inset that its
    // callbacks reach still exist.
    TovikToastHost host;
};

// The times add up: 200 + 1600 = 1800 ms brings the toast to the end of its stay, 80 ms more lands
// inside the fade, and another 200 ms is past its end.
TEST_F(ToastTest, ShowsFor1800MsThenFadesOut) {
    host.show(QStringLiteral("Saved"));
    ASSERT_NE(host.current(), nullptr);
    EXPECT_EQ(host.current()->text(), QStringLiteral("Saved"));
    runFrames(time, 200ms);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);

    runFrames(time, 1600ms);
    ASSERT_NE(host.current(), nullptr) << "still shown at 1800 ms";
    runFrames(time, 80ms);
    const double fading = opacity();
    EXPECT_GT(fading, 0.0);
    EXPECT_LT(fading, 1.0);
    runFrames(time, 200ms);
    // Carries out pending deleteLater calls now, because the test body does not return to an event
    // loop that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.current(), nullptr);
    EXPECT_TRUE(shownToasts().empty());
}

TEST_F(ToastTest, ASecondToastReplacesTheFirstAtOnceAndShowsItsFullTime) {
    host.show(QStringLiteral("first"));
    runFrames(time, 1000ms);
    host.show(QStringLiteral("second"));
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1U) << "the first one goes without fading";
    EXPECT_EQ(shown.front()->text(), QStringLiteral("second"));

    // This is 2790 ms after the first toast and 1790 ms after the second. Full opacity shows that
    // the second did not inherit the first one's remaining 800 ms.
    runFrames(time, 1790ms);
    ASSERT_NE(host.current(), nullptr);
    EXPECT_EQ(host.current()->text(), QStringLiteral("second"));
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
}

TEST_F(ToastTest, AnOperationThatEndsWithin300MsShowsOnlyItsOutcome) {
    host.hold(QStringLiteral("Sending…"));
    EXPECT_TRUE(host.isHoldPending());
    // 50 ms short of the delay after which a held text appears.
    time.advance(250ms);
    EXPECT_EQ(host.current(), nullptr);
    host.show(QStringLiteral("Sent"));
    EXPECT_FALSE(host.isHoldPending());
    // Runs well past the 300 ms mark of the hold, so a hold that show() had not cancelled would
    // surface here.
    runFrames(time, 1000ms);
    EXPECT_EQ(host.current()->text(), QStringLiteral("Sent"));
    EXPECT_EQ(shownToasts().size(), 1U);
}

TEST_F(ToastTest, ALastingToastStaysUntilReplaced) {
    host.hold(QStringLiteral("Compressing…"));
    // With the delay fully used up the held text appears without a further call.
    time.advance(300ms);
    ASSERT_NE(host.current(), nullptr);
    EXPECT_EQ(host.current()->text(), QStringLiteral("Compressing…"));
    // Far longer than the 1800 ms of an ordinary toast: a held one has no time limit.
    runFrames(time, 10s);
    ASSERT_NE(host.current(), nullptr);
    EXPECT_EQ(host.current()->text(), QStringLiteral("Compressing…"));

    host.show(QStringLiteral("Done"));
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown.front()->text(), QStringLiteral("Done"));
}

TEST_F(ToastTest, WithoutAnAnchorItSitsAboveTheKeyboardOrPadding) {
    host.show(QStringLiteral("Copied"));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: 800 -
    // 16 = 784.
    EXPECT_EQ(toastRect().bottom() + 1, 800 - 16);
    EXPECT_NEAR(toastRect().center().x(), 200, 1);

    bottomInset.setValue(300); // the keyboard opened
    // The toast already on screen moves with no new show(): its edge is now 800 - 300 - 16 = 484.
    EXPECT_EQ(toastRect().bottom() + 1, 800 - 300 - 16);
}

TEST_F(ToastTest, KeepsSixteenPixelsFromTheEdgesAndAtMost320Wide) {
    const QString longText = QStringLiteral("A rather long message that has to wrap over more "
                                            "than one line of the toast");
    host.show(longText);
    // The margins alone would allow 400 - 32 = 368, so here the cap of 320 decides.
    EXPECT_EQ(toastRect().width(), 320);

    // On the narrower overlay the margins decide: 300 - 32 = 268 is below the cap. The toast is
    // laid out again while shown.
    overlay.resize(300, 800);
    EXPECT_EQ(toastRect().left(), 16);
    EXPECT_EQ(toastRect().width(), 300 - 32);
}

TEST_F(ToastTest, SitsAboveTheAnchorOfTheTopScreen) {
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-1"), nullptr);
    router.push(chat);
    QWidget dock(&overlay);
    dock.setGeometry(50, 600, 300, 80);
    dock.show();
    ToastAnchor::attach(*chat, dock, 12);

    host.show(QStringLiteral("Message not found"));
    const QRect rect = toastRect();
    // 12 pixels above the dock's top edge at 600, so at 588. The gap comes from the attach call,
    // not from the usual 16.
    EXPECT_EQ(rect.bottom() + 1, 600 - 12);
    EXPECT_NEAR(rect.center().x(), 200, 1);
    EXPECT_LE(rect.width(), 300 - 32);

    // While the anchor is off screen, so is the toast.
    dock.hide();
    EXPECT_FALSE(host.current()->parentWidget()->isVisible());
}

TEST_F(ToastTest, APageBesideTheHomeBorrowsTheHomesAnchor) {
    home->beside = true;
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("P-7"), nullptr);
    router.push(chat);
    // Confirms that the home has taken the chat before the borrowed anchor is tested.
    ASSERT_EQ(home->chats.size(), 1U);
    QWidget bottomBar(&overlay);
    bottomBar.setGeometry(0, 700, 160, 60);
    bottomBar.show();
    ToastAnchor::attach(*home, bottomBar, 16);

    host.show(QStringLiteral("Saved"));
    EXPECT_EQ(toastRect().bottom() + 1, 700 - 16);

    // The chat's own anchor wins once it has one.
    QWidget dock(&overlay);
    dock.setGeometry(160, 650, 240, 50);
    dock.show();
    ToastAnchor::attach(*chat, dock, 12);
    // The chat's anchor was attached while the first toast was up, so a new toast is shown before
    // the place is measured.
    host.show(QStringLiteral("Saved"));
    EXPECT_EQ(toastRect().bottom() + 1, 650 - 12);
}

TEST_F(ToastTest, TheActionLeavesAndThenRunsItsCallback) {
    int retries = 0;
    host.show(QStringLiteral("No internet connection"),
              ToastAction{QStringLiteral("Tap to retry"), [&] { ++retries; }});
    runFrames(time, 200ms);
    ASSERT_NE(host.current()->actionButton(), nullptr);
    host.current()->actionButton()->activate();
    // Counted straight after the tap, before any frame runs: the callback does not wait for the
    // fade.
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(host.current()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a leaving toast takes no more taps";
    runFrames(time, 200ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.current(), nullptr);
}

TEST_F(ToastTest, UnderReducedMotionItAppearsAndGoesWithoutFading) {
    motion().setReducedMotion(true);
    host.show(QStringLiteral("Saved"));
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    // Only the clock moves and no frames are run, as there is no fade to draw.
    time.advance(1800ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.current(), nullptr);
}

TEST_F(ToastTest, ADeadScreensAnchorIsForgotten) {
    auto chat = std::make_shared<ChatScreen>(QStringLiteral("G-2"), nullptr);
    QWidget dock(&overlay);
    dock.show();
    ToastAnchor::attach(*chat, dock, 12);
    ASSERT_TRUE(ToastAnchor::find(*chat).has_value());
    // Kept only for comparison and not dereferenced after the screen is gone.
    const auto* address = chat.get();
    chat.reset();
    auto other = std::make_shared<ChatScreen>(QStringLiteral("G-3"), nullptr);
    // Whether the allocator hands out the same address again is up to it. If it does not, there is
    // nothing to check.
    if (other.get() == address) {
        EXPECT_FALSE(ToastAnchor::find(*other).has_value()) << "a new screen at the old address";
    }
}

TEST_F(ToastTest, WithoutARootNothingShows) {
    // The root callback returns null, and the others are left empty.
    TovikToastHost rootless({[] { return nullptr; }, {}, {}, {}});
    rootless.show(QStringLiteral("Saved"));
    EXPECT_EQ(rootless.current(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
