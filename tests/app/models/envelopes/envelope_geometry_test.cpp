#include "app/models/envelopes/envelope_geometry.h"
#include "app/models/envelopes/envelope_sheet_motion.h"

#include <QLineF>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

TEST(EnvelopeGeometryTest, AHalfScaleCardHalvesEveryDesignLength) {
    const EnvelopeShape shape(89);
    EXPECT_DOUBLE_EQ(shape.scale(), 0.5);
    EXPECT_DOUBLE_EQ(shape.corners().top, 7);
    EXPECT_DOUBLE_EQ(shape.corners().bottom, 9.5);
    EXPECT_EQ(shape.sealCentre(), QPointF(44.5, 44));
    EXPECT_DOUBLE_EQ(shape.height(), 125);
    // The V of the front pocket reaches 36.75 below the top, in the middle.
    const QPainterPath front = shape.front(QSizeF(89, 125), 0);
    EXPECT_TRUE(front.contains(QPointF(44.5, 37.5)));
    EXPECT_FALSE(front.contains(QPointF(44.5, 36)));
    EXPECT_TRUE(front.contains(QPointF(4, 10)));
    // The closed flap's tip sits on the seal centre.
    const QRectF flap = shape.flap(0).boundingRect();
    EXPECT_NEAR(flap.bottom(), 44, 1e-9);
}

TEST(EnvelopeGeometryTest, TopCornersSharpenWhileTheFlapOpens) {
    const EnvelopeShape shape(178);
    struct Case {
        double turn;
        double top;
    };
    for (const Case& c : {Case{0, 14}, Case{0.15, 7}, Case{0.3, 0}, Case{1.0, 0}, Case{3.1, 0}}) {
        SCOPED_TRACE(c.turn);
        EXPECT_NEAR(shape.cornersAt(c.turn).top, c.top, 1e-9);
        EXPECT_DOUBLE_EQ(shape.cornersAt(c.turn).bottom, 19);
    }
}

TEST(EnvelopeGeometryTest, TheFlapTurnsOverAtEdgeOn) {
    EXPECT_NEAR(EnvelopeShape::edgeOn, 1.7682, 1e-4);
    const EnvelopeShape shape(178);
    // Closed it hangs over the front; fully open it is mirrored above the top edge.
    EXPECT_GT(shape.flap(0).boundingRect().bottom(), 80);
    EXPECT_LT(shape.flap(std::numbers::pi).boundingRect().bottom(), 1e-6);
    // Past edge-on the outline runs along a thin lip instead of the rounded corners.
    const int closedPoints = shape.flap(EnvelopeShape::edgeOn - 0.01).elementCount();
    const int openPoints = shape.flap(EnvelopeShape::edgeOn + 0.01).elementCount();
    EXPECT_GT(closedPoints, openPoints);
}

TEST(EnvelopeGeometryTest, TheLeanTipsThePartAboveTheOriginAway) {
    const QTransform lean = envelopeLean(QPointF(100, 100), 10, 900);
    EXPECT_EQ(lean.map(QPointF(100, 100)), QPointF(100, 100));
    const QPointF above = lean.map(QPointF(150, 0));
    const QPointF below = lean.map(QPointF(150, 200));
    // Above the origin drawn smaller (nearer the centre line), below it larger.
    EXPECT_LT(above.x() - 100, 50);
    EXPECT_GT(below.x() - 100, 50);
    EXPECT_EQ(envelopeLean(QPointF(5, 5), 0, 900).map(QPointF(30, 40)), QPointF(30, 40));
}

