/*
 * Measures and paints a paragraph with QTextLayout, placing each line on the style's line height
 * instead of the font's own spacing. Measuring and painting both go through layoutFor, so the size
 * reported for a width matches what is drawn at that width. Results are built on demand and cached
 * in mutable members, and a setter that affects measuring must call invalidate.
 */
#include "app/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tovik {
namespace {

// Stands in for an endless line width, and also serves as the distance that moves a discarded line
// out of sight.
constexpr double kUnbounded = 1e7;

double naturalWidth(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kUnbounded);
    layout.endLayout();
    return line.naturalTextWidth();
}

} // namespace

// One finished layout at one width. When the text is cut, the last visible line lives in
// `elidedLast` and is not counted in `lineCount`.
struct TextBlock::Layout {
    double width = -1;
    QTextLayout text;
    int lineCount = 0;  // lines taken from `text`
    QString elidedLast; // the cut last line, painted after them
    double elidedLastWidth = 0;
    double widest = 0;
};

TextBlock::TextBlock() = default;

TextBlock::TextBlock(QString text, TextStyle style) : _text(std::move(text)) {
    setStyle(style);
}

TextBlock::~TextBlock() = default;

// Copies the settings but not the cached layouts, which are uniquely owned; the copy lays itself
// out when first measured or painted.
TextBlock::TextBlock(const TextBlock& other)
    : _text(other._text)
    , _style(other._style)
    , _font(other._font)
    , _maxLines(other._maxLines)
    , _wrap(other._wrap)
    , _alignment(other._alignment) {}

TextBlock& TextBlock::operator=(const TextBlock& other) {
    if (this != &other) {
        _text = other._text;
        _style = other._style;
        _font = other._font;
        _maxLines = other._maxLines;
        _wrap = other._wrap;
        _alignment = other._alignment;
        invalidate();
    }
    return *this;
}

void TextBlock::setText(const QString& text) {
    if (text != _text) {
        _text = text;
        invalidate();
    }
}

void TextBlock::setStyle(const TextStyle& style) {
    _style = style;
    _font = style.font();
    invalidate();
}

void TextBlock::setMaxLines(int maxLines) {
    if (maxLines != _maxLines) {
        _maxLines = std::max(0, maxLines);
        invalidate();
    }
}

void TextBlock::setWrap(bool wrap) {
    if (wrap != _wrap) {
        _wrap = wrap;
        invalidate();
    }
}

// Nothing is invalidated here: lines are laid out from the left edge and alignment is added as an
// offset in paint.
void TextBlock::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
}

// Drops both layouts and both intrinsic widths together, as they all derive from the same text,
// font and wrap mode. A negative width means not measured yet.
void TextBlock::invalidate() {
    _layout.reset();
    _previousLayout.reset();
    _maxIntrinsic = -1;
    _minIntrinsic = -1;
}

double TextBlock::lineHeight() const {
    return _style.lineHeight();
}

double TextBlock::maxIntrinsicWidth() const {
    if (_maxIntrinsic < 0) {
        _maxIntrinsic = naturalWidth(_text, _font);
    }
    return _maxIntrinsic;
}

// With wrapping on, the text is split at its line-break opportunities and the widest piece wins.
// "new message" gives "new " and "message"; trimming keeps the trailing space from counting.
double TextBlock::minIntrinsicWidth() const {
    if (_minIntrinsic < 0) {
        if (!_wrap) {
            _minIntrinsic = maxIntrinsicWidth();
        } else {
            double widest = 0;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Line, _text);
            qsizetype start = 0;
            while (finder.toNextBoundary() != -1) {
                const qsizetype end = finder.position();
                widest =
                    std::max(widest, naturalWidth(_text.mid(start, end - start).trimmed(), _font));
                start = end;
            }
            _minIntrinsic = widest;
        }
    }
    return _minIntrinsic;
}

