/*
 * Drives the gallery's moving models through fake frames: zoom and pan, the pager, the bars' fade
 * and the layered photo. A gesture goes in as finger counts, focal points and timestamps; the zoom
 * model keeps what it can use and offers the rest to the pager or the dismissal through its
 * handOff callbacks. Animations advance when the fake clock delivers frames, so a test must run
 * them before it checks a resting value. FakeTime has to exist before the model it drives, and
 * reduced motion is a shared setting that is switched back when its guard dies.
 */
#include "app/core/design/design_motion.h"
#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_pager_model.h"
#include "app/models/gallery/progressive_image_model.h"
#include "app/models/gallery/zoom_pan_model.h"
#include "tests/support/fake_time.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using namespace tovik;
using tovik::test::FakeTime;

// Runs frames until `duration` has passed.
void runFrames(FakeTime& time, std::chrono::milliseconds duration) {
    for (auto passed = 0ms; passed < duration; passed += 16ms) {
        time.frame(16ms);
    }
    // One frame past the requested time keeps checks off the exact boundary: 320 ms gives 20
    // frames in the loop and this one, 336 ms in all.
    time.frame(16ms);
}

// Reduced motion for one test, restored after it.
class ReducedMotion {
public:
    // The setting is shared, so models built before the guard obey it too. The destructor writes
    // false rather than an earlier value, so guards should not be nested.
    ReducedMotion() { motion().setReducedMotion(true); }
    ~ReducedMotion() { motion().setReducedMotion(false); }
};

// A 1600 × 900 photo in a 400 × 800 page: fitted 400 × 225, centred.
class ZoomPanTest : public ::testing::Test {
protected:
    ZoomPanTest() { zoom.setViewport({400, 800}); }

    // One finger from `from` to `to` in `steps` moves, 10 ms apart.
    void pan(QPointF from, QPointF to, int steps = 10) {
        // The finger is counted before the gesture starts and lifted after it ends, the order that
        // a real contact follows.
        zoom.pointerDown(1);
        zoom.start(from, 1, now);
        for (int i = 1; i <= steps; ++i) {
            now += 10ms;
            // The focal point is absolute and the scale is relative to the start. With the default
            // ten moves a 120 px drag goes 12 px per 10 ms, which also sets the release velocity.
            zoom.update(from + (to - from) * (double(i) / steps), 1.0, 1, now);
        }
        zoom.end();
        zoom.pointerUp(1);
    }

    // Leaves both fingers down and the gesture open, so the caller can look at the overstretched
    // scale. It must then call end() and lift pointers 1 and 2 itself.
    void pinch(double to) {
        zoom.pointerDown(1);
        zoom.pointerDown(2);
        zoom.start({200, 400}, 2, now);
        for (int i = 1; i <= 10; ++i) {
            now += 10ms;
            zoom.update({200, 400}, 1 + (to - 1) * i / 10.0, 2, now);
        }
    }

    // Declared before the model, so the fake clock is in place when the model is built and
    // outlives it.
    FakeTime time;
    ZoomPanModel zoom{QSizeF(1600, 900)};
    std::chrono::microseconds now{1'000'000};
};

TEST_F(ZoomPanTest, ADoubleTapZoomsToExactlyThreeAboutThePointInBoundsAndASecondReturns) {
    // Off centre: the point cannot come to the middle without an empty band at the left.
    zoom.doubleTap({50, 400});
    EXPECT_TRUE(zoom.isAnimating());
    runFrames(time, 320ms);
    EXPECT_EQ(zoom.scale(), 3.0);
    // Centring the tapped point asks for 200 - 50 × 3 = 50, but a positive offset would leave a
    // gap at the left, so it is cut to 0.
    EXPECT_EQ(zoom.translation().x(), 0.0); // pulled back from +50
    EXPECT_GE(zoom.toViewport({1600, 0}).x(), 400.0);
    EXPECT_EQ(zoom.translation(),
              inBoundsTranslation(zoom.translation(), {400, 800}, zoom.fittedSize(), 3));
    // 675 high in 800: centred vertically.
    EXPECT_NEAR(zoom.toViewport({0, 450}).y(), 400, 1e-9);

    zoom.doubleTap({200, 400});
    runFrames(time, 320ms);
    EXPECT_EQ(zoom.scale(), 1.0);
    EXPECT_EQ(zoom.translation(), QPointF(0, 0));

    // A central point lands exactly in the middle.
    zoom.doubleTap({200, 400});
    runFrames(time, 320ms);
    EXPECT_EQ(zoom.scale(), 3.0);
    // The picture's own centre was tapped: 200 - 200 × 3 = -400 lies within the limits of -800 and
    // 0, so nothing is cut off.
    EXPECT_NEAR(zoom.toViewport({800, 450}).x(), 200, 1e-9);
    EXPECT_NEAR(zoom.toViewport({800, 450}).y(), 400, 1e-9);
    EXPECT_FALSE(zoom.isAnimating());
}

