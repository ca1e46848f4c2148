/*
 * Draws an envelope message as one painted element and holds the state of the cross-fade between
 * two faces. setEnvelope puts the old envelope aside and notes a start time; nothing is stepped
 * after that, as paint, settle and settling work out the progress from the clock, so the owner
 * must keep repainting while settling() is true. Captions are worded when the envelope or the
 * language changes, but looks are fetched at each paint. paint passes closures for seal and
 * caption to paintEnvelopeCard, then adds the ring, the press shade and the time line.
 */
#include "app/widgets/envelope/envelope_bubble.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tovik {
namespace {

// The face change's spring; it has settled well within this time.
const EnvelopeSpring& envelopeBubbleSpring() {
    static const EnvelopeSpring spring(420, 0.8);
    return spring;
}
constexpr double kEnvelopeBubbleSettleMs = 1400;
// The ring of a jumped-to envelope, as a message bubble's: how far it reaches outside the card,
// its soft halo and its line.
constexpr double kEnvelopeRingReach = 5;
constexpr double kEnvelopeHaloWidth = 10;
constexpr double kEnvelopeRingWidth = 4;

// Maps the stretch of t from begin to end onto 0 to 1 and stays flat outside it: for 0.3 to 1, t =
// 0.65 gives 0.5 and t = 0.2 gives 0. begin and end must differ, as their distance is the divisor.
double envelopeInterval(double t, double begin, double end) {
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

} // namespace

EnvelopeBubble::EnvelopeBubble(bool own, const MessageStamp& stamp, MessageStatus status,
                               double textScale)
    : _own(own), _cardSize(layout::envelopeBubbleSize(textScale)), _stamp(own, stamp, status) {
    _caption.setText(envelopeCaptionOf(std::nullopt, currentLanguage().texts()));
    _expired.setStyle(designText().footnote);
    _expired.setMaxLines(1);
}

EnvelopeFace EnvelopeBubble::faceOf(const std::optional<Envelope>& envelope) const {
    return envelopeFaceOf(envelopeFaceKind(envelope), EnvelopeLooks::current());
}

void EnvelopeBubble::setEnvelope(std::optional<Envelope> envelope, bool animate) {
    const AppLocalizations& texts = currentLanguage().texts();
    // Old and new are compared here, before _envelope is replaced. A change that does not fade
    // leaves _previous and _settleStart alone, so a fade under way runs on towards the new
    // envelope's face.
    if (animate && envelopeFaceChanges(_envelope, envelope) && !motion().reducedMotion()) {
        _previous = std::move(_envelope);
        // Needed although reword() follows: without an earlier envelope _previous is empty and
        // reword() skips it, which would leave the words of some older fade in this caption.
        _previousCaption.setText(envelopeCaptionOf(_previous, texts));
        _settleStart = vexo::clock().monotonic();
    }
    _envelope = std::move(envelope);
    reword();
}

void EnvelopeBubble::reword() {
    const AppLocalizations& texts = currentLanguage().texts();
    if (_previous) {
        _previousCaption.setText(envelopeCaptionOf(_previous, texts));
    }
    _caption.setText(envelopeCaptionOf(_envelope, texts));
    const bool expired = envelopeFaceKind(_envelope) == EnvelopeFaceKind::expired;
    // The empty text doubles as a flag: paint then reserves no width for the suffix and draws
    // none.
    _expired.setText(expired ? QStringLiteral(" · ") + texts.envelopeExpired() : QString());
}

void EnvelopeBubble::setStatus(MessageStatus status) {
    _stamp.setStatus(status);
}

QSizeF EnvelopeBubble::size() const {
    return {_cardSize.width(), _cardSize.height() + kStampGap + _stamp.size().height()};
}

QRectF EnvelopeBubble::cardRect(QPointF origin, double width) const {
    // An own card sits at the right edge: origin x 10, width 300 and a card 200 wide give x = 110.
    const double x = _own ? origin.x() + width - _cardSize.width() : origin.x();
    return {QPointF(x, origin.y()), _cardSize};
}

double EnvelopeBubble::settle() const {
    if (!_settleStart) {
        return 1;
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(vexo::clock().monotonic() - *_settleStart)
            .count();
    // From the cut-off on the result is exactly 1 instead of the spring's last value; settling()
    // uses the same bound, so both end together.
    return elapsed >= kEnvelopeBubbleSettleMs ? 1 : envelopeBubbleSpring().at(elapsed);
}

bool EnvelopeBubble::settling() const {
    if (!_settleStart) {
        return false;
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(vexo::clock().monotonic() - *_settleStart)
            .count();
    return elapsed < kEnvelopeBubbleSettleMs;
}

void EnvelopeBubble::paint(QPainter& painter, const QRectF& rect) const {
    const QRectF card = cardRect(rect.topLeft(), rect.width());
    const EnvelopeFace face = faceOf(_envelope);
    painter.save();
    if (_hidden) {
        // The fades inside the card multiply the painter's opacity rather than set it, so this 0
        // carries through them; an absolute value there would make a hidden card show.
        painter.setOpacity(0);
    }
    EnvelopeCardParts parts{face.look, 0, face.flapWeight(), face.shadowWeight(), std::nullopt, {},
                            {},        {}};
    if (settling()) {
        const double v = settle();
        // t drives colours, weights and opacities, which must stay within 0 and 1. The raw v
        // drives the stamp's growth and the new caption's slide, so an overshoot shows: v = 1.05
        // puts the caption 0.4 above its resting place.
        const double t = std::clamp(v, 0.0, 1.0);
        const EnvelopeFace before = faceOf(_previous);
        const EnvelopeLook look = EnvelopeLook::lerp(before.look, face.look, t);
        parts.look = look;
        parts.flap = before.flapWeight() + (face.flapWeight() - before.flapWeight()) * t;
        parts.shadow = before.shadowWeight() + (face.shadowWeight() - before.shadowWeight()) * t;
        std::optional<QString> previousGlyph;
        // An unchanged glyph gets no predecessor, so the stamp draws it solid instead of fading it
        // into itself.
        if (before.stamp != face.stamp) {
            previousGlyph = before.stamp;
        }
        parts.seal = [look, glyph = face.stamp, previousGlyph, v](QPainter& p, const QRectF& box) {
            EnvelopeStamp{look, glyph, previousGlyph, v}.paint(p, box);
        };
        parts.child = [this, look, t, v](QPainter& p, const QRectF& box) {
            p.save();
            // The old caption is gone at t = 0.4 and the new one starts at 0.3, so they overlap
            // only briefly: at t = 0.35 their opacities are about 0.13 and 0.07.
            p.setOpacity(p.opacity() * (1 - envelopeInterval(t, 0, 0.4)));
            _previousCaption.paint(p, box.translated(0, -8 * t), look);
            p.restore();
            p.save();
            p.setOpacity(p.opacity() * envelopeInterval(t, 0.3, 1));
            _caption.paint(p, box.translated(0, 8 * (1 - v)), look);
            p.restore();
        };
    } else {
        parts.seal = [look = face.look, glyph = face.stamp](QPainter& p, const QRectF& box) {
            EnvelopeStamp{look, glyph, std::nullopt, 1}.paint(p, box);
        };
        parts.child = [this, look = face.look](QPainter& p, const QRectF& box) {
            _caption.paint(p, box, look);
        };
    }
    paintEnvelopeCard(painter, card, parts);
    if (const double strength = _menuShown ? 1.0 : std::clamp(_highlight, 0.0, 1.0);
        strength > 0 && !_hidden) {
        // The ring a jumped-to message shows, outside the card's own shape.
        const Palette& palette = designColors().palette();
        const QPainterPath shape =
            EnvelopeShape(card.width()).back(card.size(), 0).translated(card.topLeft());
        QPainterPath outside;
        outside.addRect(card.adjusted(-kEnvelopeRingReach, -kEnvelopeRingReach, kEnvelopeRingReach,
                                      kEnvelopeRingReach));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(painter.opacity() * strength);
        // Clipping away the card leaves only the outer half of each stroke: 5 of the halo's 10,
        // which is just the reach of the clip, and 2 of the line's 4.
        painter.setClipPath(outside.subtracted(shape));
        painter.strokePath(shape, QPen(palette.brandSoft, kEnvelopeHaloWidth));
        painter.strokePath(shape, QPen(palette.brand, kEnvelopeRingWidth));
        painter.restore();
    }
    if (_pressed) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            EnvelopeShape(card.width()).back(card.size(), 0).translated(card.topLeft()),
            QColor(0, 0, 0, 26));
    }
    // The time line under the card, at the bubble's side.
    const QColor muted = designColors().palette().textMuted;
    const QSizeF stamp = _stamp.size();
    const double suffix = _expired.text().isEmpty() ? 0 : _expired.maxIntrinsicWidth();
    const double lineWidth = stamp.width() + suffix;
    const double top = card.bottom() + kStampGap;
    // Stamp and suffix are aligned as one line: with widths 60 and 50 and an own card ending at
    // 300, the stamp starts at 190 and the suffix at 250.
    const double left = _own ? card.right() - lineWidth : card.left();
    _stamp.paint(painter, QPointF(left, top), muted);
    if (suffix > 0) {
        _expired.paint(painter, QRectF(left + stamp.width(), top, suffix + 1, stamp.height()),
                       muted);
    }
    painter.restore();
}

} // namespace tovik
