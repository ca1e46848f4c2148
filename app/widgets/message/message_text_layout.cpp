/*
 * Lays out styled text on lines of equal height, paints it over its fills, and finds the link
 * under a point. build turns the rich text into spans, one string and its formats, then marks the
 * layout as having no width; layOut breaks the lines for a width. Until layOut has run, directly
 * or through metrics, paint draws nothing and linkAt finds nothing. The display string, the span
 * starts, the formats and the ranges share one set of offsets, so text lengths must not change
 * between them. textRangeBoxes and paintSearchMatches need just a QTextLayout and serve the search
 * row too.
 */
#include "app/widgets/message/message_text_layout.h"

#include "app/core/design/palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kMessageTextBoxRadius = 4;
// Monospace fills reach 1 above and below the line's glyph boxes; search fills 2 to the sides.
constexpr double kMessageMonoFillGrowth = 1;
constexpr double kMessageSearchFillGrowth = 2;
constexpr double kMessageMonoPadWidth = 4;

QFont messageSpanFont(const DisplaySpan& span) {
    if (!span.isPad) {
        return span.style.text.font();
    }
    // The blank before a monospace chip is a space whose advance is exactly the pad width: a
    // zero-size font is not something Qt lays out.
    TextStyle pad = span.style.text;
    pad.size = 16;
    // Cleared so that the advance measured below is the space's own. If it is 4.5, the letter
    // spacing becomes -0.5 and the pad comes out at exactly 4.
    pad.letterSpacing = 0;
    QFont font = pad.font();
    const double space = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kMessageMonoPadWidth - space);
    return font;
}

QTextCharFormat messageSpanFormat(const DisplaySpan& span, const QColor& textColor) {
    QTextCharFormat format;
    QFont font = messageSpanFont(span);
    font.setItalic(span.style.italic);
    font.setUnderline(span.style.underline);
    font.setStrikeOut(span.style.lineThrough);
    format.setFont(font);
    // Text in the ordinary colour gets no foreground, so it follows the pen that paint sets and
    // can change colour without a rebuild.
    if (span.style.color.isValid() && span.style.color != textColor) {
        format.setForeground(span.style.color);
    }
    return format;
}

// The baseline's distance from the line's top when ascent and descent are centred in it: for a
// line height of 20, ascent 12 and descent 4, (20 - 16) / 2 + 12 = 14.
double baselineInMessageLine(const QFont& font, double lineHeight) {
    const QFontMetricsF metrics(font);
    return (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
}

void fillMessageTextBoxes(QPainter& painter, const std::vector<QRectF>& boxes,
                          const QColor& color) {
    for (const QRectF& box : boxes) {
        QPainterPath path;
        path.addRoundedRect(box, kMessageTextBoxRadius, kMessageTextBoxRadius);
        painter.fillPath(path, color);
    }
}

} // namespace

std::vector<QRectF> textRangeBoxes(const QTextLayout& layout, const TextRange& range) {
    std::vector<QRectF> boxes;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qsizetype lineStart = line.textStart();
        const qsizetype lineEnd = lineStart + line.textLength();
        const qsizetype start = std::max(range.start, lineStart);
        const qsizetype end = std::min(range.end, lineEnd);
        if (start >= end) {
            continue;
        }
        const double x1 = line.cursorToX(static_cast<int>(start));
        const double x2 = line.cursorToX(static_cast<int>(end));
        // In right-to-left text the end lies left of the start, hence the minimum and the absolute
        // value.
        QRectF box(line.x() + std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
        // Boxes that overlap vertically belong to one visual line: keep their union.
        if (!boxes.empty() && box.top() < boxes.back().bottom() &&
            box.bottom() > boxes.back().top()) {
            boxes.back() = boxes.back().united(box);
        } else {
            boxes.push_back(box);
        }
    }
    return boxes;
}

