/*
 * Turns plain progress values into drawable poses for the draw sheet: its opening, the card's
 * flight in and back, the fades around it and the swipe away. The pose functions keep no state
 * besides constant springs, so a caller can ask for any moment in any order. A swipe takes two
 * calls: the release is first judged into a target and start speed, and that result is then fed to
 * the settle simulation. Both read one shared spring, which the speed limit depends on.
 */
#include "app/models/envelopes/envelope_sheet_motion.h"

#include "app/core/design/curves.h"
#include "app/models/envelopes/envelope_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik {

EnvelopeSheetPose envelopeSheetAt(double x, bool outcome, bool won) {
    EnvelopeSheetPose pose;
    if (!outcome) {
        // Without an outcome the defaults stand: seal shown, flap closed, letter down.
        return pose;
    }
    static const EnvelopeSpring flapTurn(520, 0.7);
    static const EnvelopeSpring letterRise(620, 0.72);
    static const EnvelopeSpring cardKick(900, 0.45);
    static const EnvelopeSpring letterWobble(1000, 0.4);
    static const EnvelopeSpring letterSettle(760, 0.6);
    // A spring only nears its target, so from here on the exact rest values replace it and nothing
    // keeps trembling.
    const bool settled = x >= kEnvelopeOpeningMs;

    // The seal swells by a tenth until 90 ms, then shrinks and fades together until 230 ms; at 160
    // ms its opacity is 1 - 70 / 140 = 0.5.
    const double fade = envelopeSpan(x, 90, 230);
    pose.sealShown = fade < 1;
    pose.sealScale = (1 + 0.1 * curves::envelopeOutCubic(envelopeSpan(x, 0, 90))) *
                     (1 - curves::envelopeInQuad(fade));
    pose.sealOpacity = 1 - fade;
    // The amount subtracted from x is each motion's start delay. The flap and the card's kick
    // share 120 and the letter's rise and wobble share 340, so each pair has to be shifted
    // together.
    pose.turn = std::numbers::pi * (settled ? 1 : flapTurn.at(x - 120));
    pose.cardLean = settled ? 0 : cardKick.kick(x - 120) * 7;
    pose.letterRise = settled ? 1 : letterRise.at(x - 340);
    pose.letterWobble = settled ? 0 : letterWobble.kick(x - 340) * 1.5;
    // Runs the other way from the rise: the lean falls from 16 degrees to 0 as the spring arrives.
    pose.letterLean = (1 - (settled ? 1 : letterSettle.at(x - 400))) * 16;
    pose.reveal = curves::envelopeOutCubic(envelopeSpan(x, 500, 1150));
    pose.noteOpacity = curves::envelopeSmootherstep(envelopeSpan(x, 720, 960));
    pose.linkOpacity = curves::envelopeSmootherstep(envelopeSpan(x, 1100, 1340));
    pose.noWin = won ? 0 : envelopeSpan(x, 0, 320);
    return pose;
}

double envelopeBreathScale(double v) {
    // Folds the breath into a there-and-back ramp: v = 0.25 and v = 0.75 both give w = 0.5, and v
    // = 0 and v = 1 both give 0, so repeated breaths join without a jump.
    const double w = v < 0.5 ? 2 * v : 2 - 2 * v;
    return 1 + 0.05 * curves::envelopeInOutCubic(w);
}

long long envelopeCountUp(long long cents, double reveal) {
    // Returned untouched, since a trip through double could round a very large amount. Before that
    // the value is rounded: 1999 at 0.5 is 999.5 and shows 1000.
    if (reveal >= 1) {
        return cents;
    }
    return std::llround(static_cast<double>(cents) * reveal);
}

namespace {

// The card's size between two, its width and aspect ratio moving linearly.
QSizeF sheetCardBetween(const QSizeF& a, const QSizeF& b, double t) {
    const double width = a.width() + (b.width() - a.width()) * t;
    // The ratio is blended instead of the height: halfway from 100x50 to 200x200 the width is 150
    // and the ratio 0.75, so the height is 112.5, not 125. The tiny floor keeps an empty width
    // from dividing by zero.
    const double ratioA = a.height() / std::max(1e-9, a.width());
    const double ratioB = b.height() / std::max(1e-9, b.width());
    return {width, width * (ratioA + (ratioB - ratioA) * t)};
}

// A cubic easing from 0 to 1 with inner control values c1 and c2.
double sheetEase(double b, double c1, double c2) {
    // The ends are fixed at 0 and 1 whatever c1 and c2 are. Nothing is clamped, so a b beyond 1
    // carries on past the target.
    return 3 * (1 - b) * (1 - b) * b * c1 + 3 * (1 - b) * b * b * c2 + b * b * b;
}

} // namespace

