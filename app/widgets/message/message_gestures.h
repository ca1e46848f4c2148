#pragma once

#include "app/models/link_tap_recognizer.h"
#include "vexo/src/core/timers.h"

#include <QPointF>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <optional>

namespace tovik {

// How far a pointer may wander from where it went down before a tap or a pending long press
// is given up.
inline constexpr double kMessageTouchSlop = 18;
inline constexpr std::chrono::milliseconds kMessageLongPressDelay{500};

// The pointer on a link of message text. A primary press that is held for 500 ms reports a long
// press at the press's global position, and its release then does nothing (a long press never
// also opens the link); a primary release before that taps the link; a secondary release opens
// the link's menu where it happened. Moving beyond the slop gives the gesture up.
class LinkTapGesture {
public:
    LinkTapGesture() = default;
    LinkTapGesture(const LinkTapGesture&) = delete;
    LinkTapGesture& operator=(const LinkTapGesture&) = delete;

    // Starts tracking a press on `recognizer`; any gesture under way is given up.
    void press(LinkTapRecognizer* recognizer, Qt::MouseButton button, QPointF globalPosition);
    void move(QPointF globalPosition);
    // Ends the gesture; the recognizer acts when the release is still on the same link.
    void release(LinkTapRecognizer* under, QPointF globalPosition);
    // Gives the gesture up: the recognizer is about to go away, or the pointer left.
    void cancel();

    bool tracking() const { return _recognizer != nullptr; }
    bool longPressed() const { return _longPressAt.has_value(); }

private:
    LinkTapRecognizer* _recognizer = nullptr;
    Qt::MouseButton _button = Qt::NoButton;
    QPointF _downAt;
    std::optional<QPointF> _longPressAt;
    vexo::TimerPtr _timer;
};

// The long press on a message: accepted once the primary button stays down for 500 ms, given up
// as soon as the pointer slides out of the target (its current size, asked on every move) or
// beyond the slop before the deadline.
class BoundedLongPress {
public:
    BoundedLongPress(std::function<QSizeF()> targetSize,
                     std::function<void(QPointF local, QPointF global)> onLongPress);
    BoundedLongPress(const BoundedLongPress&) = delete;
    BoundedLongPress& operator=(const BoundedLongPress&) = delete;

    void press(Qt::MouseButton button, QPointF local, QPointF global);
    void move(QPointF local);
    void release();
    void cancel();

    bool tracking() const { return static_cast<bool>(_timer); }
    bool deadlinePassed() const { return _deadlinePassed; }

private:
    std::function<QSizeF()> _targetSize;
    std::function<void(QPointF, QPointF)> _onLongPress;
    QPointF _downLocal;
    QPointF _downGlobal;
    bool _deadlinePassed = false;
    vexo::TimerPtr _timer;
};

} // namespace tovik
