// The sending flight as a pure function of the time: where the card is at the frames that
// matter, that the landing follows a moving bubble, and that a held frame never changes.

#include "app/models/envelopes/envelope_sending.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

const QRectF kStage(100, 50, 480, 720);
const QSizeF kBubble(178, 250 * 0.8);
// Where the form's emblem is (84 wide, 66 below the stage's top, centred) and the big card
// (1.2 times the bubble, centred, 24 above the stage's bottom).
const QRectF kEmblem(298, 116, 84, 84 / (178.0 / 250));
const QRectF kBigCard(340 - 1.2 * 178 / 2, 770 - 24 - 1.2 * 200, 1.2 * 178, 1.2 * 200);

void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance) {
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

TEST(EnvelopeSendingTest, TheCardStartsOnTheEmblemRestsOnTheBigCardAndEndsOnTheBubble) {
    const QRectF bubble(620, 400, kBubble.width(), kBubble.height());
    const EnvelopeSendingPose first = envelopeSendingAt(0, kStage, kBubble, bubble);
    expectRectNear(first.card, kEmblem, 1e-9);
    EXPECT_EQ(first.look, 0);
    EXPECT_EQ(first.stampOpacity, 1);
    EXPECT_EQ(first.stampScale, 1);
    EXPECT_TRUE(first.paperShown);
    EXPECT_FALSE(first.paperInside);
    EXPECT_DOUBLE_EQ(first.paperScale, 1);
    EXPECT_EQ(first.paperAt, QPointF(kStage.left(), kStage.top() + 250));

    const EnvelopeSendingPose held = envelopeSendingAt(1800, kStage, kBubble, bubble);
    expectRectNear(held.card, kBigCard, 1.5);
    EXPECT_FALSE(held.paperShown) << "the paper is inside and gone";
    EXPECT_LT(held.turn, 0.05) << "the flap has practically closed again";
    EXPECT_DOUBLE_EQ(held.stampOpacity, 1);
    EXPECT_NEAR(held.stampScale, 1, 1e-9);

    const EnvelopeSendingPose last = envelopeSendingAt(3500, kStage, kBubble, bubble);
    EXPECT_EQ(last.card, bubble);
    EXPECT_EQ(last.rotation, 0);
    EXPECT_EQ(last.lean, 0);
    EXPECT_EQ(last.squash, 0);
    EXPECT_EQ(last.turn, 0);
    EXPECT_EQ(last.look, 1);
    EXPECT_EQ(last.captionOpacity, 1);
    EXPECT_EQ(last.ringOpacity, 0);
}

TEST(EnvelopeSendingTest, TheLandingFollowsTheBubbleAndStaysOnTheBigCardWithoutOne) {
    const QRectF before(620, 400, kBubble.width(), kBubble.height());
    const QRectF moved = before.translated(0, -180);
    // The chat scrolled mid-landing: the frames after it aim at the new place.
    EXPECT_EQ(envelopeSendingAt(3500, kStage, kBubble, moved).card, moved);
    const QRectF midway = envelopeSendingAt(2600, kStage, kBubble, moved).card;
    EXPECT_LT(midway.top(), envelopeSendingAt(2600, kStage, kBubble, before).card.top());
    // No bubble laid out: the card stays on the big card.
    for (const double t : {1900.0, 2600.0, 3500.0}) {
        SCOPED_TRACE(t);
        expectRectNear(envelopeSendingAt(t, kStage, kBubble, std::nullopt).card, kBigCard, 1.5);
    }
}

TEST(EnvelopeSendingTest, TheLayersAndTheFormFollowTheTimeline) {
    struct Case {
        double t;
        bool paperShown;
        bool paperInside;
        bool ring;
    };
    for (const Case& c :
         {Case{0, true, false, false}, Case{699, true, false, false}, Case{700, true, true, false},
          Case{1524, true, true, false}, Case{1525, false, true, false},
          Case{2000, false, true, true}, Case{2380, false, true, false}}) {
        SCOPED_TRACE(c.t);
        const EnvelopeSendingPose pose = envelopeSendingAt(c.t, kStage, kBubble, std::nullopt);
        EXPECT_EQ(pose.paperShown, c.paperShown);
        EXPECT_EQ(pose.paperInside, c.paperInside);
        EXPECT_EQ(pose.ringOpacity > 0, c.ring);
    }
    EXPECT_EQ(envelopeSendingPop(1840), 0);
    EXPECT_GT(envelopeSendingPop(2100), 0.3);
    EXPECT_EQ(envelopeSendingPop(3500), 1);
    // The flap is open in the middle of its first spring and the stamp is off the card.
    const EnvelopeSendingPose open = envelopeSendingAt(1000, kStage, kBubble, std::nullopt);
    EXPECT_GT(open.turn, 2.5);
    EXPECT_EQ(open.stampOpacity, 0);
}

TEST(EnvelopeSendingTest, EveryFrameIsTheSameForTheSameTime) {
    const QRectF bubble(620, 400, kBubble.width(), kBubble.height());
    for (const double t : {350.0, 1800.0, 2950.0}) {
        SCOPED_TRACE(t);
        const EnvelopeSendingPose a = envelopeSendingAt(t, kStage, kBubble, bubble);
        const EnvelopeSendingPose b = envelopeSendingAt(t, kStage, kBubble, bubble);
        EXPECT_EQ(a.card, b.card);
        EXPECT_EQ(a.rotation, b.rotation);
        EXPECT_EQ(a.paperAt, b.paperAt);
        EXPECT_EQ(a.stampScale, b.stampScale);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
