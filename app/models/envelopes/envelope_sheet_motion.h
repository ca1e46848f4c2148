#pragma once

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

} // namespace tovik
