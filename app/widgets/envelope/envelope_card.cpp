/*
 * Paints an envelope card in layers, along with the stamp, the seal and the caption that lie on
 * it. paintEnvelopeCard moves the origin to the box's corner and then runs the back pass, the
 * letter, the front pass, the caption and the seal in that order, which is what lets the front
 * cover a letter. The flap belongs to one pass at a time: to the front until it has turned past
 * edgeOn, to the back from then on. Outlines come from EnvelopeShape, built from the card's width.
 * paintEnvelopeEmblem draws the same card at design size under a scaled painter.
 */
#include "app/widgets/envelope/envelope_card.h"

#include "app/core/design/design_text.h"
#include "app/widgets/shadow_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kEnvelopeStampRim = 1.8;
constexpr double kEnvelopeCaptionSide = 16;
constexpr double kEnvelopeCaptionBottom = 20;
constexpr double kEnvelopeCaptionGap = 8;
constexpr double kEnvelopeSealGap = 4;

// Multiplies the colour's own alpha instead of replacing it: an alpha of 0.5 at weight 0.5 becomes
// 0.25. Weights outside 0 to 1 are clamped, so the result is never more opaque than the colour
// given.
QColor envelopeFaded(QColor color, double weight) {
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(weight, 0.0, 1.0)));
    return color;
}

// Maps the path rather than the painter, so a fill needs no transform to be undone after it.
QPainterPath envelopeLeaned(const QPainterPath& path, const std::optional<QTransform>& lean) {
    return lean ? lean->map(path) : path;
}

// A glyph centred in `box` at the glyph style's size, ignoring the user's text scale.
void paintEnvelopeGlyph(QPainter& painter, const QRectF& box, const QString& glyph,
                        const TextStyle& style, const QColor& color) {
    painter.setFont(style.font(1.0));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph);
}

} // namespace

// ---- the painter

void EnvelopePainter::paint(QPainter& painter, const QSizeF& size) const {
    const EnvelopeShape shape(size.width());
    // Both passes make this same test, so the flap is drawn by exactly one of them; at edgeOn
    // itself it still counts as closed and goes to the front.
    const bool open = turn > EnvelopeShape::edgeOn;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (layer == EnvelopeLayer::front) {
        painter.fillPath(envelopeLeaned(shape.front(size, turn), lean), look.face);
        if (!open && flap > 0) {
            // The sine is 0 for a closed flap and rises to 1 at a quarter turn, so the outside
            // colour follows the opening angle.
            painter.fillPath(envelopeLeaned(shape.flap(turn), lean),
                             envelopeFaded(look.outsideFace(std::sin(turn)), flap));
        }
        painter.restore();
        return;
    }
    if (shadow > 0) {
        // The shadow's offset, blur and spread grow with the card, so it keeps its proportions at
        // any width, and its corners follow the flap's current angle.
        const double s = shape.scale();
        const EnvelopeCorners corners = shape.cornersAt(turn);
        const BoxShadow cast{envelopeFaded(QColor::fromRgba(0x808C1020), shadow),
                             QPointF(0, 12 * s), 26 * s, -9.5 * s};
        // paintShadows takes a shape and a rectangle, not a path, so here the painter itself is
        // leaned. It is turned back below because the fills that follow lean their own paths and
        // would otherwise be leaned twice; this relies on a lean that can be inverted.
        if (lean) {
            painter.setTransform(*lean, true);
        }
        paintShadows(painter, CardRowBorder{corners.top, corners.bottom},
                     QRectF(QPointF(0, 0), size), {cast});
        if (lean) {
            painter.setTransform(lean->inverted(), true);
        }
    }
    painter.fillPath(envelopeLeaned(shape.back(size, turn), lean), look.inside);
    if (open && flap > 0) {
        // Runs from 0 at edgeOn to 1 at a fully open flap, the share of the second half of the
        // turn that is done.
        const double t = std::clamp(
            (turn - EnvelopeShape::edgeOn) / (std::numbers::pi - EnvelopeShape::edgeOn), 0.0, 1.0);
        painter.fillPath(envelopeLeaned(shape.flap(turn), lean),
                         envelopeFaded(look.insideFace(t), flap));
    }
    painter.restore();
}