EnvelopeSheetFlightPose envelopeSheetFlightAt(double x, bool back, const QRectF& from,
                                              const QRectF& to) {
    static const EnvelopeSpring in(520, 0.84);
    static const EnvelopeSpring home(440, 0.86);
    static const EnvelopeSpring flipIn(380, 0.72);
    static const EnvelopeSpring flipBack(340, 0.72);
    x = std::clamp(x, 0.0, 1.0);
    double b = 0;
    EnvelopeSheetFlightPose pose;
    if (back) {
        // x falls from 1 to 0 on the way home, so this is the time since the return began, 0 to
        // 480 ms.
        const double a = (1 - x) * kEnvelopeSheetReturnMs;
        // Progress is measured against the spring's own value at twice the duration, which counts
        // as the full distance.
        b = 1 - home.at(a) / home.at(2 * kEnvelopeSheetReturnMs);
        pose.flip = std::numbers::pi * (1 - flipBack.at(a - 90));
    } else {
        b = in.at(kEnvelopeSheetEntryMs * x) / in.at(2 * kEnvelopeSheetEntryMs);
        pose.flip = std::numbers::pi * flipIn.at(kEnvelopeSheetEntryMs * x - 110);
    }
    // Different inner values per axis bend the path: at b = 0.5 the card has covered about 0.463
    // of the way across but 0.454 of the way down.
    const QPointF corner(from.left() + (to.left() - from.left()) * sheetEase(b, 0.069, 0.833),
                         from.top() + (to.top() - from.top()) * sheetEase(b, 0.122, 0.756));
    pose.card = QRectF(corner, sheetCardBetween(from.size(), to.size(), b));
    // The springs are underdamped, so b may pass its ends. The card's place and size keep that
    // overshoot, while the blend of looks must stay within 0 and 1.
    pose.look = std::clamp(b, 0.0, 1.0);
    pose.captionOpacity = 1 - curves::envelopeSmootherstep(envelopeSpan(x, 0, 0.3));
    return pose;
}

double envelopeSheetFill(double x) {
    return curves::envelopeSmootherstep(envelopeSpan(x, 0, 0.7));
}

double envelopeSheetChrome(double x) {
    // Starts at half the fill's span, so the chrome comes in over a partly shown sheet and, on the
    // way back, is gone before the fill.
    return curves::envelopeSmootherstep(envelopeSpan(x, 0.35, 1));
}

namespace {

const EnvelopeSpring& envelopeSheetSettleSpring() {
    static const EnvelopeSpring settle(360, 1.0);
    return settle;
}

} // namespace

EnvelopeSheetSwipeEnd envelopeSheetSwipeEnd(double offset, double width, double velocity) {
    EnvelopeSheetSwipeEnd end;
    // Either condition is enough: on a 360 px sheet that is an offset above 120 px, or a fast
    // rightward flick from any offset.
    end.dismiss = offset > width / 3 || velocity > kEnvelopeSheetDismissSpeed;
    end.target = end.dismiss ? width : 0;
    // A critically damped spring of unit mass moves as (offset + (v + sqrt(k) * offset) * t) *
    // exp(-sqrt(k) * t), which keeps its sign while v is at least -sqrt(k) * offset. With k = 400
    // and an offset of 10, a flick of -450 is raised to -200.
    const double floor = -std::sqrt(envelopeSheetSettleSpring().stiffness()) * offset;
    end.velocity = end.dismiss ? velocity : std::max(velocity, floor);
    return end;
}

vexo::SpringSimulation envelopeSheetSettle(double offset, const EnvelopeSheetSwipeEnd& end) {
    // Must be the spring whose stiffness set the speed floor, and with mass 1, or a return could
    // cross 0.
    const EnvelopeSpring& spring = envelopeSheetSettleSpring();
    // Settled to within half a pixel at a speed below a pixel per second.
    return vexo::SpringSimulation({1.0, spring.stiffness(), spring.dampingCoefficient()}, offset,
                                  end.target, end.velocity, 0.5, 1.0);
}

} // namespace tovik
