#pragma once

#include "app/core/design/design_text.h"
#include "app/models/message_view/bubble_layout.h"
#include "app/models/rich.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace tovik {

// The text of one message bubble, laid out once per content change and once per width, and then
// measured, painted and hit-tested from that one cached layout. It owns the link recognizers of
// its spans: they live until the next content change.
class MessageTextLayout {
public:
    struct Content {
        QColor textColor;
        QColor linkColor;
        TextStyle style;
        // Search hits to mark, in text positions.
        std::vector<TextRange> marks;
        Rich::LinkTap onLinkTap;
        Rich::LinkMenu onLinkMenu;
    };

    MessageTextLayout(Rich rich, Content content);
    ~MessageTextLayout();
    MessageTextLayout(const MessageTextLayout&) = delete;
    MessageTextLayout& operator=(const MessageTextLayout&) = delete;

    const Rich& rich() const { return _rich; }
    const QString& displayText() const { return _display; }
    const RichSpans& spans() const { return _spans; }
    const TextStyle& style() const { return _content.style; }

    // Replaces the marks (a new search query): the spans and their recognizers are built again.
    void setMarks(std::vector<TextRange> marks);

    // Lays the text out at `width` unless it already is.
    void layOut(double width);
    double laidOutWidth() const { return _width; }
    BubbleTextMetrics metrics(double width);
    const QTextLayout& textLayout() const { return *_layout; }
    double lineHeight() const;

    struct Paint {
        QColor textColor;
        QColor linkColor;
        QColor monoFill;
        // The search-hit fill and the colour hit text moves towards, by the highlight value.
        QColor hitFill;
        QColor hitText;
        double highlight = 0;
    };
    // Paints the text laid out last with its top-left corner at `origin`.
    void paint(QPainter& painter, QPointF origin, const Paint& paint) const;

    // The link recognizer under `point` (relative to the text's top-left), or null.
    LinkTapRecognizer* linkAt(QPointF point) const;
    // The span holding display position `position`, or -1.
    int spanAt(qsizetype position) const;
    // The tight boxes of a display range, one per line it touches.
    std::vector<QRectF> boxesOf(const TextRange& range) const;

private:
    void build();

    Rich _rich;
    Content _content;
    RichSpans _spans;
    QString _display;
    std::vector<qsizetype> _spanStarts;
    std::vector<QTextLayout::FormatRange> _linkRanges;
    std::unique_ptr<QTextLayout> _layout;
    double _width = -1;
};

// Fills rounded boxes behind display ranges of laid-out text, 2 wider on both sides; shared by
// message text and the search-result rows.
void paintSearchMatches(QPainter& painter, QPointF offset, const QTextLayout& layout,
                        const std::vector<TextRange>& ranges, const QColor& color);

// The tight boxes of a range in laid-out text, one per line, merged where lines overlap.
std::vector<QRectF> textRangeBoxes(const QTextLayout& layout, const TextRange& range);

} // namespace tovik