TEST(EnvelopeSpringTest, PositionsAndKicksAreClosedForm) {
    const EnvelopeSpring critical(600, 1);
    EXPECT_EQ(critical.at(-5), 0);
    EXPECT_EQ(critical.at(std::nan("")), 0);
    EXPECT_EQ(critical.kick(0), 0);
    EXPECT_NEAR(critical.at(10'000), 1, 1e-9);
    // The kick peaks at 1 at t* = 1/omega, about 95.5 ms for a 600 ms period.
    const double peak = 600 / (2 * std::numbers::pi);
    EXPECT_NEAR(peak, 95.5, 0.05);
    EXPECT_NEAR(critical.kick(peak), 1, 1e-12);
    EXPECT_LT(critical.kick(peak - 10), 1);
    EXPECT_LT(critical.kick(peak + 10), 1);
    // Under-damped springs overshoot and swing their kick below zero; over-damped ones do not.
    const EnvelopeSpring bouncy(420, 0.5);
    double highest = 0;
    double lowestKick = 0;
    for (double ms = 0; ms < 2000; ms += 1) {
        highest = std::max(highest, bouncy.at(ms));
        lowestKick = std::min(lowestKick, bouncy.kick(ms));
    }
    EXPECT_GT(highest, 1.05);
    EXPECT_LT(lowestKick, -0.1);
    const EnvelopeSpring slow(420, 1.4);
    for (double ms = 0; ms < 3000; ms += 7) {
        EXPECT_LE(slow.at(ms), 1 + 1e-12);
    }
    // The same time gives the same value: nothing advances by itself.
    EXPECT_EQ(bouncy.at(777), bouncy.at(777));
}

TEST(EnvelopeSheetMotionTest, TheOpeningEndsOnTheAmountAndTheNoWinLookComesFirst) {
    EXPECT_EQ(envelopeCountUp(1250, 0), 0);
    EXPECT_EQ(envelopeCountUp(1250, 1), 1250);
    EXPECT_EQ(envelopeSheetAt(kEnvelopeOpeningMs, true, true).reveal, 1);
    EXPECT_EQ(envelopeSheetAt(499, true, true).reveal, 0);
    EXPECT_GT(envelopeSheetAt(800, true, true).reveal, 0);
    // A missed draw has turned to the no-win look within 320 ms; a win never does.
    EXPECT_EQ(envelopeSheetAt(320, true, false).noWin, 1);
    EXPECT_EQ(envelopeSheetAt(320, true, true).noWin, 0);
    // At rest the seal is gone, the flap open, the letter up and the link shown.
    const EnvelopeSheetPose rest = envelopeSheetAt(kEnvelopeOpeningMs, true, true);
    EXPECT_FALSE(rest.sealShown);
    EXPECT_DOUBLE_EQ(rest.turn, std::numbers::pi);
    EXPECT_EQ(rest.letterRise, 1);
    EXPECT_EQ(rest.linkOpacity, 1);
    EXPECT_EQ(rest.cardLean, 0);
    // Sealed, the seal breathes between 1 and 1.05.
    EXPECT_DOUBLE_EQ(envelopeBreathScale(0), 1);
    EXPECT_DOUBLE_EQ(envelopeBreathScale(0.5), 1.05);
    EXPECT_TRUE(envelopeSheetAt(0, false, false).sealShown);
}

TEST(EnvelopeSheetMotionTest, TheCardFliesFromTheBubbleIntoTheSheetAndBackHome) {
    const QRectF bubble(40, 600, 178, 250);
    const QRectF sheet(500, 200, 230, 323.03);
    const double apart = QLineF(bubble.center(), sheet.center()).length();
    const auto near = [apart](const QRectF& a, const QRectF& b) {
        return QLineF(a.topLeft(), b.topLeft()).length() < 0.02 * apart &&
               std::abs(a.width() - b.width()) < 0.02 * b.width() &&
               std::abs(a.height() - b.height()) < 0.02 * b.height();
    };
    struct Case {
        const char* name;
        double x;
        bool back;
        QRectF expected;
        // The bubble's stamp faces the viewer, rather than the sheet's seal.
        bool stampShows;
        double captionOpacity;
    };
    const Case cases[] = {
        {"tapped: on the bubble", 0, false, bubble, true, 1},
        {"in: landed in the sheet", 1, false, sheet, false, 0},
        {"closing: leaves from the sheet", 1, true, sheet, false, 0},
        {"closed: home on the bubble", 0, true, bubble, true, 1},
    };
    for (const Case& c : cases) {
        const EnvelopeSheetFlightPose pose = envelopeSheetFlightAt(c.x, c.back, bubble, sheet);
        EXPECT_TRUE(near(pose.card, c.expected)) << c.name;
        EXPECT_EQ(std::cos(pose.flip) > 0, c.stampShows) << c.name;
        EXPECT_DOUBLE_EQ(pose.captionOpacity, c.captionOpacity) << c.name;
    }
    // Exactly on the bubble as the sheet opens, exactly on the sheet's card as it closes.
    EXPECT_EQ(envelopeSheetFlightAt(0, false, bubble, sheet).card, bubble);
    EXPECT_EQ(envelopeSheetFlightAt(1, true, bubble, sheet).card, sheet);
    // Midway the card is between the two in place and in size, its look on its way.
    const EnvelopeSheetFlightPose midway = envelopeSheetFlightAt(0.4, false, bubble, sheet);
    EXPECT_GT(midway.card.left(), bubble.left());
    EXPECT_LT(midway.card.left(), sheet.left() + 0.02 * apart);
    EXPECT_GT(midway.card.width(), bubble.width());
    EXPECT_GT(midway.look, 0);
    EXPECT_LE(midway.look, 1);
    // The backdrop has filled in by 0.7 of the way; the chrome comes from 0.35.
    EXPECT_EQ(envelopeSheetFill(0), 0);
    EXPECT_EQ(envelopeSheetFill(0.7), 1);
    EXPECT_EQ(envelopeSheetChrome(0.35), 0);
    EXPECT_EQ(envelopeSheetChrome(1), 1);
}

// A released swipe of the page form leaves past a third of the width or on a flick faster than
// 500 px/s; anything else springs back to its place, and never past it to the left, however fast
// the pointer was moving left at the release.
TEST(EnvelopeSheetMotionTest, ASwipeLeavesPastAThirdOrOnAFlickAndElseReturnsWithoutOvershoot) {
    constexpr double kWidth = 420;
    struct Case {
        const char* name;
        double offset;
        double velocity;
        bool dismiss;
    };
    const Case cases[] = {
        {"short and slow", 60, 120, false},
        {"just under a third", 139, 0, false},
        {"just past a third", 141, 0, true},
        {"short but fast", 30, 501, true},
        {"short at the limit", 30, 500, false},
        {"short, flicked back left", 120, -3000, false},
        {"long, flicked back left", 300, -2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvelopeSheetSwipeEnd end = envelopeSheetSwipeEnd(c.offset, kWidth, c.velocity);
        EXPECT_EQ(end.dismiss, c.dismiss);
        EXPECT_EQ(end.target, c.dismiss ? kWidth : 0);
        const vexo::SpringSimulation settle = envelopeSheetSettle(c.offset, end);
        double lowest = c.offset;
        double highest = c.offset;
        double t = 0;
        for (; t < 3 && !settle.isDone(t); t += 0.004) {
            lowest = std::min(lowest, settle.x(t));
            highest = std::max(highest, settle.x(t));
        }
        EXPECT_TRUE(settle.isDone(t)) << "it comes to rest";
        EXPECT_NEAR(settle.x(t), end.target, 0.5);
        if (c.dismiss) {
            EXPECT_LE(highest, kWidth + 1e-6) << "it stops at the edge";
        } else {
            EXPECT_GE(lowest, -1e-6) << "no overshoot to the left";
        }
    }
    // Without the raised start speed, the short leftward flick would have crossed its place.
    const EnvelopeSpring spring(360, 1.0);
    const vexo::SpringSimulation raw({1.0, spring.stiffness(), spring.dampingCoefficient()}, 120, 0,
                                     -3000);
    double lowest = 120;
    for (double t = 0; t < 1; t += 0.004) {
        lowest = std::min(lowest, raw.x(t));
    }
    EXPECT_LT(lowest, -1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
