#pragma once

#include "app/core/design/palette.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/models/envelopes/envelope_geometry.h"
#include "app/widgets/text_block.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

namespace tovik {

// The two passes of a card, so that a letter or a sheet of paper can sit between them.
enum class EnvelopeLayer { back, front };

// One pass of an envelope card over a box of `size` at the origin: small immutable values
// rebuilt every frame; `shouldRepaint` says whether anything that shows changed.
struct EnvelopePainter {
    EnvelopeLook look;
    EnvelopeLayer layer = EnvelopeLayer::back;
    // The flap's opening angle: 0 closed over the front, pi open upward.
    double turn = 0;
    // Multiplies the flap's opacity; 0 draws no flap.
    double flap = 1;
    // Multiplies the card shadow's opacity; 0 draws no shadow.
    double shadow = 1;
    std::optional<QTransform> lean;

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const EnvelopePainter& old) const;
};

// The circular stamp on a closed card ("福", "開", "—"); with a previous glyph it cross-fades
// from it, the new glyph growing from 0.6 (progress is not clamped, so an overshoot shows).
struct EnvelopeStamp {
    EnvelopeLook look;
    QString glyph;
    std::optional<QString> previous;
    double progress = 1;

    void paint(QPainter& painter, const QRectF& box) const;
};

// The draw sheet's larger seal: "開" over its label on a disc with a shadow.
struct EnvelopeSeal {
    EnvelopeLook look;
    QString label;

    static constexpr double kSide = 84;
    void paint(QPainter& painter, const QRectF& box) const;
};

// The title and outcome lines on the lower part of a card, laid out at the card's width.
class EnvelopeCaption {
public:
    EnvelopeCaption();

    void setText(const EnvelopeCaptionText& text);
    const EnvelopeCaptionText& text() const { return _text; }
    // Paints the lines anchored to the bottom of `card`.
    void paint(QPainter& painter, const QRectF& card, const EnvelopeLook& look) const;

private:
    EnvelopeCaptionText _text;
    TextBlock _title;
    TextBlock _outcome;
};

// Everything on one card: the back, the letter between the passes, the front, then the caption
// and the seal on top; the lean applies to all of it.
struct EnvelopeCardParts {
    EnvelopeLook look;
    double turn = 0;
    double flap = 1;
    double shadow = 1;
    std::optional<QTransform> lean;
    // Painted in the seal's square on the seal centre.
    std::function<void(QPainter&, const QRectF& sealBox)> seal;
    // Painted over the card's box (the caption).
    std::function<void(QPainter&, const QRectF& card)> child;
    // Painted between the back and the front, in card coordinates.
    std::function<void(QPainter&)> letter;
};

// Paints a card into `box`: the box's width sets the scale.
void paintEnvelopeCard(QPainter& painter, const QRectF& box, const EnvelopeCardParts& parts);

// The small envelope of the form's header and the quoted rows: a design-size sealed card with
// the "福" stamp, scaled to fit `box`.
void paintEnvelopeEmblem(QPainter& painter, const QRectF& box, const EnvelopeLook& look);

} // namespace tovik
