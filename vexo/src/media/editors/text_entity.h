#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vexo {

// The four looks of a label, in the order the style button steps through them.
enum class TextEntityStyle { regular = 0, filled = 1, semi = 2, stroke = 3 };

enum class TextEntityAlign { left, center, right };

// The colours a look gives a chosen colour: the pill behind the text and the outline around it
// (either may be absent) and the text itself.
struct TextEntityColors {
    std::optional<QColor> fill;
    std::optional<QColor> stroke;
    QColor text;
};
TextEntityColors resolveTextColors(TextEntityStyle style, const QColor& color);

// One text label on an image (the editor's, not the protocol's). Geometry in source pixels of
// the image before any crop; the font size follows the image's size, so a label keeps its
// proportion to the picture at any zoom and in the output.
struct TextEntity {
    QString id;
    QString text;
    TextEntityStyle style = TextEntityStyle::filled;
    TextEntityAlign align = TextEntityAlign::center;
    QColor colour = Qt::white;
    double size = 0.08; // relative font size, 0..1
    QPointF position;   // the centre
    double rotation = 0.0;
    double scale = 1.0;
    double width = 0.0; // of the box the text wraps in, before scaling

    // A fresh process-unique id ("text-" and a counter).
    static QString nextId();
    // The font size in source pixels on an image of `imageSize`.
    double displayFontSize(QSizeF imageSize) const;
};

// The next look in the style button's cycle, and the next alignment (left, centre, right).
TextEntityStyle nextStyle(TextEntityStyle style);
TextEntityAlign nextAlign(TextEntityAlign align);

} // namespace vexo
