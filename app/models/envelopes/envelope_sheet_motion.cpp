#include "app/models/envelopes/envelope_sheet_motion.h"

#include "app/core/design/curves.h"
#include "app/models/envelopes/envelope_geometry.h"

#include <cmath>
#include <numbers>

namespace tovik {

EnvelopeSheetPose envelopeSheetAt(double x, bool outcome, bool won) {
    EnvelopeSheetPose pose;
    if (!outcome) {
        return pose;
    }
    static const EnvelopeSpring flapTurn(520, 0.7);
    static const EnvelopeSpring letterRise(620, 0.72);
    static const EnvelopeSpring cardKick(900, 0.45);
    static const EnvelopeSpring letterWobble(1000, 0.4);
    static const EnvelopeSpring letterSettle(760, 0.6);
    const bool settled = x >= kEnvelopeOpeningMs;

    const double fade = envelopeSpan(x, 90, 230);
    pose.sealShown = fade < 1;
    pose.sealScale = (1 + 0.1 * curves::envelopeOutCubic(envelopeSpan(x, 0, 90))) *
                     (1 - curves::envelopeInQuad(fade));
    pose.sealOpacity = 1 - fade;
    pose.turn = std::numbers::pi * (settled ? 1 : flapTurn.at(x - 120));
    pose.cardLean = settled ? 0 : cardKick.kick(x - 120) * 7;
    pose.letterRise = settled ? 1 : letterRise.at(x - 340);
    pose.letterWobble = settled ? 0 : letterWobble.kick(x - 340) * 1.5;
    pose.letterLean = (1 - (settled ? 1 : letterSettle.at(x - 400))) * 16;
    pose.reveal = curves::envelopeOutCubic(envelopeSpan(x, 500, 1150));
    pose.noteOpacity = curves::envelopeSmootherstep(envelopeSpan(x, 720, 960));
    pose.linkOpacity = curves::envelopeSmootherstep(envelopeSpan(x, 1100, 1340));
    pose.noWin = won ? 0 : envelopeSpan(x, 0, 320);
    return pose;
}

double envelopeBreathScale(double v) {
    const double w = v < 0.5 ? 2 * v : 2 - 2 * v;
    return 1 + 0.05 * curves::envelopeInOutCubic(w);
}

long long envelopeCountUp(long long cents, double reveal) {
    if (reveal >= 1) {
        return cents;
    }
    return std::llround(static_cast<double>(cents) * reveal);
}

} // namespace tovik
