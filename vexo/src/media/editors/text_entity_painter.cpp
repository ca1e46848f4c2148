/*
 * Lays out a label's text and paints it in layers. The constructor fixes the font size, padding
 * and colours, then breaks the text into lines and records a text box and a pill for each
 * non-empty one. Painting puts the pill first, then the shadow or outline, then the glyphs, all
 * from that one layout. Text is laid out in units of a whole-pixel font, so drawing it needs the
 * shift by the padding and the scale by _fontScale; boxes and pills are already in source pixels.
 */
#include "vexo/src/media/editors/text_entity_painter.h"

#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/text_pill.h"
#include "vexo/src/media/media_host.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace vexo {

namespace {

constexpr double kPaddingFraction = 0.24;
constexpr double kTrailingSpaceTrim = 0.145;
constexpr double kOutlineFraction = 1.0 / 9.0;
constexpr QRgb kShadowColor = 0x66000000;
constexpr double kShadowOffset = 4.0;
// The toolkit's blur radius 4 as a deviation: 0.57735 × 4 + 0.5.
constexpr double kShadowSigma = 0.57735 * 4 + 0.5;
// How far glyphs may reach past their line, in font sizes (accents, tails, wide marks).
constexpr double kGlyphOverhang = 0.5;

Qt::Alignment qtAlignment(TextEntityAlign align) {
    switch (align) {
    case TextEntityAlign::left:
        return Qt::AlignLeft;
    case TextEntityAlign::right:
        return Qt::AlignRight;
    case TextEntityAlign::center:
        break;
    }
    return Qt::AlignHCenter;
}

// Line breaks become the separators the layout breaks lines at.
QString layoutText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

} // namespace

// Falls back to the application's default family while no media host is installed.
QFont labelFont(int pixelSize) {
    QFont font(MediaHost::isInstalled() ? MediaHost::current().family() : QFont().family());
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Padding is computed from the font size, which is declared, and so initialised, before it. A font
// size of 86 gives floor(20.64) = 20.
TextEntityLayout::TextEntityLayout(const TextEntity& entity, QSizeF imageSize)
    : _style(entity.style)
    , _fontSize(entity.displayFontSize(imageSize))
    , _padding(std::floor(kPaddingFraction * _fontSize))
    , _colors(resolveTextColors(entity.style, entity.colour)) {
    layOut(entity);
}

TextEntityLayout::~TextEntityLayout() = default;

void TextEntityLayout::layOut(const TextEntity& entity) {
    // A size of 12.6 is set at 13 with a scale of about 0.969. The wrap width is divided by that
    // scale, so the lines fill the intended width once scaled back.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(_fontSize)));
    _fontScale = _fontSize / pixelSize;
    const double textWidth = std::max(0.0, entity.width - 2 * _padding);
    const double lineWidth = textWidth / _fontScale;
    const QString text = layoutText(entity.text);

    _layout.setText(text);
    _layout.setFont(labelFont(pixelSize));
    QTextOption option(qtAlignment(entity.align));
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    // Keeps the shaping after endLayout, since the lines are measured and drawn later.
    _layout.setCacheEnabled(true);
    _layout.beginLayout();
    double y = 0;
    for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    _layout.endLayout();

    for (int i = 0; i < _layout.lineCount(); ++i) {
        const QTextLine line = _layout.lineAt(i);
        int start = line.textStart();
        int length = line.textLength();
        // A line's length includes the separator that ended it. A line holding nothing else gets
        // no box or pill, but its height stays in y, so the gap remains.
        while (length > 0 && text.at(start + length - 1) == QChar::LineSeparator) {
            --length;
        }
        if (length <= 0) {
            continue;
        }
        const QRectF natural = line.naturalTextRect();
        const double k = _fontScale;
        const double top = line.y() * k;
        const double height = line.height() * k;
        const double left = natural.left() * k;
        double right = natural.right() * k;
        // Trailing spaces widen the pill as they are typed. The widest cursor position gives their
        // edge, with one more position than characters, and part of the line height is trimmed:
        // floor(0.145 * 40) = 5 for a height of 40. Right-aligned lines keep their natural edge.
        if (text.at(start + length - 1).isSpace() && entity.align != TextEntityAlign::right) {
            double edge = 0;
            bool any = false;
            for (int at = start; at <= start + length; ++at) {
                edge = std::max(edge, line.cursorToX(at) * k);
                any = true;
            }
            if (any) {
                right = edge - std::floor(kTrailingSpaceTrim * height);
            }
        }
        // The text is drawn shifted right by the padding, so a pill starts at the unshifted left
        // and is two paddings wider. With text from 10 to 110 and padding 9, the pill spans 10 to
        // 128 and the text 19 to 119.
        _lines.push_back({QRectF(QPointF(left, top), QPointF(natural.right() * k, top + height)),
                          QRectF(QPointF(left, top), QPointF(right + 2 * _padding, top + height))});
    }
    _size = QSizeF(textWidth + 2 * _padding, y * _fontScale);
}

// The path can be kept because the lines don't change after construction.
const QPainterPath& TextEntityLayout::pillPath() {
    if (!_pillPath) {
        std::vector<QRectF> pills;
        pills.reserve(_lines.size());
        for (const TextLineBoxes& line : _lines) {
            pills.push_back(line.pill);
        }
        _pillPath = textPillPath(std::move(pills));
    }
    return *_pillPath;
}

QRectF TextEntityLayout::paintedBounds() {
    // The box itself is not painted: only the pills and the lines' text.
    QRectF bounds = pillPath().boundingRect();
    for (const TextLineBoxes& line : _lines) {
        bounds |= line.box.translated(_padding, 0);
    }
    // Adds every allowance whichever look is used, so the bounds err on the large side. For a font
    // size of 90 this is 45 + 5 + 8.4 + 4, about 62. Half the outline counts because a stroke is
    // centred on its path.
    const double margin = kGlyphOverhang * _fontSize + _fontSize * kOutlineFraction / 2 +
                          3 * kShadowSigma + kShadowOffset;
    return bounds.adjusted(-margin, -margin, margin, margin);
}

// The result is in unscaled layout units, each glyph moved to its run position.
QPainterPath TextEntityLayout::glyphOutlines() const {
    QPainterPath outlines;
    for (const QGlyphRun& run : _layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            outlines.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i]));
        }
    }
    return outlines;
}

