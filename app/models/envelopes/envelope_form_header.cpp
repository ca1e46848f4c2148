/*
 * Turns a scroll offset into the header's pose, and a flight time into two fades, with no state
 * between calls. The emblem and both title fades run on one clamped share of the 190 pixels, while
 * the title's drop and the sheet's fill take the raw offset and go on past them.
 */
#include "app/models/envelopes/envelope_form_header.h"

#include "app/core/design/curves.h"
#include "app/models/envelopes/envelope_sending.h"

#include <algorithm>

namespace tovik {
namespace {

constexpr double kEmblemAspect = 178.0 / 250.0;

double clampUnit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

QRectF emblemBetween(const QRectF& a, const QRectF& b, double t) {
    return {a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t,
            a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t};
}

} // namespace

EnvelopeFormHeader envelopeFormHeaderAt(double offset, double width, double barTitleWidth) {
    using H = EnvelopeFormHeader;
    EnvelopeFormHeader header;
    const double c = clampUnit(offset / H::kHeight);
    header.collapse = c;
    // The docked emblem, a gap of 8 and the bar's title stand centred together.
    const double dock = (width - H::kDockedEmblemWidth - 8 - barTitleWidth) / 2;
    header.barTitleLeft = dock + H::kDockedEmblemWidth + 8;
    // Fades in from 0.62 to 0.92 of the way, offsets 117.8 to 174.8. The big title is gone at 1 /
    // 1.8, about 106, so the two titles never show together.
    header.barTitleOpacity = clampUnit((c - 0.62) / 0.3);
    const QRectF open((width - H::kEmblemWidth) / 2, H::kEmblemTop, H::kEmblemWidth,
                      H::kEmblemWidth / kEmblemAspect);
    const double dockedHeight = H::kDockedEmblemWidth / kEmblemAspect;
    const QRectF docked(dock, (H::kBar - dockedHeight) / 2, H::kDockedEmblemWidth, dockedHeight);
    header.emblem = emblemBetween(open, docked, c);
    header.titleDrop = 0.3 * offset;
    header.titleOpacity = clampUnit(1 - 1.8 * c);
    // 24 up to offset 166, 12 at 178, 0 from 190.
    header.sheetRadius = H::kSheetRadius * (1 - clampUnit((offset - (H::kHeight - 24)) / 24));
    header.fillTop = std::max(0.0, H::kBar + H::kHeight + H::kSheetRadius - offset);
    return header;
}

double envelopeFormPageTurn(double flightMs) {
    // Runs from 120 to 760 ms.
    return curves::envelopeSmootherstep(clampUnit((flightMs - 120) / 640));
}

double envelopeMissedLandingOpacity(double flightMs) {
    return 1 - clampUnit((flightMs - kEnvelopeSendingHoldMs) / 300);
}

} // namespace tovik
