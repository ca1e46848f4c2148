/*
 * Follows a pointer from press to release for links and for whole messages, each with a one-shot
 * timer for the long press. A pending timer means that the press may still become a long press;
 * resetting it gives that up.
 */
#include "app/widgets/message/message_gestures.h"

#include "vexo/src/core/time_context.h"

#include <QLineF>
#include <QRectF>

namespace tovik {

void LinkTapGesture::press(LinkTapRecognizer* recognizer, Qt::MouseButton button,
                           QPointF globalPosition) {
    cancel();
    if (!recognizer || (button != Qt::LeftButton && button != Qt::RightButton)) {
        return;
    }
    _recognizer = recognizer;
    _button = button;
    _downAt = globalPosition;
    // A link without a long-press handler gets no timer, so a long hold on it still ends as a tap.
    if (button == Qt::LeftButton && recognizer->onLongPress) {
        _timer = vexo::timers().oneShot(kMessageLongPressDelay, [this] {
            _timer.reset();
            // The mark is set before the handler runs. From then on a move no longer cancels, and
            // the release finds the gesture done and does not tap.
            _longPressAt = _downAt;
            _recognizer->longPress(_downAt);
        });
    }
}

void LinkTapGesture::move(QPointF globalPosition) {
    if (_recognizer && !_longPressAt &&
        QLineF(_downAt, globalPosition).length() > kMessageTouchSlop) {
        cancel();
    }
}

void LinkTapGesture::release(LinkTapRecognizer* under, QPointF globalPosition) {
    _timer.reset();
    LinkTapRecognizer* const recognizer = _recognizer;
    const bool longPressed = _longPressAt.has_value();
    const Qt::MouseButton button = _button;
    // The state is copied and cleared before the recognizer acts, so a handler that starts or
    // cancels a gesture finds this one already over.
    cancel();
    if (!recognizer || longPressed || under != recognizer) {
        return;
    }
    if (button == Qt::LeftButton) {
        recognizer->tap();
    } else {
        recognizer->secondaryTapUp(globalPosition);
    }
}

void LinkTapGesture::cancel() {
    _timer.reset();
    _recognizer = nullptr;
    _button = Qt::NoButton;
    _longPressAt.reset();
}

BoundedLongPress::BoundedLongPress(std::function<QSizeF()> targetSize,
                                   std::function<void(QPointF, QPointF)> onLongPress)
    : _targetSize(std::move(targetSize)), _onLongPress(std::move(onLongPress)) {}

void BoundedLongPress::press(Qt::MouseButton button, QPointF local, QPointF global) {
    cancel();
    // Only a new press clears this mark, so it can still be read after release() or cancel().
    _deadlinePassed = false;
    if (button != Qt::LeftButton) {
        return;
    }
    _downLocal = local;
    _downGlobal = global;
    _timer = vexo::timers().oneShot(kMessageLongPressDelay, [this] {
        _timer.reset();
        _deadlinePassed = true;
        if (_onLongPress) {
            _onLongPress(_downLocal, _downGlobal);
        }
    });
}

void BoundedLongPress::move(QPointF local) {
    if (!_timer) {
        return;
    }
    // Without a size callback the target is empty and contains no point, so any move gives the
    // press up. A distance of exactly 18 is still within the slop.
    const QRectF target(QPointF(0, 0), _targetSize ? _targetSize() : QSizeF());
    if (!target.contains(local) || QLineF(_downLocal, local).length() > kMessageTouchSlop) {
        cancel();
    }
}

void BoundedLongPress::release() {
    _timer.reset();
}

void BoundedLongPress::cancel() {
    _timer.reset();
}

} // namespace tovik
