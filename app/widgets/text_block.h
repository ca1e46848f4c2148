#pragma once

#include "app/core/design/design_text.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

namespace tovik {

// A paragraph of text in one text style, measured and painted the way the design system sets
// text: every line is the style's line height tall with the leading split evenly above and below
// the glyphs. Lines wrap at word boundaries within the width they are given; with a line limit
// the last line shown ends in an ellipsis when text is cut.
class TextBlock {
public:
    TextBlock();
    TextBlock(QString text, TextStyle style);
    ~TextBlock();
    TextBlock(const TextBlock& other);
    TextBlock& operator=(const TextBlock& other);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    const TextStyle& style() const { return _style; }
    void setStyle(const TextStyle& style);
    // 0: as many lines as the text needs.
    void setMaxLines(int maxLines);
    // Off: one line whatever the width; what does not fit is clipped by the caller's box.
    void setWrap(bool wrap);
    // Horizontal alignment of each line within the box it is painted in.
    void setAlignment(Qt::Alignment alignment);

    const QFont& font() const { return _font; }
    double lineHeight() const;
    // The width of the text on one line.
    double maxIntrinsicWidth() const;
    // The width of its widest unbreakable piece.
    double minIntrinsicWidth() const;
    // The size of the laid-out text within `maxWidth`: the widest line by the lines' height.
    QSizeF sizeFor(double maxWidth) const;
    int lineCountFor(double maxWidth) const;

    // Lays the text out at the box's width and paints it from the box's top.
    void paint(QPainter& painter, const QRectF& box, const QColor& color) const;

private:
    struct Layout;
    const Layout& layoutFor(double width) const;
    void invalidate();

    QString _text;
    TextStyle _style;
    QFont _font;
    int _maxLines = 0;
    bool _wrap = true;
    Qt::Alignment _alignment = Qt::AlignLeft;
    // The last two widths laid out: controls measure at one width and paint at another.
    mutable std::unique_ptr<Layout> _layout;
    mutable std::unique_ptr<Layout> _previousLayout;
    mutable double _maxIntrinsic = -1;
    mutable double _minIntrinsic = -1;
};

} // namespace tovik