bool EnvelopePainter::shouldRepaint(const EnvelopePainter& old) const {
    // NaN never equals itself, so it always repaints.
    return !(look == old.look) || layer != old.layer || !(turn == old.turn) ||
           !(flap == old.flap) || !(shadow == old.shadow) || lean != old.lean;
}

// ---- stamp and seal

void EnvelopeStamp::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    const QRectF disc(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.setBrush(look.paper);
    painter.setPen(QPen(look.paperEdge, kEnvelopeStampRim));
    // The pen is centred on the outline, so moving in by half the rim, 0.9, keeps the whole rim
    // inside the disc.
    painter.drawEllipse(disc.adjusted(kEnvelopeStampRim / 2, kEnvelopeStampRim / 2,
                                      -kEnvelopeStampRim / 2, -kEnvelopeStampRim / 2));
    const TextStyle& style = designText().envelopeGlyph;
    // With no earlier glyph progress is ignored, and the glyph appears at full size and opacity.
    if (!previous) {
        paintEnvelopeGlyph(painter, disc, glyph, style, look.ink);
        painter.restore();
        return;
    }
    painter.setOpacity(painter.opacity() * std::clamp(1 - progress, 0.0, 1.0));
    paintEnvelopeGlyph(painter, disc, *previous, style, look.ink);
    // Drops the old glyph's opacity before the new one's is set. Without this the two would
    // multiply: at progress 0.25 the new glyph would get 0.75 * 0.25 instead of 0.25.
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * std::clamp(progress, 0.0, 1.0));
    // Progress 0.5 gives 0.8 and an overshoot to 1.05 gives 1.02, while the opacity above stays
    // clamped. The two translations make the glyph grow around the disc's centre.
    const double scale = 0.6 + 0.4 * progress;
    painter.translate(disc.center());
    painter.scale(scale, scale);
    painter.translate(-disc.center());
    paintEnvelopeGlyph(painter, disc, glyph, style, look.ink);
    painter.restore();
}

void EnvelopeSeal::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    const QRectF disc(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Shadow and disc are drawn in the caller's coordinates, so the shadow's lengths are
    // multiplied by s. The painter is scaled only afterwards, and glyph and label are then laid
    // out in units of kSide.
    const double s = side / kSide;
    paintShadows(painter, StadiumBorder{}, disc,
                 {BoxShadow{QColor::fromRgba(0x663C000C), QPointF(0, 8 * s), 22 * s, 0}});
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.paper);
    painter.drawEllipse(disc);
    painter.translate(disc.center());
    painter.scale(s, s);
    const DesignText& text = designText();
    const double glyphHeight = text.envelopeSealGlyph.lineHeight(1.0);
    const double labelHeight = text.envelopeSealLabel.lineHeight(1.0);
    // Centres glyph, gap and label as one block on the disc's centre: heights of 30 and 14 give a
    // top of -24, and the label runs from 10 to 24.
    const double top = -(glyphHeight + kEnvelopeSealGap + labelHeight) / 2;
    paintEnvelopeGlyph(painter, QRectF(-kSide / 2, top, kSide, glyphHeight), QStringLiteral("開"),
                       text.envelopeSealGlyph, look.ink);
    QFont labelFont = text.envelopeSealLabel.font(1.0);
    painter.setFont(labelFont);
    painter.setPen(look.ink);
    painter.drawText(QRectF(-kSide / 2, top + glyphHeight + kEnvelopeSealGap, kSide, labelHeight),
                     Qt::AlignCenter, label);
    painter.restore();
}

// ---- caption

