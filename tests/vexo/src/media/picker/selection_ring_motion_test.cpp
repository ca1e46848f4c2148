/*
 * Drives the animated ring of a picker tile with a fake clock and checks the look it returns at
 * chosen moments. A paint with a new state begins an animation and returns its starting look; the
 * zero-length frame after it starts the run, and timed frames then move it on, so that order
 * matters. The set of seen assets is shared with the animator, which adds to it, and decides
 * whether a ring pops in or appears at once.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/picker/selection_ring_motion.h"

#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using namespace vexo;
using tovik::test::FakeTime;

const QString kTile = QStringLiteral("g|a1");
const QString kAsset = QStringLiteral("a1");

class SelectionRingMotionTest : public ::testing::Test {
protected:
    // The ring painted at `position`, then the frame that starts what that began.
    RingLook paintAndStart(std::optional<int> position) {
        // Painted before the frame, so the returned look is the animation's very first state, with
        // no time run yet.
        const RingLook look = rings.paint(kTile, kAsset, position);
        time.frame(0us);
        return look;
    }
    // The ring `by` later, painted at `position`.
    RingLook after(std::chrono::milliseconds by, std::optional<int> position) {
        time.frame(by);
        return rings.paint(kTile, kAsset, position);
    }

    FakeTime time;
    // Declared before `rings`, which is built on this set and writes to it, so the set is created
    // first and destroyed last.
    QSet<QString> seen;
    int repaints = 0;
    SelectionRingMotion rings{seen, [this] { ++repaints; }};
};

TEST_F(SelectionRingMotionTest, TheFirstRingOfAnAssetPopsInOnceGrowingFromAFifthWithAnOvershoot) {
    const RingLook first = paintAndStart(std::nullopt);
    EXPECT_DOUBLE_EQ(first.scale, 0.2);
    EXPECT_DOUBLE_EQ(first.opacity, 0);
    EXPECT_TRUE(seen.contains(kAsset));

    const RingLook half = after(250ms, std::nullopt);
    EXPECT_NEAR(half.opacity, 0.5, 1e-6);
    // The scale is 0.2 + 0.8 × e, so it can pass 1 at the halfway point only if the curve's value
    // e is above 1 there.
    EXPECT_NEAR(half.scale, 0.2 + 0.8 * Curves::easeOutBack(0.5), 1e-6);
    EXPECT_GT(half.scale, 1.0) << "the ease-out-back curve overshoots before it settles";
    const RingLook done = after(250ms, std::nullopt);
    EXPECT_DOUBLE_EQ(done.scale, 1);
    EXPECT_DOUBLE_EQ(done.opacity, 1);
    EXPECT_GT(repaints, 0);

    // Another tile of the same asset (its strip tile, or its grid tile built again after
    // scrolling back) shows its ring at once.
    const RingLook again = rings.paint(QStringLiteral("s|a1"), kAsset, std::nullopt);
    EXPECT_DOUBLE_EQ(again.scale, 1);
    EXPECT_DOUBLE_EQ(again.opacity, 1);
}

TEST_F(SelectionRingMotionTest, APositionChangeFillsOrEmptiesTheRingAndSwitchesItsNumber) {
    struct Case {
        const char* name;
        std::optional<int> from;
        std::optional<int> to;
        double fillFrom;
        double fillTo;
    };
    const Case cases[] = {
        {"selected", std::nullopt, 1, 0, 1},
        {"deselected", 2, std::nullopt, 1, 0},
        {"renumbered", 3, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.insert(kAsset); // no pop-in in the way
        // A new object per case has no earlier look for the tile, so the first paint settles on
        // `from` at once and only the second one animates.
        SelectionRingMotion motion(seen, [] {});
        const auto paint = [&](std::optional<int> position) {
            return motion.paint(kTile, kAsset, position);
        };
        const RingLook before = paint(c.from);
        EXPECT_DOUBLE_EQ(before.fill, c.fillFrom);
        EXPECT_EQ(before.number, c.from);
        EXPECT_DOUBLE_EQ(before.numberShown, 1);

        const RingLook start = paint(c.to);
        time.frame(0us);
        EXPECT_DOUBLE_EQ(start.fill, c.fillFrom);
        EXPECT_EQ(start.number, c.to);
        EXPECT_DOUBLE_EQ(start.numberShown, 0);
        EXPECT_EQ(start.leaving, c.from);
        EXPECT_DOUBLE_EQ(start.leavingShown, 1);

        // Half of the number's 200 ms: the two numbers cross; the fill eases out over 250 ms.
        time.frame(100ms);
        const RingLook crossing = paint(c.to);
        EXPECT_NEAR(crossing.numberShown, 0.5, 1e-6);
        EXPECT_NEAR(crossing.leavingShown, 0.5, 1e-6);
        // A renumbered ring goes from fill 1 to fill 1, so the expected value stays 1 whatever the
        // curve gives.
        EXPECT_NEAR(crossing.fill,
                    c.fillFrom + (c.fillTo - c.fillFrom) * Curves::easeOutCubic(100.0 / 250), 1e-6);

        // 100 + 150 = 250 ms is the end of the fill, the longer of the two animations; the number
        // was done at 200 ms.
        time.frame(150ms);
        const RingLook end = paint(c.to);
        EXPECT_DOUBLE_EQ(end.fill, c.fillTo);
        EXPECT_DOUBLE_EQ(end.numberShown, 1);
        EXPECT_EQ(end.leaving, std::nullopt);
        ASSERT_TRUE(motion.shown(kTile));
        EXPECT_EQ(motion.shown(kTile)->number, c.to);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