// Paints just the fills, so callers draw the text afterwards. `offset` is where the layout's
// origin lies in the painter's coordinates, and must be the point the text is drawn at.
void paintSearchMatches(QPainter& painter, QPointF offset, const QTextLayout& layout,
                        const std::vector<TextRange>& ranges, const QColor& color) {
    if (color.alpha() == 0) {
        return;
    }
    std::vector<QRectF> boxes;
    for (const TextRange& range : ranges) {
        for (const QRectF& box : textRangeBoxes(layout, range)) {
            boxes.push_back(box.adjusted(-kMessageSearchFillGrowth, 0, kMessageSearchFillGrowth, 0)
                                .translated(offset));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillMessageTextBoxes(painter, boxes, color);
    painter.restore();
}

MessageTextLayout::MessageTextLayout(Rich rich, Content content)
    : _rich(std::move(rich)), _content(std::move(content)) {
    // Creates _layout, which the other methods use without a null check.
    build();
}

MessageTextLayout::~MessageTextLayout() = default;

// Equal marks keep the current lines. New ones rebuild everything and discard the width, so layOut
// or metrics must run again before the next paint.
void MessageTextLayout::setMarks(std::vector<TextRange> marks) {
    if (marks == _content.marks) {
        return;
    }
    _content.marks = std::move(marks);
    build();
}

void MessageTextLayout::build() {
    SpanStyle base{_content.style, _content.textColor};
    _spans = _rich.buildSpans(_content.linkColor, base, _content.marks, _content.onLinkTap,
                              _content.onLinkMenu);
    _display.clear();
    _spanStarts.clear();
    _linkRanges.clear();
    QList<QTextLayout::FormatRange> formats;
    for (const DisplaySpan& span : _spans.spans) {
        const auto start = _display.size();
        // The starts never decrease, which the binary search in spanAt relies on.
        _spanStarts.push_back(start);
        _display += span.text;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(span.text.size());
        range.format = messageSpanFormat(span, _content.textColor);
        formats.push_back(range);
        // Links are picked out by their colour, for paint to recolour. If link and text colour are
        // the same, none are collected.
        if (span.style.color == _content.linkColor && span.style.color != _content.textColor) {
            _linkRanges.push_back(range);
        }
    }
    // QTextLayout breaks lines only at the line separator; it has the same length as "\n".
    QString laidOut = _display;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout = std::make_unique<QTextLayout>(laidOut, _content.style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    _layout->setFormats(formats);
    // Keeps the shaped text between paints, at the cost of some memory.
    _layout->setCacheEnabled(true);
    // layOut clamps widths to 0 or more, so -1 matches none and forces the next call to do the
    // work; paint and linkAt read a negative width as not laid out.
    _width = -1;
}

double MessageTextLayout::lineHeight() const {
    return _content.style.lineHeight();
}

// Breaks the text into lines for `width`, unless it is already laid out for that width to within
// 0.01.
void MessageTextLayout::layOut(double width) {
    width = std::max(0.0, width);
    if (std::abs(width - _width) < 0.01) {
        return;
    }
    _width = width;
    const double lineHeight = this->lineHeight();
    const double baseline = baselineInMessageLine(_content.style.font(), lineHeight);
    _layout->beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = _layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // Lines step by the fixed line height, whatever their glyphs measure. At line height 20
        // and baseline 14, the second line's baseline is at 34: an ascent of 12 puts its top at
        // 22, a taller one of 15 at 19.
        line.setPosition(QPointF(0, index * lineHeight + baseline - line.ascent()));
    }
    _layout->endLayout();
}

// Lays the text out first, so this also readies it for paint and linkAt. The widths are those of
// the text itself, not of the space offered, and the height counts whole line heights: three lines
// of 20 make 60.
BubbleTextMetrics MessageTextLayout::metrics(double width) {
    layOut(width);
    BubbleTextMetrics metrics;
    const int lines = _layout->lineCount();
    for (int i = 0; i < lines; ++i) {
        metrics.longestLineWidth =
            std::max(metrics.longestLineWidth, _layout->lineAt(i).naturalTextWidth());
    }
    if (lines > 0) {
        metrics.lastLineWidth = _layout->lineAt(lines - 1).naturalTextWidth();
    }
    metrics.height = lines * lineHeight();
    return metrics;
}

// Draws back to front: monospace fills, search fills, then the text. Colours come from `paint`, so
// a change of colour or highlight needs no new layout.
void MessageTextLayout::paint(QPainter& painter, QPointF origin, const Paint& paint) const {
    if (_width < 0) {
        return;
    }
    // No save and restore: a painter state is costly to copy, and only the pen changes here.
    const QPen pen = painter.pen();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!_spans.monoBoxes.empty() && paint.monoFill.alpha() > 0) {
        std::vector<QRectF> boxes;
        for (const TextRange& range : _spans.monoBoxes) {
            for (const QRectF& box : textRangeBoxes(*_layout, range)) {
                boxes.push_back(box.adjusted(0, -kMessageMonoFillGrowth, 0, kMessageMonoFillGrowth)
                                    .translated(origin));
            }
        }
        fillMessageTextBoxes(painter, boxes, paint.monoFill);
    }
    QList<QTextLayout::FormatRange> overrides;
    if (paint.linkColor != _content.linkColor) {
        for (QTextLayout::FormatRange range : _linkRanges) {
            // The copied format is emptied so that the override changes just the colour; the font
            // and underline still come from the layout's own formats.
            range.format = QTextCharFormat();
            range.format.setForeground(paint.linkColor);
            overrides.push_back(range);
        }
    }
    if (!_spans.hitRanges.empty() && paint.highlight > 0) {
        paintSearchMatches(painter, origin, *_layout, _spans.hitRanges,
                           withAlpha(paint.hitFill, paint.highlight));
        for (const TextRange& hit : _spans.hitRanges) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(hit.start);
            range.length = static_cast<int>(hit.end - hit.start);
            // Letters and fill follow the same highlight value: at 0.5 the letters are halfway
            // between the text colour and hitText.
            range.format.setForeground(lerpColor(paint.textColor, paint.hitText, paint.highlight));
            overrides.push_back(range);
        }
    }
    painter.setPen(paint.textColor);
    _layout->draw(&painter, origin, overrides);
    painter.setPen(pen);
}

