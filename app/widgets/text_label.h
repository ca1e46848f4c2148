#pragma once

#include "app/l10n/phrase.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/dispose.h"

#include <QWidget>

#include <functional>

namespace tovik {

// A paragraph of kit text as a widget: one style, a colour read from the palette at each paint
// (so theme switches need only a repaint), wrapped to its width. The text is a phrase, worded
// again whenever the language changes.
class TextLabel final : public QWidget {
    Q_OBJECT

public:
    using ColorOf = std::function<QColor()>;

    TextLabel(Phrase text, const TextStyle& style, ColorOf color, QWidget* parent = nullptr);
    ~TextLabel() override;

    void setText(Phrase text);
    const QString& text() const { return _text.text(); }
    void setAlignment(Qt::Alignment alignment);
    // 0: as many lines as the text needs; otherwise the last line shown ends in an ellipsis
    // when the text goes on.
    void setMaxLines(int maxLines);
    void setColor(ColorOf color);
    // Taps anywhere on the label; the pointing hand shows while one is set.
    void setOnTap(std::function<void()> onTap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyText();

    Phrase _phrase;
    TextBlock _text;
    ColorOf _color;
    std::function<void()> _onTap;
};

} // namespace tovik
