#pragma once

#include "vexo/src/media/editors/draw_color_row.h"
#include "vexo/src/media/editors/editor_action_row.h"
#include "vexo/src/media/editors/text_entity.h"

#include <QWidget>

#include <functional>

namespace vexo {

class Touch;

// Paints the style chip's content: "Aa" in the look's text colour (outlined in its stroke
// colour for the outlined look) on the look's pill colour, or a translucent dark chip without
// one.
void paintTextStyleChip(QPainter& painter, const QRectF& box, TextEntityStyle style,
                        const QColor& colour);
// Paints the alignment chip: lines aligned left, centred or right.
void paintTextAlignChip(QPainter& painter, const QRectF& box, TextEntityAlign align);

// The text mode's panel: the style and alignment chips, the colour row and the action row.
class TextControls final : public QWidget {
public:
    struct Actions {
        std::function<void()> style;
        std::function<void()> alignment;
        std::function<void(QColor)> colour;
        std::function<void()> drawMode;
        std::function<void()> insertText;
        std::function<void()> cancel;
        std::function<void()> done;
    };

    explicit TextControls(Actions actions, QWidget* parent = nullptr);

    void showState(TextEntityStyle style, TextEntityAlign align, const QColor& colour);
    TextEntityStyle style() const { return _style; }
    TextEntityAlign align() const { return _align; }
    Touch* styleButton() const { return _styleButton; }
    Touch* alignButton() const { return _alignButton; }
    DrawColorRow& colorRow() const { return *_colors; }
    EditorActionRow& actionRow() const { return *_actions; }

private:
    Actions _actionsSet;
    TextEntityStyle _style = TextEntityStyle::filled;
    TextEntityAlign _align = TextEntityAlign::center;
    QColor _colour = Qt::white;
    Touch* _styleButton;
    Touch* _alignButton;
    DrawColorRow* _colors;
    EditorActionRow* _actions;
};

} // namespace vexo
