// The in-app banner: where it sits, how long it stays, and what the pointer does to it.

#include "app/widgets/in_app_banner_host.h"
#include "tests/app/widgets/kit_test_support.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::FakeTime;
using test::runFrames;

// Only the key and the tap action vary between tests. The key is what tells one chat's banner from
// another's.
InAppBannerContent bannerContent(const QString& key, std::function<void()> onTap = {}) {
    InAppBannerContent content;
    content.groupingKey = key;
    content.title = QStringLiteral("Bob");
    content.chatName = QStringLiteral("Bob");
    content.body = QStringLiteral("Tea at five");
    content.avatarUid = 2;
    content.onTap = std::move(onTap);
    return content;
}

class InAppBannerTest : public ::testing::Test {
protected:
    InAppBannerTest() {
        window.resize(400, 600);
        window.show();
        // The host works on the window and the controller by reference. It is declared last, so it
        // is also destroyed first.
        host = std::make_unique<InAppBannerHost>(window, controller);
    }

    // The last slot is the most recent banner, even if it is already on its way out. The pointer
    // is good only while that slot exists, so tests fetch it anew after each show.
    InAppBanner* newest() const {
        const auto& slots = controller.slots();
        return slots.empty() ? nullptr : host->bannerOf(slots.back().id);
    }

    void show(const QString& key = QStringLiteral("d1"), std::function<void()> onTap = {}) {
        controller.enqueue(bannerContent(key, std::move(onTap)));
        // Lets the drop-in finish. These 450 ms already count towards the five seconds, which the
        // timings in the tests take into account.
        runFrames(time, 450ms);
    }

    // Real mouse events at a point of the window; the banner moves under the pointer.
    void pointer(InAppBanner& banner, QEvent::Type type, QPointF inWindow) {
        // Converted with the banner's position at this moment. A point fixed within the banner
        // would travel along with it and the drag would measure itself.
        test::mouse(banner, type, banner.mapFromParent(inWindow));
    }

    // Presses in the card's middle, moves by `by` in `steps` frames of 16 ms, rests `rest`, lets
    // go.
    void drag(InAppBanner& banner, QPointF by, int steps = 10,
              std::chrono::milliseconds rest = 60ms) {
        // Uses the place where the card rests, so a card still in motion does not shift the start.
        const QPointF start = banner.restingRect().center();
        pointer(banner, QEvent::MouseButtonPress, start);
        for (int i = 1; i <= steps; ++i) {
            time.advance(16ms);
            // The points lie evenly on a line, so distance and step count set the speed: 60 pixels
            // in 20 steps are 3 per frame, 30 in 3 steps are 10.
            pointer(banner, QEvent::MouseMove, start + by * i / steps);
        }
        // Resting lets the speed die down before the release, so distance alone decides. A rest of
        // 0 keeps the throw.
        time.advance(rest);
        pointer(banner, QEvent::MouseButtonRelease, start + by);
    }

    FakeTime time;
    QWidget window;
    std::vector<std::pair<QString, QRectF>> expanded;
    // Notes which banner was expanded and from which rectangle. The list is declared before the
    // controller, so it outlives the callback that fills it.
    InAppBannerController controller{{}, [this](const InAppBannerContent& content, QRectF rect) {
                                         expanded.emplace_back(content.groupingKey, rect);
                                     }};
    std::unique_ptr<InAppBannerHost> host;
};

// The width is the window less 8 on each side, up to 424, and the rest is split evenly: (1200 -
// 424) / 2 = 388. At 440 both rules give 424. The top is not simply the padding plus 8, as 38
// gives 46 but 44 gives 50.
TEST(InAppBannerPlacement, IsCentredAndNeverWiderThan424) {
    struct Case {
        double window, padding, left, width, top;
    };
    for (const Case c :
         {Case{400, 0, 8, 384, 8}, Case{1200, 0, 388, 424, 8}, Case{440, 0, 8, 424, 8},
          Case{320, 44, 8, 304, 50}, Case{800, 38, 188, 424, 46}}) {
        const auto placement = InAppBannerPlacement::inWindow(c.window, c.padding);
        EXPECT_EQ(placement.left, c.left) << c.window;
        EXPECT_EQ(placement.width, c.width) << c.window;
        EXPECT_EQ(placement.top, c.top) << c.window;
    }
    EXPECT_EQ(inAppBannerHeight(), 64);
    EXPECT_GT(inAppBannerHeight(1.5), 64) << "a larger text scale grows the banner";
}

