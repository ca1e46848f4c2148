/*
 * Checks the two signs of a pending load, a sweeping skeleton and a thin line with running bars.
 * The functions that turn time into positions are tested alone with exact values; the widgets are
 * then driven through a fake clock, where advance() lets delays run out and frame() steps
 * animations. State getters give the timing, and grabbed images confirm that the painting follows
 * it. Reduced motion and the palette are shared settings, so the fixture puts them back after each
 * widget test.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/top_loading_line.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The value is the elapsed time's remainder over the period: 1500 ms leaves 300 ms, and 300 / 1200
// = 0.25. Exactly one period wraps to 0, and a negative time gives 0 instead of a negative phase.
TEST(SkeletonSweep, PhaseRepeatsOncePerPeriodAndTheBandCrossesTheChild) {
    const std::chrono::microseconds period = 1200ms;
    const struct {
        std::chrono::microseconds elapsed;
        double value;
    } phases[] = {
        {0ms, 0},    {300ms, 0.25},  {600ms, 0.5}, {1199ms, 1199.0 / 1200},
        {1200ms, 0}, {1500ms, 0.25}, {-5ms, 0},
    };
    for (const auto& c : phases) {
        EXPECT_NEAR(skeletonSweepValue(c.elapsed, period), c.value, 1e-12) << c.elapsed.count();
    }
    // A zero period must not reach the division.
    EXPECT_EQ(skeletonSweepValue(500ms, 0ms), 0) << "no period, no sweep";

    // The offset is the width times (2 * sweep - 1): for 200 at 0.25 that is 200 * -0.5 = -100. It
    // runs from one full width left of the resting place to one full width right.
    const struct {
        double sweep;
        double offset;
    } bands[] = {{0, -200}, {0.25, -100}, {0.5, 0}, {1, 200}};
    for (const auto& c : bands) {
        EXPECT_EQ(skeletonBandOffset(200, c.sweep), c.offset) << c.sweep;
    }
}

// Phases are written as milliseconds of an 1800 ms cycle, and segment ends as fractions of the
// line's width. A -1 in the table marks an end that is on its way at that moment and is not
// compared.
TEST(LoadingLineSegments, TwoBarsRunAcrossTheCycle) {
    const struct {
        double phase;
        LoadingSegment first;
        LoadingSegment second;
    } cases[] = {
        {0, {0, 0}, {0, 0}},
        // The long bar's head is out at 750 ms, its tail follows from 333 ms to 1083 ms.
        {750.0 / 1800, {-1, 1}, {0, 0}},
        {1083.0 / 1800, {1, 1}, {0, -1}},
        // The short bar: head from 1000 to 1567 ms, tail from 1267 to 1800 ms.
        {1567.0 / 1800, {1, 1}, {-1, 1}},
        {1, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        const auto [first, second] = loadingLineSegments(c.phase);
        // Skips the tails marked -1. The first bar's head needs no such test, since each row gives
        // it a real value.
        if (c.first.start >= 0) {
            EXPECT_NEAR(first.start, c.first.start, 1e-9);
        }
        EXPECT_NEAR(first.end, c.first.end, 1e-9);
        if (c.second.start >= 0) {
            EXPECT_NEAR(second.start, c.second.start, 1e-9);
        }
        if (c.second.end >= 0) {
            EXPECT_NEAR(second.end, c.second.end, 1e-9);
        }
    }
    // Stands in for the head skipped in the table: 83 ms after its start at 1000 ms it must have
    // moved, while its tail is still at 0.
    EXPECT_GT(loadingLineSegments(1083.0 / 1800).second.end, 0) << "the short bar has set off";
    // In between every bar is a proper segment: its tail behind its head.
    for (int ms = 0; ms <= 1800; ms += 50) {
        const auto [first, second] = loadingLineSegments(ms / 1800.0);
        EXPECT_LE(first.start, first.end) << ms;
        EXPECT_LE(second.start, second.end) << ms;
    }
    // Phase 0.3 is 540 ms, when the long bar's head is well out and its tail has been following
    // since 333 ms.
    const auto [middleFirst, middleSecond] = loadingLineSegments(0.3);
    EXPECT_GT(middleFirst.end - middleFirst.start, 0.1) << "something shows mid-cycle";
}

class LoadingIndicatorsTest : public ::testing::Test {
protected:
    // Runs even when a fatal assertion ends the test body early, so changed settings do not reach
    // the next test.
    void TearDown() override {
        motion().setReducedMotion(false);
        designColors().setPalette(Palette::light());
    }

    // Returned without a parent, so the caller must hand it to an owner. The blocks and their gap
    // need 40 + 8 + 64 = 112 pixels of height, which fits the 120 given to the skeleton in the
    // painting test.
    static QWidget* blocks() {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new SkeletonBlock(160, 40, RoundedRectBorder{20}));
        layout->addWidget(new SkeletonBlock(220, 64, RoundedRectBorder{20}));
        return column;
    }

    // Pixels of the skeleton that differ from the page behind it.
    static int painted(QWidget& page) {
        const QImage image = grabImage(page);
        // The bottom right pixel serves as the background, so a page passed here must keep that
        // corner free.
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixel(x, y) != background;
            }
        }
        return count;
    }

    // A fixture member outlives the widgets local to a test body, so their timers and animations
    // have a clock until they are gone.
    FakeTime time;
};

TEST_F(LoadingIndicatorsTest, SkeletonStaysInvisibleFor300MsThenSweeps) {
    QWidget page;
    page.resize(300, 200);
    page.setAutoFillBackground(true);
    auto* skeleton = new Skeleton(blocks(), &page);
    skeleton->setGeometry(10, 10, 240, 120);
    showActive(page);

    // Stops one millisecond short of the delay; the single millisecond added later must be what
    // reveals the skeleton.
    time.advance(299ms);
    EXPECT_FALSE(skeleton->isShown());
    EXPECT_EQ(painted(page), 0) << "a fast load never flashes a placeholder";

    time.advance(1ms);
    EXPECT_TRUE(skeleton->isShown());
    EXPECT_TRUE(skeleton->isSweeping());
    // A loose bound: the blocks cover up to 160 * 40 + 220 * 64 = 20480 pixels before their
    // corners are rounded.
    EXPECT_GT(painted(page), 1000);

    // With a 1200 ms period, 300 ms gives 0.25. Another 600 ms makes 900 / 1200 = 0.75, and a
    // further 1200 ms is one whole turn, back at 0.75.
    time.frame(300ms);
    EXPECT_NEAR(skeleton->sweep(), 0.25, 0.02);
    const QImage quarter = grabImage(page);
    time.frame(600ms);
    EXPECT_NEAR(skeleton->sweep(), 0.75, 0.02);
    EXPECT_NE(grabImage(page), quarter) << "the highlight moved";
    time.frame(1200ms);
    EXPECT_NEAR(skeleton->sweep(), 0.75, 0.02) << "once per period";
}

TEST_F(LoadingIndicatorsTest, SkeletonReplacedWithin300MsNeverShows) {
    QWidget page;
    auto* skeleton = new Skeleton(blocks(), &page);
    page.show();
    time.advance(200ms);
    // Deleting a child by hand is fine in Qt: it leaves its parent's list, so the page does not
    // delete it again.
    delete skeleton;
    time.advance(1s); // the cancelled delay does not fire into a destroyed skeleton
    EXPECT_EQ(time.pendingTimerCount(), 0);
}

TEST_F(LoadingIndicatorsTest, ReducedMotionShowsAStillSkeletonUntilTheParentRebuilds) {
    motion().setReducedMotion(true);
    Skeleton skeleton(blocks());
    skeleton.show();
    time.advance(300ms);
    EXPECT_TRUE(skeleton.isShown());
    EXPECT_FALSE(skeleton.isSweeping());

    motion().setReducedMotion(false);
    // Gives the skeleton a frame in which it could react, to show that the setting alone does not
    // start the sweep.
    time.frame();
    EXPECT_FALSE(skeleton.isSweeping()) << "takes effect at the next rebuild";
    skeleton.refresh();
    EXPECT_TRUE(skeleton.isSweeping());
    motion().setReducedMotion(true);
    skeleton.refresh();
    EXPECT_FALSE(skeleton.isSweeping());
}

TEST_F(LoadingIndicatorsTest, TopLoadingLineCreatedActiveShowsAtOnceAndInactiveTakesNoRoom) {
    TopLoadingLine inactive(false);
    EXPECT_EQ(inactive.sizeHint().height(), 0);
    EXPECT_EQ(inactive.maximumHeight(), 0);
    // Must be asked before the active line exists, because both lines would share this clock.
    EXPECT_FALSE(time.wantsFrames()) << "a hidden line asks for no frames";

    TopLoadingLine active(true);
    EXPECT_EQ(active.sizeHint().height(), 2);
    EXPECT_EQ(active.opacity(), 1) << "no fade-in when created active";
}

TEST_F(LoadingIndicatorsTest, TopLoadingLineFadesWithTheStateToken) {
    TopLoadingLine line(false);
    line.resize(300, 2);
    line.show();
    line.setActive(true);
    EXPECT_EQ(line.maximumHeight(), 2) << "takes its room as soon as it fades in";
    time.frame(); // the run starts counting
    time.frame(80ms);
    // The fade lasts 160 ms, so 80 ms is half of it, and the expected opacity is the token's curve
    // at 0.5.
    EXPECT_NEAR(line.opacity(), motion().state.curve(0.5), 0.01);
    time.frame(80ms);
    EXPECT_EQ(line.opacity(), 1);

    // Reversing half-way goes back from where it stands.
    line.setActive(false);
    time.frame();
    time.frame(40ms);
    const double fading = line.opacity();
    EXPECT_LT(fading, 1);
    line.setActive(true);
    // The first frame after a toggle only starts the new run, so the opacity must still be about
    // where the fade-out left it.
    time.frame();
    EXPECT_NEAR(line.opacity(), fading, 0.05) << "no jump when toggled back";
    time.frame(200ms);
    EXPECT_EQ(line.opacity(), 1);

    line.setActive(false);
    time.frame();
    time.frame(200ms);
    // The room is given up only after the fade-out has ended; 200 ms is more than the 160 ms it
    // takes.
    EXPECT_TRUE(line.isHiddenAtRest());
    EXPECT_EQ(line.maximumHeight(), 0);
}

TEST_F(LoadingIndicatorsTest, TopLoadingLineMovesItsBarsWhileShown) {
    TopLoadingLine line(true);
    line.resize(300, 2);
    line.show();
    time.frame();
    // The cycle is 1800 ms: 540 / 1800 = 0.3, and after 900 ms more 1440 / 1800 = 0.8.
    time.frame(540ms);
    EXPECT_NEAR(line.phase(), 0.3, 0.01);
    const QImage early = grabImage(line);
    time.frame(900ms);
    EXPECT_NEAR(line.phase(), 0.8, 0.01);
    EXPECT_NE(grabImage(line), early);
    const QColor brand = designColors().palette().brand;
    const QImage image = grabImage(line);
    int bar = 0;
    // Counts brand pixels along the lower of the two rows. At 1440 ms the long bar has left and
    // the short one is part way across, so the count must lie strictly between none and the full
    // width.
    for (int x = 0; x < image.width(); ++x) {
        bar += image.pixelColor(x, 1) == brand;
    }
    EXPECT_GT(bar, 0);
    EXPECT_LT(bar, image.width()) << "the track shows beside the bars";
}

// No frame is run here: both changes must be complete when setActive() returns.
TEST_F(LoadingIndicatorsTest, ReducedMotionTogglesTheLineAtOnce) {
    motion().setReducedMotion(true);
    TopLoadingLine line(false);
    line.setActive(true);
    EXPECT_EQ(line.opacity(), 1);
    line.setActive(false);
    EXPECT_TRUE(line.isHiddenAtRest());
}

} // namespace TOVIK_UNITY_ID
} // namespace
