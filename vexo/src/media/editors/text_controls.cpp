/*
 * Lays out the controls for editing a text: a row with a style chip and an alignment chip, then
 * the colour row and the action row. Taps only call the callbacks given in `Actions` and change
 * nothing here. The owner passes the resulting style, alignment and colour to showState(), which
 * stores them and repaints the chips from them.
 */
#include "vexo/src/media/editors/text_controls.h"

#include "vexo/src/media/editors/brush_type_picker.h"
#include "vexo/src/media/editors/painted_face.h"
#include "vexo/src/media/editors/text_entity_painter.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/touch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kChipSide = 40;
constexpr int kChipFontSize = 17;

// Leaves the painter with no pen and the chip's brush set, so callers choose their own pen
// afterwards. fromRgba() keeps the alpha of the default background, which the plain QRgb
// constructor would drop.
void fillChip(QPainter& painter, const QRectF& box, const std::optional<QColor>& background) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(background.value_or(QColor::fromRgba(kChipBackground)));
    painter.drawEllipse(box);
}

Touch* chipButton(std::function<void(QPainter&, QRectF)> paint, QWidget* parent) {
    auto* touch = new Touch(new PaintedFace(QSize(kChipSide, kChipSide), std::move(paint)), parent);
    touch->setPressedOpacity(0.8);
    touch->setPressedDelta(0);
    return touch;
}

} // namespace

void paintTextStyleChip(QPainter& painter, const QRectF& box, TextEntityStyle style,
                        const QColor& colour) {
    const TextEntityColors colors = resolveTextColors(style, colour);
    fillChip(painter, box, colors.fill);
    QPainterPath glyphs;
    const QFont font = labelFont(kChipFontSize);
    glyphs.addText(0, 0, font, QStringLiteral("Aa"));
    const QRectF bounds = glyphs.boundingRect();
    // Centres the drawn shape of the letters, not their line box, so font ascent and descent do
    // not push them off the middle.
    glyphs.translate(box.center() - bounds.center());
    if (colors.stroke) {
        // Stroked before the fill, which covers the inner half: of a line about 1.9 wide, roughly
        // 0.94 shows around opaque letters.
        painter.strokePath(glyphs, QPen(*colors.stroke, kChipFontSize / 9.0, Qt::SolidLine,
                                        Qt::RoundCap, Qt::RoundJoin));
    }
    painter.fillPath(glyphs, colors.text);
}

void paintTextAlignChip(QPainter& painter, const QRectF& box, TextEntityAlign align) {
    fillChip(painter, box, std::nullopt);
    // Four lines in a 20-unit icon, long and short in turn.
    const QRectF icon(box.center() - QPointF(10, 10), QSizeF(20, 20));
    // Must follow fillChip(), which turns the pen off.
    painter.setPen(QPen(MediaHost::current().onMedia(), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        const double length = i % 2 == 0 ? 16 : 10;
        const double y = icon.top() + 4 + i * 4;
        // Inside the 20-unit icon the 16-unit lines run from 2 to 18 under every alignment. Only
        // the 10-unit ones move: 2 to 12 at the left, 5 to 15 centred, 8 to 18 at the right.
        double left = icon.left() + 2;
        if (align == TextEntityAlign::center) {
            left = icon.center().x() - length / 2;
        } else if (align == TextEntityAlign::right) {
            left = icon.right() - 2 - length;
        }
        painter.drawLine(QPointF(left, y), QPointF(left + length, y));
    }
}

TextControls::TextControls(Actions actions, QWidget* parent)
    : QWidget(parent), _actionsSet(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    // Created without a parent, like the two rows below; adding them to the column makes this
    // widget their parent and owner.
    auto* box = new QWidget;
    box->setFixedHeight(BrushTypePicker::kHeight);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The painters capture `this` and read the members when they run, so a repaint is enough to
    // show new state.
    _styleButton = chipButton(
        [this](QPainter& p, QRectF r) { paintTextStyleChip(p, r, _style, _colour); }, box);
    _alignButton =
        chipButton([this](QPainter& p, QRectF r) { paintTextAlignChip(p, r, _align); }, box);
    _styleButton->setOnTap(_actionsSet.style);
    _alignButton->setOnTap(_actionsSet.alignment);
    row->addWidget(_styleButton, 0, Qt::AlignBottom);
    row->addWidget(_alignButton, 0, Qt::AlignBottom);
    // Takes up the spare width, so the chips keep together at the start of the row.
    row->addStretch(1);
    _colors = new DrawColorRow(_colour, _actionsSet.colour);
    _actions = new EditorActionRow(EditorMode::text);
    _actions->setActions(
        {_actionsSet.cancel, _actionsSet.done, _actionsSet.drawMode, _actionsSet.insertText});
    column->addWidget(box);
    column->addWidget(_colors);
    column->addSpacing(12);
    column->addWidget(_actions);
}

void TextControls::showState(TextEntityStyle style, TextEntityAlign align, const QColor& colour) {
    // Stored before the updates below, because the chips' painters read these members.
    _style = style;
    _align = align;
    _colour = colour;
    _colors->setSelected(colour);
    _styleButton->child()->update();
    _alignButton->child()->update();
}

} // namespace vexo
