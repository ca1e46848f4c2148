/*
 * Works out one frame of the sending flight from the time, the stage and the bubble.
 * envelopeSendingAt lays out the emblem box, the big card and the target, then blends between them
 * with springs and ramps that start at fixed times. settle() and kick() wrap the springs and snap
 * to 1 and 0 at the end. The start times are tuned to each other and to the hold at 1800 ms, so
 * moving one can make a part jump.
 */
#include "app/models/envelopes/envelope_sending.h"

#include "app/models/envelopes/envelope_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kEmblemWidth = 84;
constexpr double kCardAspect = EnvelopeShape::kDesignWidth / EnvelopeShape::kDesignHeight;

// A spring started at `start`: exactly 1 from the end of the flight, so the last frame rests.
double settle(double t, double start, double period, double damping) {
    if (t >= kEnvelopeSendingMs) {
        return 1;
    }
    return EnvelopeSpring(period, damping).at(t - start);
}

// A spring's speed pulse started at `start`: exactly 0 from the end of the flight.
double kick(double t, double start, double period, double damping) {
    if (t >= kEnvelopeSendingMs) {
        return 0;
    }
    return EnvelopeSpring(period, damping).kick(t - start);
}

double smootherstep(double x) {
    return x * x * x * (x * (x * 6 - 15) + 10);
}

double cubicOut(double x) {
    const double rest = 1 - x;
    return 1 - rest * rest * rest;
}

// The height follows from the blended aspect ratio, not from blended heights. Both widths must be
// above 0, as they divide.
QSizeF envelopeCardBetween(const QSizeF& a, const QSizeF& b, double t) {
    const double width = a.width() + (b.width() - a.width()) * t;
    const double ratioA = a.height() / a.width();
    const double ratioB = b.height() / b.width();
    return {width, width * (ratioA + (ratioB - ratioA) * t)};
}

QRectF envelopeSendingStart(const QRectF& stage) {
    return {stage.center().x() - kEmblemWidth / 2, stage.top() + 66, kEmblemWidth,
            kEmblemWidth / kCardAspect};
}

QRectF envelopeSendingBigCard(const QRectF& stage, const QSizeF& bubbleSize) {
    const QSizeF size = bubbleSize * 1.2;
    return {stage.center().x() - size.width() / 2, stage.bottom() - 24 - size.height(),
            size.width(), size.height()};
}

// The card's top-left corner moves along a cubic from `from` to `to` (controls on each axis),
// its size between theirs; `s` may overshoot 1.
QRectF arc(const QRectF& from, const QRectF& to, double p1, double p2, double q1, double q2,
           double s) {
    const auto bezier = [s](double c1, double c2) {
        // A cubic with its ends fixed at 0 and 1, so the controls bend the path without moving
        // where it starts or stops.
        return 3 * (1 - s) * (1 - s) * s * c1 + 3 * (1 - s) * s * s * c2 + s * s * s;
    };
    const QPointF corner(from.left() + bezier(p1, p2) * (to.left() - from.left()),
                         from.top() + bezier(q1, q2) * (to.top() - from.top()));
    return {corner, envelopeCardBetween(from.size(), to.size(), s)};
}

} // namespace

double envelopeSendingPop(double t) {
    return settle(t, 1840, 600, 1);
}

