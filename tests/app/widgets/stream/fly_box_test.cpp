/*
 * Checks a box that flies from a source rectangle to a target: first the pure function that gives
 * the rectangle at a time, then the FlyBox widget driven frame by frame on a fake clock. The
 * fixture supplies the target through a callback that reads `landing`, so a test can hold it back
 * or move it in mid-flight. Source and target go in as global coordinates, while current() answers
 * in those of the parent layer.
 */
#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_fly_in.h"
#include "app/widgets/stream/fly_box.h"
#include "tests/app/widgets/kit_test_support.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

TEST(FlyInRect, HeightArrivesAtFortyPercentAndTheRestAtTheEnd) {
    const QRectF source(20, 700, 300, 40);
    const QRectF target(80, 500, 200, 100);
    struct Case {
        double t;
        QRectF expected;
    };
    // Position and width move evenly over the whole time, but height is done at 0.4. At t = 0.2, x
    // is 20 + 0.2 * 60 = 32 and width 300 - 0.2 * 100 = 280, while height is already halfway: 40 +
    // 0.5 * 60 = 70.
    for (const Case& c : {Case{0.0, source}, Case{0.2, QRectF(32, 660, 280, 70)},
                          Case{0.4, QRectF(44, 620, 260, 100)},
                          Case{0.7, QRectF(62, 560, 230, 100)}, Case{1.0, target}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(flyInRect(source, target, c.t, source), c.expected);
    }
    const QRectF current(1, 2, 3, 4);
    // Without a target the box keeps the rectangle it has, whatever the time.
    EXPECT_EQ(flyInRect(source, std::nullopt, 0.5, current), current);
}

class FlyBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer.resize(400, 800);
        showActive(layer);
    }
    QRectF global(const QRectF& local) const {
        return QRectF(layer.mapToGlobal(local.topLeft()), local.size());
    }

    FakeTime time;
    QWidget layer;
    std::optional<QRectF> landing;
    int done = 0;
    // -1 lies outside the range of progress, so it means that nothing was painted yet.
    double paintedAt = -1;
};

TEST_F(FlyBoxTest, FliesFromTheComposerToTheLandingBubbleOverTheScrollDuration) {
    const QRectF source(20, 700, 300, 40);
    Fly fly{.source = global(source),
            .target = [this]() -> std::optional<QRectF> {
                return landing ? std::optional<QRectF>(global(*landing)) : std::nullopt;
            },
            .duration = motion().scroll.duration(),
            .paint = [this](QPainter&, const QRectF&, double progress) { paintedAt = progress; }};
    auto* box = new FlyBox(
        std::move(fly), [this] { ++done; }, &layer);
    runFrames(time, 64ms);
    // The landing bubble is not laid out yet: the copy waits at the composer.
    EXPECT_EQ(box->current(), source);
    landing = QRectF(80, 500, 200, 100);
    bool sawHeight = false;
    while (box->progress() < 1.0 && done == 0) {
        time.frame(16ms);
        if (box->progress() >= kFlyInHeightShare) {
            EXPECT_EQ(box->current().height(), 100);
            sawHeight = true;
        } else {
            EXPECT_LT(box->current().height(), 100);
        }
    }
    EXPECT_TRUE(sawHeight);
    EXPECT_EQ(box->current(), *landing);
    EXPECT_EQ(done, 1);
    // The 64 ms of waiting are on this clock too, so the flight counts its time from the start and
    // not from the moment the target appears.
    EXPECT_LE(time.monotonic(), std::chrono::microseconds(motion().scroll.duration()) + 32ms);
    box->grab(); // paints at the current rectangle
    EXPECT_EQ(paintedAt, 1.0);
    // The completion callback only counts, so the box still exists and the test deletes it.
    delete box;
}

TEST_F(FlyBoxTest, FollowsALandingBubbleThatMovesWhileItFlies) {
    landing = QRectF(80, 500, 200, 60);
    Fly fly{.source = global(QRectF(20, 700, 300, 40)),
            .target = [this]() -> std::optional<QRectF> { return global(*landing); },
            .duration = 300ms};
    auto* box = new FlyBox(
        std::move(fly), [this] { ++done; }, &layer);
    runFrames(time, 150ms);
    // The target moves 120 px up at half of the 300 ms. The box can only end on the new place if
    // it asks the callback again during the flight.
    landing = landing->translated(0, -120); // the stream scrolls to its end meanwhile
    runFrames(time, 200ms);
    EXPECT_EQ(box->current(), *landing);
    EXPECT_EQ(done, 1);
    delete box;
}

} // namespace TOVIK_UNITY_ID
} // namespace
