#pragma once

#include "vexo/src/media/editors/text_entity.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vexo {

// One laid-out line of a label: the text as laid out and the pill behind it.
struct TextLineBoxes {
    QRectF box;
    QRectF pill;
};

// A label laid out for painting, hit testing or editing (never cached: built, used, dropped).
// The text is set at weight 600 in the media font at an integer pixel size and scaled to the
// fractional display size, so a label looks the same at every image size. Coordinates are source
// pixels with the label's top-left corner at the origin.
class TextEntityLayout {
public:
    TextEntityLayout(const TextEntity& entity, QSizeF imageSize);
    ~TextEntityLayout();
    TextEntityLayout(const TextEntityLayout&) = delete;
    TextEntityLayout& operator=(const TextEntityLayout&) = delete;

    double fontSize() const { return _fontSize; }
    double padding() const { return _padding; }
    const TextEntityColors& colors() const { return _colors; }
    std::optional<QColor> pillColor() const { return _colors.fill; }
    // One entry per non-empty line.
    const std::vector<TextLineBoxes>& lines() const { return _lines; }
    // The text's width plus the padding on both sides, and the text's height.
    QSizeF size() const { return _size; }
    // The joined pill outline of the lines, made on first use.
    const QPainterPath& pillPath();
    // What painting may touch: the pills and the lines, with room for the outline, the shadow
    // and glyphs that reach past their lines.
    QRectF paintedBounds();

    // The pill, then the outline, then the text (with the shadow of the regular look).
    void paint(QPainter& painter);
    // All of that but the text itself, and the text alone, to paint over it.
    void paintUnderText(QPainter& painter);
    void paintText(QPainter& painter);

private:
    void layOut(const TextEntity& entity);
    QPainterPath glyphOutlines() const;
    void paintShadow(QPainter& painter) const;

    TextEntityStyle _style;
    double _fontSize;
    double _padding;
    // Display size over the integer size the font is set at.
    double _fontScale = 1.0;
    TextEntityColors _colors;
    QTextLayout _layout;
    std::vector<TextLineBoxes> _lines;
    QSizeF _size;
    std::optional<QPainterPath> _pillPath;
};

// Paints a label where it sits on the image: moved to its position, turned and scaled about its
// centre.
void paintTextEntity(QPainter& painter, const TextEntity& entity, QSizeF imageSize);

// Where a label's layout of `layoutSize` (top-left at the origin) lies on the image.
QTransform textEntityTransform(const TextEntity& entity, QSizeF layoutSize);

// Paints `layout` (with `part` of it) where `entity` sits on the image.
void paintTextEntityLayout(QPainter& painter, const TextEntity& entity, TextEntityLayout& layout,
                           void (TextEntityLayout::*part)(QPainter&) = &TextEntityLayout::paint);

// The media font at weight 600 and an integer pixel size.
QFont labelFont(int pixelSize);

} // namespace vexo
