/*
 * Draws the box around an input, with its fill, border and focus shadow, and lays out the input
 * and an optional button at the right end. setStates keeps the look on screen as _from and starts
 * the fade; each paint then asks drawnLook for the blend between _from and the look of the current
 * states, which is worked out afresh from the palette. place() runs after each change of child,
 * button, height or size.
 */
#include "app/widgets/field_frame.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/widgets/shadow_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kBorderWidth = 1.5;

// Pairs shadows by index, so the lists may differ in length: from none to two at t = 0.25 gives
// both shadows with a quarter of their alpha, already at their final offset and blur.
Shadows lerpShadows(const Shadows& a, const Shadows& b, double t) {
    Shadows out;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A missing shadow fades from (or to) a transparent copy of its partner.
        BoxShadow from = i < a.size() ? a[i] : b[i];
        BoxShadow to = i < b.size() ? b[i] : a[i];
        if (i >= a.size()) {
            from.color.setAlphaF(0);
        }
        if (i >= b.size()) {
            to.color.setAlphaF(0);
        }
        BoxShadow s;
        s.color = crossFade(from.color, to.color, t);
        s.offset = from.offset + (to.offset - from.offset) * t;
        s.blurRadius = from.blurRadius + (to.blurRadius - from.blurRadius) * t;
        s.spreadRadius = from.spreadRadius + (to.spreadRadius - from.spreadRadius) * t;
        out.push_back(s);
    }
    return out;
}

} // namespace

FieldButton::FieldButton(IconGlyph icon, Phrase tooltip, QWidget* parent)
    : Pressable(parent), _icon(icon) {
    setTooltip(std::move(tooltip));
    setFill(fills::surface);
    setShape(InsetCircleBorder{});
    // A click on the control must leave the keyboard focus in the input.
    setFocusPolicy(Qt::NoFocus);
}

void FieldButton::setIcon(IconGlyph icon) {
    _icon = icon;
    update();
}

void FieldButton::setIconColor(std::optional<QColor> color) {
    _color = std::move(color);
    update();
}

void FieldButton::resizeEvent(QResizeEvent* event) {
    const double shorter = std::min(width(), height());
    // Keeps the circle at kCircle while the pressable area may be larger: a shorter side 8 above
    // kCircle gives an inset of 4. A side below kCircle gives 0, and the circle shrinks with it.
    setShape(InsetCircleBorder{std::max(0.0, (shorter - kCircle) / 2)});
    Pressable::resizeEvent(event);
}

void FieldButton::paintContent(QPainter& painter, const QRectF& visual) {
    const QPointF c = visual.center();
    icons().paint(painter, _icon, QRectF(c.x() - kGlyph / 2, c.y() - kGlyph / 2, kGlyph, kGlyph),
                  _themeColor ? _themeColor()
                              : _color.value_or(designColors().palette().textSecondary));
}

// Takes precedence over a fixed colour once set, and is called at each paint, so its current
// result is what shows.
void FieldButton::setIconColor(ThemeColor color) {
    _themeColor = color;
    update();
}

FieldFrame::FieldFrame(QWidget* parent) : QWidget(parent), _fade([this] { update(); }) {
    _from = lookOf(_shown, _onSurface);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

FieldFrame::~FieldFrame() = default;

double FieldFrame::leastHeight(double height) {
    return std::max(height, layout::kMinTapTargetSide > 0 ? 44.0 : height);
}

// An error outranks focus for fill and border, but the shadow depends on focus alone: a focused
// field with an error has the danger border and the focus shadow.
FieldFrame::Look FieldFrame::lookOf(FieldStates states, bool onSurface) {
    const Palette& p = designColors().palette();
    Look look;
    look.fill = states.error ? p.dangerSoft : onSurface ? p.fill : p.surface;
    look.border = states.error ? p.danger : states.focused ? p.brand : withAlpha(p.brand, 0);
    if (states.focused) {
        look.shadows = shadows::fieldFocus();
    }
    return look;
}

void FieldFrame::setStates(FieldStates states) {
    // Without this return, setting the same states again would restart the fade.
    if (states == _shown) {
        return;
    }
    // Must come before _shown changes and the fade restarts, since drawnLook reads both. A change
    // in mid-fade thus continues from the colours on screen instead of jumping.
    _from = drawnLook();
    _shown = states;
    _fade.start(motion().state.duration());
    update();
}

void FieldFrame::setOnSurface(bool onSurface) {
    _onSurface = onSurface;
    update();
}

void FieldFrame::setPill(bool pill) {
    _pill = pill;
    update();
}

void FieldFrame::setLeastHeight(double height) {
    _leastHeight = height;
    updateGeometry();
    place();
}

void FieldFrame::setContentHeight(double height) {
    if (height != _contentHeight) {
        _contentHeight = height;
        updateGeometry();
        place();
    }
}

void FieldFrame::setChild(QWidget* child) {
    _child = child;
    child->setParent(this);
    place();
}

void FieldFrame::setButton(FieldButton* button) {
    // The frame owns its button: the old one is deleted first, so the new one must be another
    // object. Null just removes it, and place() then gives the child the full width.
    delete _button.data();
    _button = button;
    if (button) {
        button->setParent(this);
        // setParent hides a widget, even one that was visible before.
        button->show();
    }
    place();
}

FieldFrame::Look FieldFrame::drawnLook() const {
    const Look target = lookOf(_shown, _onSurface);
    if (!_fade.isRunning()) {
        return target;
    }
    const double t = motion().state.curve(_fade.value());
    return {crossFade(_from.fill, target.fill, t), crossFade(_from.border, target.border, t),
            lerpShadows(_from.shadows, target.shadows, t)};
}

QSize FieldFrame::sizeHint() const {
    return {static_cast<int>(std::ceil(_leastHeight * 3)),
            static_cast<int>(std::ceil(std::max(_leastHeight, _contentHeight)))};
}

void FieldFrame::resizeEvent(QResizeEvent*) {
    place();
}

void FieldFrame::place() {
    double end = width();
    if (_button) {
        const double side = std::max(_leastHeight, layout::kMinTapTargetSide);
        // Centred vertically at the least height, so the button stays in the middle of a frame
        // that has grown. With a least height of 60, if that exceeds the tap target, a 300 by 100
        // frame puts it at x 240, y 20, and the child gets the 240 to its left.
        const QRectF box(width() - side, (height() - _leastHeight) / 2, side, _leastHeight);
        _button->setGeometry(box.toAlignedRect());
        end = box.left();
    }
    if (_child) {
        _child->setGeometry(QRect(0, 0, static_cast<int>(end), height()));
    }
}

void FieldFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = drawnLook();
    // The border is stroked along this box's edge, so moving in by half its width, 0.75, keeps the
    // line from being cut off by the widget.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2,
                                               -kBorderWidth / 2, -kBorderWidth / 2);
    const OutlineShape shape =
        _pill ? OutlineShape(StadiumBorder{}) : OutlineShape(RoundedRectBorder{radius::field});
    paintShadows(painter, shape, box, look.shadows);
    const QPainterPath path = outerPath(shape, box);
    painter.fillPath(path, look.fill);
    if (look.border.alpha() > 0) {
        painter.setPen(QPen(look.border, kBorderWidth));
        painter.drawPath(path);
    }
}

} // namespace tovik
