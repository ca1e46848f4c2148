/*
 * Chooses, measures and paints the small mark that stands before a quoted message's text. The
 * choice made by mark() drives the rest: the width follows from it, the text offset follows from
 * the width, and painting switches on it. A preview picture is decoded at the first paint that
 * needs it and then kept.
 */
#include "app/widgets/message/quoted_content_row.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/image_decoder.h"

#include <QPainter>
#include <QPainterPath>

namespace tovik {
namespace {

constexpr double kQuotedMarkRadius = 4;
constexpr double kQuotedFileGlyph = 16;

} // namespace

QuotedContentRow::QuotedContentRow(QuotedContent content, std::optional<QColor> color)
    : _content(std::move(content)), _color(std::move(color)) {}

QuotedContentRow::Mark QuotedContentRow::mark() const {
    if (_content.thumbnail) {
        return Mark::thumbnail;
    }
    if (_content.envelope) {
        return Mark::envelope;
    }
    return _content.isFile ? Mark::file : Mark::none;
}

// Marks are squares of 32 except the envelope, which keeps its card's proportions: 0.712 * 32 is
// about 22.8.
double QuotedContentRow::markWidth() const {
    switch (mark()) {
    case Mark::none:
        return 0;
    case Mark::envelope:
        return kEnvelopeAspect * kMarkSide;
    case Mark::thumbnail:
    case Mark::file:
        break;
    }
    return kMarkSide;
}

// The gap belongs to the mark, so text without one starts at the row's very left.
double QuotedContentRow::textLeft() const {
    const double width = markWidth();
    return width > 0 ? width + kMarkGap : 0;
}

// Call it only when the content has a thumbnail, as paintMark() does after checking mark(). A
// failed decode is stored as a null image, so broken data is not decoded again at every paint.
const QImage& QuotedContentRow::thumbnailImage() const {
    if (!_thumbnail) {
        try {
            _thumbnail = decodeImage(*_content.thumbnail,
                                     {QSize(int(kMarkSide) * 2, int(kMarkSide) * 2), {}});
        } catch (const ImageDecodeError&) {
            _thumbnail = QImage();
        }
    }
    return *_thumbnail;
}

void QuotedContentRow::paintMark(QPainter& painter, const QRectF& row) const {
    const Mark shown = mark();
    if (shown == Mark::none) {
        return;
    }
    const Palette& palette = designColors().palette();
    // Centred on the row: in a row 60 high starting at 0 the box runs from 14 to 46.
    const QRectF box(row.left(), row.center().y() - kMarkSide / 2, markWidth(), kMarkSide);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(box, kQuotedMarkRadius, kQuotedMarkRadius);
    switch (shown) {
    case Mark::thumbnail: {
        const QImage& image = thumbnailImage();
        // The clip rounds the picture's corners and lasts until the restore() at the end.
        painter.setClipPath(rounded);
        if (image.isNull()) {
            painter.fillRect(box, palette.fill);
        } else {
            // Covering: the middle of the picture, cut to a square.
            const double side = std::min(image.width(), image.height());
            // A 64 by 48 picture gives a side of 48 and a source starting at (8, 0), so it fills
            // the box without being stretched.
            const QRectF source((image.width() - side) / 2, (image.height() - side) / 2, side,
                                side);
            painter.drawImage(box, image, source);
        }
        break;
    }
    case Mark::envelope:
        // The envelope card itself, small: the same emblem as the envelope form's.
        paintEnvelopeEmblem(painter, box, palette.envelope);
        break;
    case Mark::file: {
        // The row's own colour, when given, tints both the box and the glyph; otherwise both come
        // from the palette.
        painter.fillPath(rounded, _color ? withAlpha(*_color, 0.2) : palette.brandSoft);
        const QRectF glyph(box.center() - QPointF(kQuotedFileGlyph / 2, kQuotedFileGlyph / 2),
                           QSizeF(kQuotedFileGlyph, kQuotedFileGlyph));
        icons().paint(painter, DesignIcons::file, glyph, _color.value_or(palette.onBrandSoft));
        break;
    }
    case Mark::none:
        break;
    }
    painter.restore();
}

} // namespace tovik