TEST_F(InAppBannerTest, DropsInAtTheTopOfTheWindowInEitherWidth) {
    controller.enqueue(bannerContent(QStringLiteral("d1")));
    InAppBanner* banner = newest();
    ASSERT_NE(banner, nullptr);
    // No frame has run yet, so this is the starting position of the slide.
    EXPECT_LT(banner->geometry().bottom(), 1) << "starts above the window";
    runFrames(time, 450ms);
    EXPECT_EQ(banner->geometry(), QRect(8, 8, 384, 64));

    window.resize(1200, 600);
    // No frames run after the resize: the banner takes its new place at once and does not glide
    // there.
    EXPECT_EQ(banner->geometry(), QRect(388, 8, 424, 64));
}

TEST_F(InAppBannerTest, LeavesAfterFiveSecondsAndANewOneReplacesTheOld) {
    show(QStringLiteral("d1"));
    const int first = controller.slots().back().id;
    time.advance(1s);
    show(QStringLiteral("d2")); // 1 s later: the first slides up while the second drops in
    ASSERT_EQ(controller.live()->content.groupingKey, QStringLiteral("d2"));
    // The 450 ms inside show were enough for the first to slide out, and its slot went with it.
    EXPECT_EQ(host->bannerOf(first), nullptr) << "the first is gone after its slide up";

    // 450 + 4400 = 4850 ms since the second came, and the next 200 make 5050, so the two checks
    // enclose the five seconds.
    runFrames(time, 4400ms);
    ASSERT_NE(controller.live(), nullptr) << "still there just before 5 s";
    runFrames(time, 200ms);
    // No longer live, but its slot stays until the slide up has ended, which is why the emptiness
    // is checked later.
    EXPECT_EQ(controller.live(), nullptr) << "5 s after it came it leaves";
    runFrames(time, 450ms);
    EXPECT_TRUE(controller.slots().empty());
    EXPECT_TRUE(host->banners().empty());
}

TEST_F(InAppBannerTest, ASlowSidewaysDragSnapsBackWithAFreshFiveSeconds) {
    show();
    time.advance(3s);
    InAppBanner* banner = newest();
    drag(*banner, {60, 0}, 20);
    EXPECT_TRUE(controller.timerRunning()) << "let go without action: the 5 s start again";
    EXPECT_NE(controller.live(), nullptr);
    runFrames(time, 350ms);
    EXPECT_EQ(banner->dragOffset(), QPointF(0, 0));
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(8, 8));

    runFrames(time, 4600ms);
    EXPECT_NE(controller.live(), nullptr) << "the drag gave it a fresh 5 s";
    runFrames(time, 500ms);
    EXPECT_EQ(controller.live(), nullptr);
}

// 80 pixels are enough even at rest, while the 60 of the slow drag were not. 30 pixels do it only
// because they take three frames and are let go without a rest. Each way is tried to both sides.
TEST_F(InAppBannerTest, AFarOrFastSidewaysDragThrowsItOutOnThatSide) {
    struct Case {
        QPointF by;
        int steps;
        std::chrono::milliseconds rest;
        int side;
    };
    for (const Case c : {Case{{80, 0}, 20, 60ms, 1}, Case{{-80, 0}, 20, 60ms, -1},
                         Case{{-30, 0}, 3, 0ms, -1}, Case{{30, 0}, 3, 0ms, 1}}) {
        show();
        InAppBanner* banner = newest();
        const int slot = banner->slotId();
        drag(*banner, c.by, c.steps, c.rest);
        // It stops being live at the release, before the throw has run.
        EXPECT_EQ(controller.live(), nullptr) << c.by.x();
        runFrames(time, 100ms);
        // Checked while the banner is still flying, since after the next frames the slot is
        // removed.
        EXPECT_EQ(banner->dragOffset().x() > 0 ? 1 : -1, c.side) << c.by.x();
        runFrames(time, 400ms);
        EXPECT_EQ(controller.slot(slot), nullptr) << "removed once outside the window";
    }
}

