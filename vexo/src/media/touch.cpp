/*
 * Turns taps and long presses into a fade of the child and into the owner's callbacks. Each
 * recognizer reports its own half of the pressed state through setPressed and passes the other
 * half on as it stands, so the child stays dimmed until both have let go. setPressed only starts
 * the animation; the listener carries the animated value to the opacity effect.
 */
#include "vexo/src/media/touch.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

Touch::Touch(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , _child(child)
    , _effect(new QGraphicsOpacityEffect(child))
    , _area(*this, GestureArea::Behavior::translucent)
    , _opacity(kFade, 1.0) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Painting through the effect costs an offscreen pass: only while dimmed.
    _effect->setEnabled(false);
    child->setGraphicsEffect(_effect);
    _opacity.addListener([this] {
        _effect->setOpacity(_opacity.value());
        _effect->setEnabled(_opacity.value() < 1.0);
    });
    _tap.onTapDown = [this](QPointF) { setPressed(true, _longPressDown); };
    _tap.onTapUp = [this](QPointF) { setPressed(false, _longPressDown); };
    _tap.onTapCancel = [this] { setPressed(false, _longPressDown); };
    _tap.onTap = [this] {
        if (_onTap) {
            _onTap();
        }
    };
    _longPress.onLongPressDown = [this](QPointF) { setPressed(_tapDown, true); };
    _longPress.onLongPressUp = [this] { setPressed(_tapDown, false); };
    _longPress.onLongPressCancel = [this] { setPressed(_tapDown, false); };
    _longPress.onLongPress = [this](QPointF) {
        lightImpact();
        if (_onLongPress) {
            _onLongPress();
        }
    };
}

Touch::~Touch() = default;

void Touch::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    refreshRecognizers();
}

void Touch::setOnLongPress(std::function<void()> onLongPress) {
    _onLongPress = std::move(onLongPress);
    refreshRecognizers();
}

void Touch::setPadding(QMargins padding) {
    layout()->setContentsMargins(padding);
}

void Touch::refreshRecognizers() {
    // Both come out before either goes back in, so replacing a callback doesn't add its recognizer
    // twice.
    _area.remove(_tap);
    _area.remove(_longPress);
    if (_onTap) {
        _area.add(_tap);
    }
    if (_onLongPress) {
        _area.add(_longPress);
    }
}

void Touch::setPressed(bool tap, bool longPress) {
    const bool was = isPressed();
    _tapDown = tap;
    _longPressDown = longPress;
    // Measured once, as the press begins, so a second recognizer joining in leaves it alone. A
    // delta of 10 on 200 by 50 gives min(0.05, 0.2) = 0.05; a widget without area gives 0 instead
    // of a division by zero.
    if (isPressed() && !was) {
        _scaleDelta = width() == 0 || height() == 0
                          ? 0.0
                          : std::min(_pressedDelta / width(), _pressedDelta / height());
    }
    const double target = isPressed() ? _pressedOpacity : 1.0;
    // The value alone can't decide: a press released before its first step is still at 1.0, yet
    // its fade must be turned back.
    if (target != _opacity.value() || _opacity.isAnimating()) {
        _opacity.animateTo(target, kFade);
    }
}

} // namespace vexo