TEST_F(ZoomPanTest, DoubleTapsNearASideDoNothingAndReducedMotionJumps) {
    // Both points lie within 44 px of a side, where tapEdgeOf reports a page turn.
    zoom.doubleTap({20, 400});
    zoom.doubleTap({390, 400});
    EXPECT_FALSE(zoom.isAnimating());
    EXPECT_EQ(zoom.scale(), 1.0);

    ReducedMotion reduced;
    zoom.doubleTap({200, 400});
    EXPECT_EQ(zoom.scale(), 3.0);
    EXPECT_FALSE(zoom.isAnimating());
}

TEST_F(ZoomPanTest, PinchesPastTheLimitsRubberBandAndSettleBack) {
    struct Case {
        double pinchTo;
        double shownAbove;
        double shownBelow;
        double settles;
    };
    // Pinching to 6 may show a little over the limit of 3, and to 0.2 a little under 1; after
    // release they settle on 3 and 1.
    const Case cases[] = {{6.0, 3.0, 3.5, 3.0}, {0.2, 0.5, 1.0, 1.0}};
    for (const Case& c : cases) {
        // Every case starts from the unzoomed pose, since the pinch multiplies the scale it finds.
        zoom.setPose({1.0, {}});
        pinch(c.pinchTo);
        EXPECT_GT(zoom.scale(), c.shownAbove);
        EXPECT_LT(zoom.scale(), c.shownBelow);
        zoom.end();
        zoom.pointerUp(1);
        zoom.pointerUp(2);
        EXPECT_TRUE(zoom.isAnimating());
        runFrames(time, 3000ms);
        EXPECT_NEAR(zoom.scale(), c.settles, 1e-3);
        EXPECT_FALSE(zoom.isAnimating());
    }
}

TEST_F(ZoomPanTest, AnUnzoomedPhotoRubberBandsSidewaysAndGivesNothingToThePager) {
    int nudges = 0;
    double dismissed = 0;
    // A nudge returns how much of the delta was taken. Zero leaves everything with the photo, and
    // the counter shows whether the pager was asked at all.
    zoom.handOff.nudgePager = [&](double) {
        ++nudges;
        return 0.0;
    };
    zoom.handOff.dismissDrag = [&](double delta) {
        dismissed += delta;
        return delta;
    };
    zoom.pointerDown(1);
    zoom.start({200, 400}, 1, now);
    // A drag of 500 px moves the photo by less than 60, the limit of the rubber band.
    zoom.update({700, 400}, 1.0, 1, now + 10ms);
    EXPECT_GT(zoom.translation().x(), 0);
    EXPECT_LT(zoom.translation().x(), 60);
    EXPECT_EQ(nudges, 0);
    zoom.end();
    zoom.pointerUp(1);
    runFrames(time, 3000ms);
    EXPECT_NEAR(zoom.translation().x(), 0, 0.5);

    // A one-finger vertical drag of the unzoomed photo goes to the dismissal.
    pan({200, 400}, {200, 520});
    EXPECT_NEAR(dismissed, 120, 1e-6);
}

TEST_F(ZoomPanTest, AtTwiceOverPanMovesThePagerAndAFlickTurnsIt) {
    GalleryPagerModel pager({"a", "b", "c"}, 1);
    pager.setSlotWidth(440);
    // The pager returns the part it used, so the zoom model can tell what is left over.
    zoom.handOff.nudgePager = [&](double delta) { return pager.nudgeBy(delta); };
    zoom.handOff.settlePager = [&](double velocity) { pager.settle(velocity); };
    // At scale 2 the offset may run from -400 to 0, so -200 leaves 200 px of travel to the right
    // before the edge.
    zoom.setPose({2.0, {-200, -400}});

    // The first 200 px meet the left edge; the rest pulls the previous photo in.
    zoom.pointerDown(1);
    zoom.start({100, 400}, 1, now);
    for (int i = 1; i <= 10; ++i) {
        now += 10ms;
        zoom.update({100.0 + 30 * i, 400}, 1.0, 1, now);
    }
    EXPECT_EQ(zoom.translation().x(), 0);
    // The drag is 300 px in all: 200 go to the photo and 100 to the pager, which started at 440
    // for page 1.
    EXPECT_NEAR(pager.pixels(), 440 - 100, 1e-6);
    // At 340 / 440 = 0.77 of a page, rounding would return to page 1. The flick of 30 px per 10 ms
    // is what turns it to page 0.
    zoom.end();
    zoom.pointerUp(1);
    runFrames(time, 400ms);
    EXPECT_EQ(pager.centralIndex(), 0);
    EXPECT_EQ(pager.pixels(), 0);
}

