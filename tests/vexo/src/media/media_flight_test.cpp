/*
 * Flies a picture from its bubble to the media rectangle and back by handing MediaFlight route
 * values between 0 and 1. In frameAt one frame runs step, then surfacePaint, then frame: step
 * notices a close and returns its number, surfacePaint may take the capture and says whether the
 * page paints itself, and frame gives the picture to draw, or nothing once the page has taken
 * over. Work for after the frame waits in a queue until runAfterFrame, and the hand-off fade runs
 * on FakeTime.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/media_flight.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using namespace vexo;
using tovik::test::FakeTime;

QImage pictureOf(QColor color) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The route's value that eases to `progress` while opening.
double openingValueFor(double progress) {
    // Bisection on a rising curve: for a progress above 0 the ease is below it at low and not
    // below it at high. 60 halvings shrink the gap to what a double can resolve.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (vexo::Curves::easeOutCubic(mid) < progress ? low : high) = mid;
    }
    return high;
}

// A bubble at the bottom left flying into a 400 × 225 media rectangle of a 400 × 800 window.
class MediaFlightTest : public ::testing::Test {
protected:
    MediaFlightTest() {
        flight.setOpening(thumbnail, bubble, 12);
        flight.afterFrame = [this](std::function<void()> run) { afterFrame.push_back(run); };
    }

    // One frame at route value `value`: the media paints, then the flight.
    std::optional<FlightFrame> frameAt(double value, bool ready, bool reversing = false) {
        // The lambda reads target when a close asks for it, so a test can move the bubble just
        // before closing.
        if (const auto began = flight.step(value, reversing, [this] { return target; })) {
            closes.push_back(*began);
        }
        paints.push_back(flight.surfacePaint(media, ready, [this] { return capture; }));
        return flight.frame(media, window);
    }

    void runAfterFrame() {
        // Taken out first, so a callback that queues more work doesn't grow the list being run.
        auto queued = std::move(afterFrame);
        afterFrame.clear();
        for (auto& run : queued) {
            run();
        }
    }

    FakeTime time;
    MediaFlight flight;
    // The pictures are told apart by cacheKey, which copies of one QImage share; the colours
    // aren't compared.
    const QImage thumbnail = pictureOf(Qt::red);
    const QImage capture = pictureOf(Qt::blue);
    const QRectF bubble{20, 600, 160, 90};
    // Centred in the 800 px high window: (800 - 225) / 2 = 287.5.
    const QRectF media{0, 287.5, 400, 225};
    const QRectF window{0, 0, 400, 800};
    FlightTarget target{QRectF(20, 600, 160, 90), 12};
    std::vector<std::function<void()>> afterFrame;
    std::vector<int> closes;
    std::vector<SurfacePaint> paints;
};

TEST_F(MediaFlightTest, ACaptureAtFortyPercentBlendsInExactlyByTheEndThenThePageTakesOver) {
    const auto first = frameAt(0.0, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rect, bubble);
    EXPECT_EQ(first->radius, 12);
    EXPECT_EQ(first->blend, 0);

    const double at40 = openingValueFor(0.4);
    // surfacePaint runs before frame, so the capture is already the top picture in this frame, at
    // blend 0. The fade then has to fit into the remaining 60 % of the flight.
    const auto captured = frameAt(at40, true);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->top.cacheKey(), capture.cacheKey());
    EXPECT_EQ(captured->blend, 0);

    const auto nearEnd = frameAt(0.9, true);
    ASSERT_TRUE(nearEnd);
    EXPECT_GT(nearEnd->blend, 0.5);
    EXPECT_LT(nearEnd->blend, 1);
    EXPECT_EQ(paints.back(), SurfacePaint::covered);

    // The blend is complete as the flight ends, and that frame is the page's own, without a
    // frame of overlap.
    EXPECT_FALSE(frameAt(1.0, true));
    EXPECT_EQ(flight.openBlend(), 1);
    EXPECT_EQ(paints.back(), SurfacePaint::self);
    EXPECT_TRUE(flight.landed());
    // The blend finished inside the flight, so no fade was queued.
    EXPECT_TRUE(afterFrame.empty());
}

TEST_F(MediaFlightTest, AMediaReadyOnlyAfterTheFlightCrossFadesIn75MillisecondsAfterTheFrame) {
    frameAt(0.5, false);
    frameAt(1.0, false);
    EXPECT_EQ(paints.back(), SurfacePaint::covered);
    const auto ready = frameAt(1.0, true);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->blend, 0);
    EXPECT_EQ(ready->rect, media);
    // The fade is queued, not started, so it begins after the frame that took the capture.
    ASSERT_EQ(afterFrame.size(), 1u);
    runAfterFrame();

    // Counted from this frame the fade is 40 ms in at the midway check and 80 ms in at the end, on
    // either side of its 75 ms.
    time.frame(16ms);
    time.frame(40ms);
    const auto midway = flight.frame(media, window);
    ASSERT_TRUE(midway);
    EXPECT_GT(midway->blend, 0);
    EXPECT_LT(midway->blend, 1);
    time.frame(40ms);
    EXPECT_EQ(flight.handoffValue(), 1);
    EXPECT_FALSE(frameAt(1.0, true));
    EXPECT_EQ(paints.back(), SurfacePaint::self);
    EXPECT_TRUE(flight.landed());
}

TEST_F(MediaFlightTest, ACloseAtThirtyPercentStartsWhereThePictureFliesWithItsFrozenBlend) {
    frameAt(openingValueFor(0.1), true); // captured at 10 %
    const auto flying = frameAt(openingValueFor(0.3), true);
    ASSERT_TRUE(flying);
    const double blendThen = flying->blend;
    EXPECT_GT(blendThen, 0);

    // Popped: the route runs back from where it was.
    const auto closing = frameAt(openingValueFor(0.3), true, true);
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_TRUE(flight.closeFrom());
    // The close starts from the very rectangle being flown, so the picture doesn't jump.
    EXPECT_EQ(*flight.closeFrom(), flying->rect);
    ASSERT_TRUE(flight.frozenOpenBlend());
    EXPECT_EQ(*flight.frozenOpenBlend(), blendThen);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->base.cacheKey(), thumbnail.cacheKey());
    EXPECT_EQ(closing->frozenPage.cacheKey(), capture.cacheKey());
    // The half-blended picture is kept as thumbnail, page capture and fixed blend, which leaves
    // top and blend free for the fresh picture.
    EXPECT_EQ(closing->frozenBlend, blendThen);

    // The bubble's fresh picture fades in as the flight lands on it.
    const QImage fresh = pictureOf(Qt::green);
    flight.closePictureArrived(closes.back(), fresh);
    const auto half = frameAt(0.05, true, true);
    EXPECT_EQ(half->top.cacheKey(), fresh.cacheKey());
    EXPECT_GT(half->blend, 0);
    const auto landing = frameAt(0.0, true, true);
    EXPECT_EQ(landing->rect, target.rect);
    EXPECT_EQ(landing->radius, 12);
    EXPECT_EQ(landing->blend, 1);
}

TEST_F(MediaFlightTest, WithItsBubbleOffScreenTheCloseShrinksTo85PercentAndFades) {
    frameAt(0.5, true);
    frameAt(1.0, true);
    ASSERT_TRUE(flight.landed());
    // 1200 is below the 800 px window, so there is nothing on screen to fly to.
    target = FlightTarget{QRectF(20, 1200, 160, 90), 12};
    const auto start = frameAt(1.0, true, true);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->rect, media);
    EXPECT_EQ(start->opacity, 1);
    const auto end = frameAt(0.0, true, true);
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->rect.width(), 400 * 0.85, 1e-9);
    EXPECT_EQ(end->rect.center(), media.center());
    EXPECT_EQ(end->opacity, 0);

    // No bubble at all behaves the same.
    MediaFlight gone;
    // No close is under way, so step needs no target and gets an empty function.
    gone.step(1.0, false, {});
    gone.surfacePaint(media, true, [this] { return capture; });
    gone.surfacePaint(media, true, [this] { return capture; });
    gone.step(0.5, true, [] { return FlightTarget{}; });
    gone.surfacePaint(media, true, [this] { return capture; });
    gone.step(0.2, true, [] { return FlightTarget{}; });
    gone.surfacePaint(media, true, [this] { return capture; });
    const auto shrinking = gone.frame(media, window);
    ASSERT_TRUE(shrinking);
    EXPECT_LT(shrinking->rect.width(), 400);
    EXPECT_LT(shrinking->opacity, 1);
}

TEST_F(MediaFlightTest, ACloseTakenBackDropsItsLatePictureAndALaterCloseStartsAnew) {
    frameAt(1.0, true);
    frameAt(1.0, true);
    frameAt(0.8, true, true);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(flight.closing());
    frameAt(0.9, true, false); // the route goes forward again
    EXPECT_FALSE(flight.closing());
    // The number belongs to the close that was taken back, so the picture is dropped.
    flight.closePictureArrived(closes[0], pictureOf(Qt::green));
    EXPECT_TRUE(flight.closeImage().isNull());

    frameAt(0.7, true, true);
    ASSERT_EQ(closes.size(), 2u);
    const QImage fresh = pictureOf(Qt::yellow);
    flight.closePictureArrived(closes[1], fresh);
    EXPECT_EQ(flight.closeImage().cacheKey(), fresh.cacheKey());
    flight.dispose();
    EXPECT_TRUE(flight.closeImage().isNull());
    // The number is the current one this time; it is the dispose that makes the flight refuse the
    // picture.
    flight.closePictureArrived(closes[1], pictureOf(Qt::green));
    EXPECT_TRUE(flight.closeImage().isNull());
}

} // namespace TOVIK_UNITY_ID
} // namespace