// The index of the span that holds `position`, or -1 outside the text. With starts 0, 5 and 9,
// position 6 finds 9 as the first start after it, so the answer is 1. When an empty span shares
// its start with the next one, the later span is found.
int MessageTextLayout::spanAt(qsizetype position) const {
    if (position < 0 || position >= _display.size()) {
        return -1;
    }
    const auto after = std::upper_bound(_spanStarts.begin(), _spanStarts.end(), position);
    return static_cast<int>(after - _spanStarts.begin()) - 1;
}

LinkTapRecognizer* MessageTextLayout::linkAt(QPointF point) const {
    if (_width < 0 || point.y() < 0 || point.x() < 0) {
        return nullptr;
    }
    // Works because layOut places lines exactly one line height apart: at 20, a y of 45 is in the
    // third line, index 2.
    const int index = static_cast<int>(point.y() / lineHeight());
    if (index >= _layout->lineCount()) {
        return nullptr;
    }
    const QTextLine line = _layout->lineAt(index);
    if (point.x() > line.naturalTextWidth()) {
        return nullptr;
    }
    const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    // Held to the line's last character, so a point at the right edge does not pick the next
    // line's first one. An empty first line gives -1, which spanAt answers with -1.
    const int span = spanAt(std::min<qsizetype>(cursor, line.textStart() + line.textLength() - 1));
    return span < 0 ? nullptr : _spans.spans[static_cast<std::size_t>(span)].recognizer;
}

// Boxes relative to the layout's origin. Before layOut has run there are no lines, and the result
// is empty.
std::vector<QRectF> MessageTextLayout::boxesOf(const TextRange& range) const {
    return textRangeBoxes(*_layout, range);
}

} // namespace tovik
