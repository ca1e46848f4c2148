/*
 * Draws a round icon button on top of Pressable: a circle inset in a possibly larger tap target,
 * with one glyph at its centre. The chosen CircleIconButtonFill sets the fill given to Pressable,
 * the default glyph colour and whether a shadowed disc is painted underneath. Colours are looked
 * up while painting, so the setters only store their value and ask for a repaint.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/widgets/buttons.h"
#include "app/widgets/shadow_painter.h"

#include <QPainter>

#include <algorithm>

namespace tovik {

CircleIconButton::CircleIconButton(IconGlyph icon, Phrase tooltip, QWidget* parent)
    : Pressable(parent), _icon(icon) {
    const double side = tapTargetSide();
    // The inset centres the circle in the tap target: a diameter of 40 in a side of 48 would leave
    // 4 on each edge.
    setShape(InsetCircleBorder{(side - kCircleDiameter) / 2});
    setTooltip(std::move(tooltip));
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setCircleFill(CircleIconButtonFill::surface);
    settingsChanged();
}

double CircleIconButton::tapTargetSide() {
    return std::max(kCircleDiameter, layout::kMinTapTargetSide);
}

void CircleIconButton::setIcon(IconGlyph icon) {
    _icon = icon;
    update();
}

// The link fill shares the surface fill; it differs in its glyph colour and in having no shadowed
// disc behind it.
void CircleIconButton::setCircleFill(CircleIconButtonFill fill) {
    _circleFill = fill;
    switch (fill) {
    case CircleIconButtonFill::surface:
    case CircleIconButtonFill::link:
        setFill(fills::surface);
        break;
    case CircleIconButtonFill::muted:
        setFill(fills::muted);
        break;
    case CircleIconButtonFill::accent:
        setFill(fills::primarySoft);
        break;
    case CircleIconButtonFill::danger:
        setFill(fills::danger);
        break;
    }
    update();
}

void CircleIconButton::setIconColor(std::function<QColor()> color) {
    _iconColor = std::move(color);
    update();
}

// A colour function set by the caller wins over the fill's own colour. It is called anew for each
// paint, so it must stay callable as long as the button lives.
QColor CircleIconButton::iconColor() const {
    if (_iconColor) {
        return _iconColor();
    }
    const Palette& p = designColors().palette();
    switch (_circleFill) {
    case CircleIconButtonFill::surface:
    case CircleIconButtonFill::muted:
        return p.textPrimary;
    case CircleIconButtonFill::accent:
        return p.onBrandSoft;
    case CircleIconButtonFill::danger:
        return p.danger;
    case CircleIconButtonFill::link:
        return p.brand;
    }
    return p.textPrimary;
}

QSizeF CircleIconButton::visualSizeHint() const {
    const double side = tapTargetSide();
    return {side, side};
}

// Only the surface and danger fills get this base. The shadow goes first so that the opaque disc
// covers its inner part.
void CircleIconButton::paintBehind(QPainter& painter, const QRectF& visual) {
    if (_circleFill != CircleIconButtonFill::surface &&
        _circleFill != CircleIconButtonFill::danger) {
        return;
    }
    paintShadows(painter, shape(), visual, shadows::bubble());
    painter.fillPath(outerPath(shape(), visual), designColors().palette().surface);
}

void CircleIconButton::paintContent(QPainter& painter, const QRectF& visual) {
    constexpr double kGlyph = 22;
    icons().paint(
        painter, _icon,
        QRectF(visual.center().x() - kGlyph / 2, visual.center().y() - kGlyph / 2, kGlyph, kGlyph),
        iconColor());
}

} // namespace tovik
