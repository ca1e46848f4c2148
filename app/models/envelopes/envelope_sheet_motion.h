#pragma once

#include "app/models/envelopes/envelope_geometry.h"
#include "vexo/src/anim/simulation.h"

#include <QRectF>

namespace tovik {

// The draw sheet's opening at x milliseconds after the outcome arrived (0 to 1900; from 1900 on
// everything rests): the seal swells and vanishes, the flap turns over, the card kicks and the
// letter rises with a wobble and settles, its amount counting up, then the note and the link
// fade in. Pure: the same x gives the same pose.
struct EnvelopeSheetPose {
    // The seal (while there is no outcome it breathes instead).
    bool sealShown = true;
    double sealScale = 1;
    double sealOpacity = 1;
    // The flap's turn in radians and the card's lean in degrees.
    double turn = 0;
    double cardLean = 0;
    // The letter: how far it rose (0..1, may overshoot), its wobble and lean in degrees, and
    // how much of the amount shows (0..1).
    double letterRise = 0;
    double letterWobble = 0;
    double letterLean = 0;
    double reveal = 0;
    double noteOpacity = 0;
    double linkOpacity = 0;
    // How far a no-win outcome has turned the sheet to the no-win look (0..1).
    double noWin = 0;
};

inline constexpr double kEnvelopeOpeningMs = 1900;

// The pose at opening time x; `outcome` false while nothing was drawn (x is ignored then).
EnvelopeSheetPose envelopeSheetAt(double x, bool outcome, bool won);

// The seal's breathing scale at breath value v (0..1, one breath per 2400 ms): 1 to 1.05 and
// back.
double envelopeBreathScale(double v);

// The amount shown on the letter at reveal progress `reveal`: counts up and ends exactly on it.
long long envelopeCountUp(long long cents, double reveal);

// The sheet's entry: the card flies out of the tapped bubble into the sheet while the entry
// value x runs from 0 to 1 in 560 ms; closing without a draw runs it back to 0 in 480 ms, the
// card flying home. The backdrop, the sheet's fill and its chrome follow the same value.
inline constexpr double kEnvelopeSheetEntryMs = 560;
inline constexpr double kEnvelopeSheetReturnMs = 480;

struct EnvelopeSheetFlightPose {
    // Where the card is, in the coordinates of `from` and `to`.
    QRectF card;
    // From the sealed-envelope look (0) to the sheet card's look (1).
    double look = 0;
    // The seal's disc turned about its vertical axis, in radians: the bubble's stamp shows while
    // its cosine is positive, the sheet's seal (seen from behind) after.
    double flip = 0;
    // The bubble's caption lines on the card fade out early on the way in.
    double captionOpacity = 1;
};

// The card at entry value x between the bubble's card `from` and the sheet's card `to`; `back`
// while the entry runs in reverse (its own springs bring the card home).
EnvelopeSheetFlightPose envelopeSheetFlightAt(double x, bool back, const QRectF& from,
                                              const QRectF& to);
// How much of the backdrop and of the sheet's fill shows at entry value x.
double envelopeSheetFill(double x);
// How far the sheet's header and sender block have faded in (they slide up 12 as they come).
double envelopeSheetChrome(double x);

// The page form's swipe away. The sheet follows the pointer to the right; released past a third
// of its width W, or flicked faster than 500 px/s, it leaves to W, else it springs back to 0. The
// spring is critically damped, and a return's start speed is raised to at least -sqrt(k) times
// the offset (k its stiffness), so that a leftward flick of a short swipe cannot carry the sheet
// past its place.
struct EnvelopeSheetSwipeEnd {
    bool dismiss = false;
    double target = 0;
    // The settle's start speed in px/s.
    double velocity = 0;
};
inline constexpr double kEnvelopeSheetDismissSpeed = 500;

EnvelopeSheetSwipeEnd envelopeSheetSwipeEnd(double offset, double width, double velocity);
// The settle from `offset` towards the end's target, in seconds: the spring of 360 ms, critically
// damped.
vexo::SpringSimulation envelopeSheetSettle(double offset, const EnvelopeSheetSwipeEnd& end);

} // namespace tovik