// The returned reference is good until invalidate runs or two further new widths are laid out,
// since the older of the two cached layouts is then destroyed.
const TextBlock::Layout& TextBlock::layoutFor(double width) const {
    width = std::max(0.0, width);
    if (_layout && std::abs(_layout->width - width) < 0.01) {
        return *_layout;
    }
    if (_previousLayout && std::abs(_previousLayout->width - width) < 0.01) {
        // Swapping keeps both layouts, so alternating between a measuring width and a painting
        // width does not lay the text out again.
        std::swap(_layout, _previousLayout);
        return *_layout;
    }
    auto layout = std::make_unique<Layout>();
    layout->width = width;
    layout->text.setText(_text);
    layout->text.setFont(_font);
    QTextOption option;
    option.setWrapMode(_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->text.setTextOption(option);
    layout->text.setCacheEnabled(true);

    const double lineHeight = _style.lineHeight();
    const QFontMetricsF metrics(_font);
    // Glyphs sit in the middle of the line box: half the leading above, half below.
    const double baselineInLine =
        (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    const double lineWidth = _wrap ? width : kUnbounded;

    layout->text.beginLayout();
    int index = 0;
    while (true) {
        QTextLine line = layout->text.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        // With a limit of 2 the line at index 1 is the last; a limit of 0 never matches, so lines
        // run until the text ends.
        const bool last = _maxLines > 0 && index == _maxLines - 1;
        if (last && line.textStart() + line.textLength() < _text.size()) {
            // The text goes on past the last line allowed: cut it with an ellipsis.
            const QString rest = _text.mid(line.textStart()).simplified();
            // The remainder, not just this line, is elided, so the cut falls where the width runs
            // out. Simplifying it first turns line breaks and runs of spaces into single spaces.
            layout->elidedLast = metrics.elidedText(rest, Qt::ElideRight, width);
            layout->elidedLastWidth = metrics.horizontalAdvance(layout->elidedLast);
            layout->widest = std::max(layout->widest, layout->elidedLastWidth);
            // The line already belongs to the layout, so it is emptied and moved far above the
            // box. `lineCount` stays at the lines before it, which keeps paint from drawing it.
            line.setNumColumns(0);
            line.setPosition(QPointF(0, -kUnbounded));
            break;
        }
        line.setPosition(QPointF(0, index * lineHeight + baselineInLine - line.ascent()));
        layout->widest = std::max(layout->widest, line.naturalTextWidth());
        ++index;
        layout->lineCount = index;
    }
    layout->text.endLayout();
    _previousLayout = std::move(_layout);
    _layout = std::move(layout);
    return *_layout;
}

// Empty text still counts as one line, so an empty block keeps its height in a layout.
int TextBlock::lineCountFor(double maxWidth) const {
    if (_text.isEmpty()) {
        return 1;
    }
    const Layout& layout = layoutFor(maxWidth);
    return layout.lineCount + (layout.elidedLast.isEmpty() ? 0 : 1);
}

QSizeF TextBlock::sizeFor(double maxWidth) const {
    if (_text.isEmpty()) {
        return {0, lineHeight()};
    }
    const Layout& layout = layoutFor(maxWidth);
    return {layout.widest, lineCountFor(maxWidth) * lineHeight()};
}

void TextBlock::paint(QPainter& painter, const QRectF& box, const QColor& color) const {
    if (_text.isEmpty() || color.alpha() == 0) {
        return;
    }
    const Layout& layout = layoutFor(box.width());
    // In a box 100 wide, a line of 60 starts at 20 when centred and at 40 when right-aligned.
    auto offsetFor = [&](double lineWidth) {
        if (_alignment & Qt::AlignHCenter) {
            return (box.width() - lineWidth) / 2;
        }
        if (_alignment & Qt::AlignRight) {
            return box.width() - lineWidth;
        }
        return 0.0;
    };
    painter.save();
    painter.setPen(color);
    for (int i = 0; i < layout.lineCount; ++i) {
        const QTextLine line = layout.text.lineAt(i);
        // The vertical offset is 0 because the line carries its own position from layoutFor, which
        // draw adds to this point.
        line.draw(&painter, box.topLeft() + QPointF(offsetFor(line.naturalTextWidth()), 0));
    }
    if (!layout.elidedLast.isEmpty()) {
        const double lineHeight = _style.lineHeight();
        const QFontMetricsF metrics(_font);
        // The same baseline formula as in layoutFor, for the line after the `lineCount` full ones;
        // both must change together or the cut line sits off the grid.
        const double baseline = layout.lineCount * lineHeight +
                                (lineHeight - (metrics.ascent() + metrics.descent())) / 2 +
                                metrics.ascent();
        painter.setFont(_font);
        painter.drawText(box.topLeft() + QPointF(offsetFor(layout.elidedLastWidth), baseline),
                         layout.elidedLast);
    }
    painter.restore();
}

} // namespace tovik