TEST_F(ZoomPanTest, AfterTwoFingersWhileZoomedVerticalOverPanOnlyRubberBands) {
    double dismissed = 0;
    zoom.handOff.dismissDrag = [&](double delta) {
        dismissed += delta;
        return delta;
    };
    zoom.setPose({2.0, {-200, -400}});
    // A second finger touched (and lifted) during this contact.
    zoom.pointerDown(1);
    // The model remembers that this contact once had two fingers, even after the second has gone.
    // Until all are lifted, vertical over-pan stays in the photo.
    zoom.pointerDown(2);
    zoom.pointerUp(2);
    zoom.start({200, 400}, 1, now);
    zoom.update({200, 600}, 1.0, 1, now + 10ms);
    EXPECT_EQ(dismissed, 0);
    EXPECT_GT(zoom.translation().y(), -400);
    EXPECT_LT(zoom.translation().y(), -400 + 60);
    zoom.end();
    zoom.pointerUp(1);

    // With all fingers lifted, the same drag goes to the dismissal again.
    zoom.setPose({2.0, {-200, -400}});
    pan({200, 400}, {200, 600});
    EXPECT_NEAR(dismissed, 200, 1e-6);
}

TEST_F(ZoomPanTest, AnUnmovedReleaseStartsNothing) {
    zoom.setPose({2.0, {-200, -400}});
    zoom.pointerDown(1);
    zoom.start({200, 400}, 1, now);
    // A move of 0.2 px is too small to count, so the release must neither animate nor leave a
    // request for frames behind.
    zoom.update({200.2, 400}, 1.0, 1, now + 10ms);
    zoom.end();
    EXPECT_FALSE(zoom.isAnimating());
    EXPECT_EQ(time.wantsFrames(), false);
}

TEST(GalleryZoomFlag, OnlyTheCentralPageWritesIt) {
    vexo::ValueEmitter<bool> zoomed(false);
    // The second argument says whether the page is central. Writes and withdrawals from other
    // pages must leave the flag alone, or a page on its way out would undo the central page's
    // value.
    publishZoomState(&zoomed, false, true);
    EXPECT_FALSE(zoomed.value());
    publishZoomState(&zoomed, true, true);
    EXPECT_TRUE(zoomed.value());
    withdrawZoomState(&zoomed, false);
    EXPECT_TRUE(zoomed.value());
    publishZoomState(&zoomed, false, false);
    EXPECT_TRUE(zoomed.value());
    withdrawZoomState(&zoomed, true);
    EXPECT_FALSE(zoomed.value());
    publishZoomState(nullptr, true, true); // outside a gallery
}

TEST(GalleryPagerModel, ASwipeFromOneToTwoChangesTheCentreOnceAndDropsPageZero) {
    FakeTime time;
    GalleryPagerModel pager({"m1/f", "m2/f", "m3/f", "m4/f"}, 1);
    std::vector<int> changes;
    pager.onCentralChanged = [&](int index) { changes.push_back(index); };
    pager.setSlotWidth(440);
    const auto zero = pager.controllerFor(0);
    const auto one = pager.controllerFor(1);
    const auto two = pager.controllerFor(2);
    EXPECT_TRUE(one->isCentral());
    EXPECT_FALSE(two->isVisible());

    pager.dragBy(-100);
    pager.dragBy(-100);
    EXPECT_TRUE(one->isVisible());
    EXPECT_TRUE(two->isVisible());
    EXPECT_FALSE(zero->isVisible());
    // Two drags of 100 take the offset from 440 to 640, page 1.45. Page 2 is still 240 px away, so
    // its shift is -240 × 0.16 = -38.4.
    EXPECT_NEAR(pager.parallaxFor(2), -(2 - (640.0 / 440)) * 440 * 0.16, 1e-9);
    // A negative velocity is a finger moving left, which goes to the next page.
    pager.release(-800);
    runFrames(time, 300ms);

    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(pager.centralIndex(), 2);
    EXPECT_TRUE(two->isCentral());
    EXPECT_FALSE(one->isCentral());
    // With 2 as the centre the window is pages 1 to 3, so page 0 loses its controller. The test's
    // own handle still lets it ask whether that one was disposed.
    EXPECT_FALSE(pager.hasControllerFor("m1/f"));
    EXPECT_TRUE(zero->disposed());
    EXPECT_TRUE(pager.hasControllerFor("m2/f"));
    EXPECT_TRUE(pager.hasControllerFor("m3/f"));
}

