#pragma once

#include "app/models/message_view/quoted_content.h"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;

namespace tovik {

// A quoted message's one-line summary as a row: a small mark on the left (the preview picture,
// the envelope emblem or the file mark, in that order of preference) and then the caller's text
// block. A painter, not a widget: reply pills and the pinned banner paint it into their own rows.
class QuotedContentRow {
public:
    static constexpr double kMarkSide = 32;
    static constexpr double kMarkGap = 8;
    static constexpr double kEnvelopeAspect = 0.712; // 178 : 250

    QuotedContentRow(QuotedContent content, std::optional<QColor> color);

    const QuotedContent& content() const { return _content; }
    // The envelope's red packet title once its record is known (the owner of the row follows the
    // record); absent until then.
    void setEnvelopeTitle(std::optional<QString> title) { _envelopeTitle = std::move(title); }
    // The line the text block shows.
    QString text() const { return _content.shownText(_envelopeTitle); }

    enum class Mark { none, thumbnail, envelope, file };
    Mark mark() const;
    // The mark's width, 0 without one.
    double markWidth() const;
    // Where the text block starts, from the row's left.
    double textLeft() const;
    // Paints the mark centred vertically at the left of `row`.
    void paintMark(QPainter& painter, const QRectF& row) const;

private:
    const QImage& thumbnailImage() const;

    QuotedContent _content;
    std::optional<QColor> _color;
    std::optional<QString> _envelopeTitle;
    mutable std::optional<QImage> _thumbnail;
};

} // namespace tovik
