// The form's header as a function of the scroll offset: open at the top, collapsed into the bar
// from 190 down, the bar's title coming in only late, the sheet's corners straightening only in
// the last 24; and the page's turn to the flap colour and a missed landing's fade by the time.

#include "app/models/envelopes/envelope_form_header.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

constexpr double kWidth = 480;
constexpr double kTitleWidth = 100;
// The emblem's open box and its docked one beside a 100 wide bar title in a 480 wide form.
const QRectF kOpen(198, 66, 84, 84 * 250 / 178.0);
const QRectF kDocked(176, (60 - 20 * 250 / 178.0) / 2, 20, 20 * 250 / 178.0);

void expectRectNear(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.left(), expected.left(), 1e-9);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(EnvelopeFormHeaderTest, TheHeaderCollapsesIntoTheBarOverItsHeight) {
    const struct Case {
        double offset;
        double collapse;
        double barTitle;
        double title;
        double radius;
        double fillTop;
    } cases[] = {
        // Pulled past the top: nothing collapses.
        {-20, 0, 0, 1, 24, 294},
        {0, 0, 0, 1, 24, 274},
        {95, 0.5, 0, 0.1, 24, 179},
        // The big title has gone; the bar's title is only starting.
        {19 * 6, 0.6, 0, 0, 24, 160},
        {0.77 * 190, 0.77, 0.5, 0, 24, 274 - 0.77 * 190},
        {178, 178 / 190.0, 1, 0, 12, 96},
        {190, 1, 1, 0, 0, 84},
        {400, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const EnvelopeFormHeader header = envelopeFormHeaderAt(c.offset, kWidth, kTitleWidth);
        EXPECT_NEAR(header.collapse, c.collapse, 1e-9);
        EXPECT_NEAR(header.barTitleOpacity, c.barTitle, 1e-9);
        EXPECT_NEAR(header.titleOpacity, c.title, 1e-9);
        EXPECT_NEAR(header.titleDrop, 0.3 * c.offset, 1e-9) << "0.7 of the scroll speed";
        EXPECT_NEAR(header.sheetRadius, c.radius, 1e-9);
        EXPECT_NEAR(header.fillTop, c.fillTop, 1e-9);
        EXPECT_DOUBLE_EQ(header.barTitleLeft, 176 + 28);
    }
}

TEST(EnvelopeFormHeaderTest, TheEmblemMovesFromUnderTheBarIntoItBesideTheTitle) {
    expectRectNear(envelopeFormHeaderAt(0, kWidth, kTitleWidth).emblem, kOpen);
    expectRectNear(envelopeFormHeaderAt(190, kWidth, kTitleWidth).emblem, kDocked);
    expectRectNear(envelopeFormHeaderAt(300, kWidth, kTitleWidth).emblem, kDocked);
    const QRectF half = envelopeFormHeaderAt(95, kWidth, kTitleWidth).emblem;
    expectRectNear(half, QRectF((kOpen.left() + kDocked.left()) / 2,
                                (kOpen.top() + kDocked.top()) / 2, 52, 52 * 250 / 178.0));
    // A wider title docks the emblem further left, the pair still centred.
    const EnvelopeFormHeader wide = envelopeFormHeaderAt(190, kWidth, 160);
    EXPECT_DOUBLE_EQ(wide.emblem.left(), 146);
    EXPECT_DOUBLE_EQ(wide.barTitleLeft + 160 - wide.emblem.left(), 188);
}

TEST(EnvelopeFormHeaderTest, ThePageTurnsToTheFlapAndAMissedLandingFadesFromTheHold) {
    const struct {
        double t;
        double turn;
        double missed;
    } cases[] = {{0, 0, 1},    {120, 0, 1},    {440, 0.5, 1}, {760, 1, 1},
                 {1800, 1, 1}, {1950, 1, 0.5}, {2100, 1, 0},  {3500, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(envelopeFormPageTurn(c.t), c.turn, 1e-9);
        EXPECT_NEAR(envelopeMissedLandingOpacity(c.t), c.missed, 1e-9);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