EnvelopeCaption::EnvelopeCaption() {
    _title.setStyle(designText().envelopeTitle);
    _title.setMaxLines(2);
    _title.setAlignment(Qt::AlignHCenter);
    _outcome.setStyle(designText().detail);
    _outcome.setMaxLines(2);
    _outcome.setAlignment(Qt::AlignHCenter);
}

void EnvelopeCaption::setText(const EnvelopeCaptionText& text) {
    _text = text;
    _title.setText(text.title);
    // A text with an amount gets its own style, so the style is chosen again at each change of
    // text.
    _outcome.setStyle(text.amount ? designText().envelopeReceived : designText().detail);
    _outcome.setText(text.outcome.value_or(QString()));
}

void EnvelopeCaption::paint(QPainter& painter, const QRectF& card, const EnvelopeLook& look) const {
    const double width = std::max(1.0, card.width() - 2 * kEnvelopeCaptionSide);
    // Lines are stacked upwards from this edge. On a card ending at 300 an outcome 20 high spans
    // 260 to 280 and the title ends at 252; without an outcome the title ends at 280.
    double bottom = card.bottom() - kEnvelopeCaptionBottom;
    if (_text.outcome) {
        const double height = _outcome.sizeFor(width).height();
        bottom -= height;
        _outcome.paint(painter, QRectF(card.left() + kEnvelopeCaptionSide, bottom, width, height),
                       look.detailText);
        bottom -= kEnvelopeCaptionGap;
    }
    const double titleHeight =
        _text.title.isEmpty() ? _title.lineHeight() : _title.sizeFor(width).height();
    _title.paint(
        painter,
        QRectF(card.left() + kEnvelopeCaptionSide, bottom - titleHeight, width, titleHeight),
        look.titleText);
}

// ---- the card

void paintEnvelopeCard(QPainter& painter, const QRectF& box, const EnvelopeCardParts& parts) {
    const QSizeF size = box.size();
    const EnvelopeShape shape(size.width());
    painter.save();
    painter.translate(box.topLeft());
    EnvelopePainter back{parts.look, EnvelopeLayer::back, parts.turn,
                         parts.flap, parts.shadow,        parts.lean};
    back.paint(painter, size);
    if (parts.letter) {
        // Confines the lean, and whatever the letter does to the painter, to the letter. The front
        // pass leans its own paths, so it must start from an unleaned painter.
        painter.save();
        if (parts.lean) {
            painter.setTransform(*parts.lean, true);
        }
        parts.letter(painter);
        painter.restore();
    }
    EnvelopePainter front = back;
    front.layer = EnvelopeLayer::front;
    front.shadow = 0;
    front.paint(painter, size);
    painter.save();
    if (parts.lean) {
        painter.setTransform(*parts.lean, true);
    }
    if (parts.child) {
        parts.child(painter, QRectF(QPointF(0, 0), size));
    }
    if (parts.seal) {
        const double side = shape.sealSide();
        parts.seal(painter,
                   QRectF(shape.sealCentre() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
    painter.restore();
    painter.restore();
}

void paintEnvelopeEmblem(QPainter& painter, const QRectF& box, const EnvelopeLook& look) {
    // The smaller ratio makes the card fit both ways; it starts at the box's top-left corner, so
    // spare room is left at the right or below.
    const double scale = std::min(box.width() / EnvelopeShape::kDesignWidth,
                                  box.height() / EnvelopeShape::kDesignHeight);
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    EnvelopeCardParts parts{look, 0, 1, 1, std::nullopt, {}, {}, {}};
    parts.seal = [&look](QPainter& p, const QRectF& seal) {
        EnvelopeStamp{look, QStringLiteral("福"), std::nullopt, 1}.paint(p, seal);
    };
    paintEnvelopeCard(
        painter, QRectF(0, 0, EnvelopeShape::kDesignWidth, EnvelopeShape::kDesignHeight), parts);
    painter.restore();
}

} // namespace tovik