// Draws the text in black on a separate layer, blurs it and recolours the result. The bounds leave
// three deviations around the label for the blur to fade out, plus the offset below.
void TextEntityLayout::paintShadow(QPainter& painter) const {
    const QRectF bounds = QRectF(QPointF(0, 0), _size)
                              .adjusted(-3 * kShadowSigma, -3 * kShadowSigma, 3 * kShadowSigma,
                                        kShadowOffset + 3 * kShadowSigma);
    PaintLayer layer(painter, bounds);
    if (layer.isEmpty()) {
        return;
    }
    QPainter& canvas = layer.painter();
    canvas.translate(_padding, kShadowOffset);
    canvas.scale(_fontScale, _fontScale);
    canvas.setPen(Qt::black);
    _layout.draw(&canvas, QPointF(0, 0));
    const QPoint origin = layer.deviceRect().topLeft();
    // The blur runs on device pixels, so its deviation grows with the painter's scale.
    QImage shadow = blurImage(layer.take(), kShadowSigma * deviceScaleOf(painter));
    {
        QPainter tint(&shadow);
        // SourceIn keeps the blurred coverage and replaces its colour, so a fully covered pixel
        // ends with the shadow colour's own alpha.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shadow.rect(), QColor::fromRgba(kShadowColor));
    }
    PaintLayer::composite(painter, shadow, origin);
}

void TextEntityLayout::paint(QPainter& painter) {
    paintUnderText(painter);
    paintText(painter);
}

void TextEntityLayout::paintUnderText(QPainter& painter) {
    if (_colors.fill) {
        painter.fillPath(pillPath(), *_colors.fill);
    }
    if (_style == TextEntityStyle::regular) {
        paintShadow(painter);
    }
    if (_colors.stroke) {
        painter.save();
        painter.translate(_padding, 0);
        painter.scale(_fontScale, _fontScale);
        // Dividing by the font scale cancels the painter's scaling. A font size of 90 gives an
        // outline 10 wide, whose inner half is covered when paintText follows.
        const double width = _fontSize * kOutlineFraction / _fontScale;
        painter.strokePath(glyphOutlines(), QPen(*_colors.stroke, width, Qt::SolidLine,
                                                 Qt::RoundCap, Qt::RoundJoin));
        painter.restore();
    }
}

// The shift and scale must match those of the outline and shadow, or the glyphs would slide off
// them.
void TextEntityLayout::paintText(QPainter& painter) {
    painter.save();
    painter.translate(_padding, 0);
    painter.scale(_fontScale, _fontScale);
    painter.setPen(_colors.text);
    _layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

// Points pass through the steps from last to first: centred, scaled, turned, moved. For a 100 by
// 40 layout at (200, 150) with scale 2 and no rotation, the top-left corner lands at (100, 110).
QTransform textEntityTransform(const TextEntity& entity, QSizeF layoutSize) {
    QTransform t;
    t.translate(entity.position.x(), entity.position.y());
    t.rotate(entity.rotation * 180 / std::numbers::pi);
    t.scale(entity.scale, entity.scale);
    t.translate(-layoutSize.width() / 2, -layoutSize.height() / 2);
    return t;
}

void paintTextEntityLayout(QPainter& painter, const TextEntity& entity, TextEntityLayout& layout,
                           void (TextEntityLayout::*part)(QPainter&)) {
    painter.save();
    // Combining with the current transform, not replacing it, keeps the caller's zoom and pan.
    painter.setTransform(textEntityTransform(entity, layout.size()), true);
    (layout.*part)(painter);
    painter.restore();
}

void paintTextEntity(QPainter& painter, const TextEntity& entity, QSizeF imageSize) {
    TextEntityLayout layout(entity, imageSize);
    paintTextEntityLayout(painter, entity, layout);
}

} // namespace vexo
