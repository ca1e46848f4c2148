/*
 * Paints a square control with an optional disc and a centred glyph that can be recoloured, faded
 * and turned. The setters store a value and ask for a repaint; colours are kept as functions and
 * called while painting, so they follow the palette of that moment.
 */
#include "app/widgets/composer/composer_glyph_button.h"

#include "app/core/design/design_colors.h"

#include <QPainter>

namespace tovik {

ComposerGlyphButton::ComposerGlyphButton(IconGlyph icon, Phrase tooltip, double side, double glyph,
                                         QWidget* parent)
    : Pressable(parent), _icon(icon), _side(side), _glyph(glyph) {
    setShape(StadiumBorder{});
    setTooltip(std::move(tooltip));
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    settingsChanged();
}

void ComposerGlyphButton::setIcon(IconGlyph icon) {
    _icon = icon;
    update();
}

void ComposerGlyphButton::setGlyphColor(ThemeColor color, double opacity) {
    _color = color;
    _opacity = opacity;
    update();
}

void ComposerGlyphButton::setDisc(ThemeColor color) {
    _disc = color;
    update();
}

void ComposerGlyphButton::setTurn(double turns) {
    _turns = turns;
    update();
}

PressableSemantics ComposerGlyphButton::semantics() const {
    PressableSemantics semantics = Pressable::semantics();
    semantics.button = true;
    // A state the base class leaves unset is reported as disabled rather than as unknown.
    semantics.enabled = semantics.enabled.value_or(false);
    return semantics;
}

QSizeF ComposerGlyphButton::visualSizeHint() const {
    return {_side, _side};
}

void ComposerGlyphButton::paintContent(QPainter& painter, const QRectF& visual) {
    if (_disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(_disc());
        painter.drawEllipse(visual);
    }
    const QColor color = _color ? _color() : designColors().palette().textPrimary;
    painter.save();
    // With the origin at the centre, the glyph turns in place; 0.125 turns are 45 degrees.
    painter.translate(visual.center());
    painter.rotate(_turns * 360);
    // The opacity scales the colour's own alpha: 0.5 at an opacity of 0.4 is drawn at 0.2.
    icons().paint(painter, _icon, QRectF(-_glyph / 2, -_glyph / 2, _glyph, _glyph),
                  withAlpha(color, color.alphaF() * _opacity));
    painter.restore();
}

} // namespace tovik
