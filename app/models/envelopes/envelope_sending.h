#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace tovik {

// The flight of a new envelope from the form into the chat, 3500 ms long: the card grows from
// the form's emblem into a big card near the form's bottom while the form's sheet (the paper)
// narrows and slides into it, the flap opens and closes, the stamp comes down with a ring, and
// the card flies onto the new bubble. Every value is a closed-form function of the time, so the
// flight can be held at any frame (the form holds it at 1800 ms until the bubble is known) or
// run backwards after a failed send.
struct EnvelopeSendingPose {
    // Where the card is, in the stage's coordinates, and the turn about its centre in degrees
    // (negative turns anticlockwise on screen).
    QRectF card;
    double rotation = 0;
    // The tilt about the card's centre line in degrees, and the squash anchored at its bottom
    // centre (it widens by 0.6 of what it loses in height).
    double lean = 0;
    double squash = 0;
    // The flap's opening in radians (0 closed).
    double turn = 0;
    // From the emblem look (0) to the sealed-envelope look (1).
    double look = 0;
    // The caption lines of the bubble fading in on the card.
    double captionOpacity = 0;
    // The stamp on the seal: its scale, turn in degrees and opacity; the ring that spreads from
    // it when it hits (no ring while ringOpacity is 0).
    double stampScale = 1;
    double stampRotation = 0;
    double stampOpacity = 1;
    double ringScale = 1;
    double ringOpacity = 0;
    // The paper (the form's sheet): shown before 1525 ms, behind the front pocket from 700 ms.
    bool paperShown = true;
    bool paperInside = false;
    // The paper's box before it is placed (the stage's width, from 250 below the stage's top to
    // its bottom, at the origin), where it is (scaled by paperScale from its top-left corner,
    // then tilted by paperLean degrees about its centre line), its bottom corners and how
    // strongly it casts its shadow.
    QSizeF paperSize;
    QPointF paperAt;
    double paperScale = 1;
    double paperLean = 0;
    double paperBottomRadius = 0;
    double paperShadow = 0;
};

inline constexpr double kEnvelopeSendingMs = 3500;
// Where the form holds the flight until the new bubble is known.
inline constexpr double kEnvelopeSendingHoldMs = 1800;

// The pose at t ms. The card starts on the form's emblem, rests on the big card (1.2 times the
// bubble, centred, its bottom 24 above the stage's bottom) while the form holds, and ends on
// the bubble; its size in between moves its width and its aspect ratio linearly. The pose at t ms
// for a bubble of `bubbleSize`; `bubble` is where the new bubble is in the stage's coordinates, or
// none while it is not known or not laid out (the card then stays on the big card).
EnvelopeSendingPose envelopeSendingAt(double t, const QRectF& stage, const QSizeF& bubbleSize,
                                      const std::optional<QRectF>& bubble);
// The form's fade-out from 1840 ms: 0 shown, 1 gone.
double envelopeSendingPop(double t);

} // namespace tovik