TEST(GalleryPagerModel, TurnsStopAtTheEndsAndTwoFingersHoldThePages) {
    FakeTime time;
    // A start index of 7 is beyond two pages and is clamped to the last one.
    GalleryPagerModel pager({"a", "b"}, 7);
    pager.setSlotWidth(440);
    EXPECT_EQ(pager.centralIndex(), 1);
    pager.goToNext();
    EXPECT_FALSE(pager.isTurning());
    pager.goToPrevious();
    runFrames(time, 300ms);
    EXPECT_EQ(pager.centralIndex(), 0);
    pager.goToPrevious();
    EXPECT_FALSE(pager.isTurning());
    EXPECT_EQ(pager.nudgeBy(-50), 0);

    pager.setScrollEnabled(false);
    pager.dragBy(-200);
    EXPECT_EQ(pager.pixels(), 0);

    ReducedMotion reduced;
    // Scrolling is still disabled here: that blocks drags but not a turn made by a call.
    pager.goToNext();
    EXPECT_EQ(pager.centralIndex(), 1);
    EXPECT_EQ(pager.pixels(), 440);
}

TEST(GalleryChromeMotion, BarsFadeIn300AndSlideIn400AndReducedMotionIsInstant) {
    FakeTime time;
    ChromeController controller;
    ChromeMotion chrome(controller);
    EXPECT_EQ(chrome.opacity(0), 0);
    EXPECT_EQ(chrome.topShift(), 80);
    EXPECT_EQ(chrome.bottomShift(), 120);
    controller.toggle();
    // With whole frames this runs 176 ms, the next call reaches 352 and the last 480. The middle
    // check therefore falls between the end of the fade at 300 and of the slide at 400.
    runFrames(time, 150ms);
    EXPECT_GT(chrome.alpha(), 0.3);
    EXPECT_LT(chrome.alpha(), 0.7);
    runFrames(time, 160ms);
    EXPECT_EQ(chrome.alpha(), 1);
    EXPECT_LT(chrome.layout(), 1);
    runFrames(time, 100ms);
    EXPECT_EQ(chrome.layout(), 1);
    EXPECT_EQ(chrome.topShift(), 0);
    EXPECT_EQ(chrome.opacity(0), 1);

    ReducedMotion reduced;
    controller.toggle();
    EXPECT_EQ(chrome.opacity(0), 0);
    EXPECT_EQ(chrome.bottomShift(), 120);
}

TEST(ProgressiveImageModel, OnlyBetterFramesFadeIn150Then200AndReadyLatches) {
    FakeTime time;
    ProgressiveImageModel image;
    EXPECT_TRUE(image.offer(PhotoQuality::blurred, 1));
    EXPECT_EQ(image.lastFadeDuration(), 150ms);
    EXPECT_FALSE(image.under());
    runFrames(time, 160ms);
    EXPECT_TRUE(image.ready());
    EXPECT_EQ(image.topOpacity(), 1);

    // A frame of equal quality is refused, as is a lower one later, even while the better one is
    // still fading in.
    EXPECT_FALSE(image.offer(PhotoQuality::blurred, 2));
    EXPECT_TRUE(image.offer(PhotoQuality::full, 3));
    EXPECT_EQ(image.lastFadeDuration(), 200ms);
    ASSERT_TRUE(image.under());
    // The old picture stays beneath until the fade has ended; without it the background would
    // shine through.
    EXPECT_EQ(std::any_cast<int>(image.under()->picture), 1);
    EXPECT_FALSE(image.offer(PhotoQuality::medium, 4));
    EXPECT_EQ(std::any_cast<int>(image.top()->picture), 3);
    runFrames(time, 210ms);
    EXPECT_FALSE(image.under());
    EXPECT_TRUE(image.ready());
}

TEST(ProgressiveImageModel, AFrameMidFadeShowsFullyBeneathTheNextAndReducedMotionReplaces) {
    FakeTime time;
    ProgressiveImageModel image;
    image.offer(PhotoQuality::blurred, 1);
    runFrames(time, 60ms);
    EXPECT_GT(image.topOpacity(), 0);
    EXPECT_LT(image.topOpacity(), 1);
    image.offer(PhotoQuality::medium, 2);
    // The blurred frame was about halfway through its fade, yet it becomes the base for the next.
    // Since no fade has completed, ready() is still false.
    EXPECT_EQ(std::any_cast<int>(image.under()->picture), 1);
    EXPECT_EQ(image.topOpacity(), 0);
    EXPECT_EQ(image.lastFadeDuration(), 200ms);
    EXPECT_FALSE(image.ready());

    ReducedMotion reduced;
    image.offer(PhotoQuality::full, 3);
    EXPECT_FALSE(image.under());
    EXPECT_EQ(image.topOpacity(), 1);
    EXPECT_TRUE(image.ready());
}

} // namespace TOVIK_UNITY_ID
} // namespace