// Expanding depends on how far the card has moved, not the pointer. A pull of 20 moves the card by
// less than 20 and is not enough, and even 600 cannot move it past 50.
TEST_F(InAppBannerTest, PullingDownStretchesAtMost50PixelsAndExpandsPast20) {
    show(QStringLiteral("d7"));
    InAppBanner* banner = newest();
    const QPointF start = banner->restingRect().center();
    pointer(*banner, QEvent::MouseButtonPress, start);
    time.advance(16ms);
    pointer(*banner, QEvent::MouseMove, start + QPointF(0, 20));
    EXPECT_FALSE(banner->willExpand());
    EXPECT_LT(banner->dragOffset().y(), 20) << "a rubber band";
    time.advance(16ms);
    pointer(*banner, QEvent::MouseMove, start + QPointF(0, 600));
    EXPECT_TRUE(banner->willExpand());
    EXPECT_LE(banner->dragOffset().y(), 50);
    EXPECT_GT(banner->dragOffset().y(), 40);
    time.advance(100ms);
    pointer(*banner, QEvent::MouseButtonRelease, start + QPointF(0, 600));
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0].first, QStringLiteral("d7"));
    // The rectangle includes the pull, so whatever opens can start from where the card was last
    // seen.
    EXPECT_EQ(expanded[0].second.topLeft(), QPointF(8, 8 + banner->dragOffset().y()));
    EXPECT_TRUE(controller.slots().empty()) << "the expanded banner goes at once";
}

TEST_F(InAppBannerTest, PushingUpDismissesAndASmallPullSnapsBack) {
    show();
    InAppBanner* banner = newest();
    drag(*banner, {0, 10}, 10); // the card moves under 20 px: back it goes
    EXPECT_TRUE(expanded.empty());
    EXPECT_NE(controller.live(), nullptr);
    // The card has to be back in place before the next drag begins.
    runFrames(time, 350ms);
    // Six pixels, one per frame and then a rest, so this is neither far nor fast. Upwards takes
    // far less than sideways.
    drag(*banner, {0, -6}, 6);
    EXPECT_EQ(controller.live(), nullptr);
    runFrames(time, 450ms);
    EXPECT_TRUE(controller.slots().empty());
}

// The first move is 10 across and 3 down, so the sideways axis passes 8 first and wins. The 60
// down that follow are ignored for the rest of the drag, otherwise the release would expand the
// banner.
TEST_F(InAppBannerTest, ADiagonalDragLocksToTheAxisThatLedPast8Pixels) {
    show();
    InAppBanner* banner = newest();
    const QPointF start = banner->restingRect().center();
    pointer(*banner, QEvent::MouseButtonPress, start);
    time.advance(16ms);
    pointer(*banner, QEvent::MouseMove, start + QPointF(10, 3));
    time.advance(16ms);
    pointer(*banner, QEvent::MouseMove, start + QPointF(12, 60));
    EXPECT_EQ(banner->dragOffset(), QPointF(12, 0)) << "locked sideways";
    time.advance(60ms);
    pointer(*banner, QEvent::MouseButtonRelease, start + QPointF(12, 60));
    EXPECT_TRUE(expanded.empty());
    // The 12 pixels that did count are too few for a throw, so the banner stays.
    EXPECT_NE(controller.live(), nullptr);
}

TEST_F(InAppBannerTest, ATapOpensTheChatAndOpeningItsChatElsewhereTakesItAway) {
    int taps = 0;
    show(QStringLiteral("d1"), [&] { ++taps; });
    test::click(*newest());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(controller.live(), nullptr);
    // The tapped banner finishes leaving before the next one is shown.
    runFrames(time, 450ms);

    show(QStringLiteral("d2"));
    // Removing by key leaves a live banner with another key alone, even though d1 was the one
    // shown before it.
    controller.removeGroupingKey(QStringLiteral("d1"));
    EXPECT_NE(controller.live(), nullptr) << "another chat's banner stays";
    controller.removeGroupingKey(QStringLiteral("d2"));
    EXPECT_EQ(controller.live(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