EnvelopeSendingPose envelopeSendingAt(double t, const QRectF& stage, const QSizeF& bubbleSize,
                                      const std::optional<QRectF>& bubble) {
    t = std::clamp(t, 0.0, kEnvelopeSendingMs);
    EnvelopeSendingPose pose;
    const QRectF start = envelopeSendingStart(stage);
    const QRectF big = envelopeSendingBigCard(stage, bubbleSize);
    const QRectF target = bubble.value_or(big);

    // The rise from the emblem composed with the landing from the big card.
    const QRectF rise = arc(start, big, 0.045, 0.924, 0.383, 0.89, settle(t, 100, 900, 0.82));
    const QRectF landing = arc(big, target, -0.124, 1.19, 0.349, 1.076, settle(t, 1880, 1000, 0.8));
    if (t >= kEnvelopeSendingMs) {
        pose.card = target;
    } else {
        // The landing counts only as its change from the big card. Until 1880 ms it equals that
        // card and cancels out, leaving the rise; once the rise has settled, the landing alone is
        // left. The frame held at 1800 ms therefore does not depend on where the bubble is, and
        // its place can be filled in then without a jump.
        pose.card = QRectF(rise.left() + landing.left() - big.left(),
                           rise.top() + landing.top() - big.top(),
                           rise.width() * landing.width() / big.width(),
                           rise.height() * landing.height() / big.height());
    }
    pose.rotation = -8 * kick(t, 1880, 900, 0.5);
    pose.lean = 6 * kick(t, 380, 700, 0.55) + 5 * kick(t, 1280, 600, 0.55);
    pose.squash = 0.035 * kick(t, 1030, 360, 0.45) + 0.05 * kick(t, 1800, 300, 0.4);
    // One spring opens from 380 ms, the other closes from 1280, and both are 1 at the end, so the
    // flap ends shut. The closing one overshoots; abs keeps the turn from going negative.
    pose.turn = std::numbers::pi * std::abs(settle(t, 380, 560, 0.7) - settle(t, 1280, 460, 0.7));
    // The same spring as the rise, so the look changes in step with the card's growth; its
    // overshoot is cut off.
    pose.look = std::clamp(settle(t, 100, 900, 0.82), 0.0, 1.0);
    pose.captionOpacity = smootherstep(envelopeSpan(t, 2350, 2700));

    // The stamp lifts off and fades, then comes down from 1.9 times its size and bounces.
    if (t < 1000) {
        const double u = cubicOut(envelopeSpan(t, 100, 420));
        pose.stampScale = 1 + 0.35 * u;
        pose.stampRotation = -12 * u;
        pose.stampOpacity = 1 - envelopeSpan(t, 140, 420);
    } else {
        pose.stampRotation = 0;
        // Nothing of the stamp shows from 420 to 1660 ms, which hides the jump at 1000 ms from
        // scale 1.35 to 1.9 and from -12 degrees to 0.
        pose.stampOpacity = envelopeSpan(t, 1660, 1720);
        if (t < 1800) {
            const double fall = envelopeSpan(t, 1660, 1800);
            // Squared so that the fall speeds up: 1.675 halfway, at 1730 ms, and 1 at 1800, where
            // the bounce takes over from 1.
            pose.stampScale = 1.9 - 0.9 * fall * fall;
        } else {
            pose.stampScale = 1 - 0.07 * kick(t, 1800, 260, 0.45);
        }
    }
    const double ring = envelopeSpan(t, 1820, 2380);
    // Without this test the ring would show at opacity 0.9 before it starts.
    if (ring > 0) {
        pose.ringScale = 1 + 1.5 * cubicOut(ring);
        pose.ringOpacity = 0.9 * (1 - ring);
    }

    // The paper rises under the header, narrows to the card's mouth and drops into it.
    pose.paperShown = t < 1525;
    pose.paperInside = t >= 700;
    const double s3 = settle(t, 100, 760, 1);
    const double s4 = settle(t, 580, 820, 0.78);
    const double narrowing = settle(t, 100, 950, 1);
    const double tilt = kick(t, 100, 760, 1);
    pose.paperSize = QSizeF(stage.width(), std::max(0.0, stage.height() - 250));
    // Narrows to 163.8 whatever the stage: on one 390 wide the scale goes to 0.42.
    pose.paperScale = 1 - (1 - 163.8 / stage.width()) * narrowing;
    const double restTop = stage.top() + 250;
    const double raisedTop = stage.top() + 70;
    // The left edge keeps the scaled paper centred. The top moves from 250 to 70 below the stage's
    // top with s3 and on to the card's mouth with s4; the moves overlap and add up, so both at 1
    // give the mouth.
    pose.paperAt = QPointF(stage.left() + stage.width() / 2 * (1 - pose.paperScale),
                           restTop + (raisedTop - restTop) * s3 +
                               (big.top() + big.width() * 20 / 214 - raisedTop) * s4);
    pose.paperLean = 18 * s4 - 10 * tilt;
    // Fully rounded once s3 reaches 0.4, early in the rise.
    pose.paperBottomRadius = 24 * std::clamp(s3 / 0.4, 0.0, 1.0);
    pose.paperShadow = s3 * (1 - s4);
    return pose;
}

} // namespace tovik
