/*
 * Follows one pointer at a time and reports a drag once the pointer has both passed the slop and
 * been won. The two may come in either order: handlePointer() claims the pointer or starts when
 * the slop is passed, and acceptGesture() starts if it already was. A started drag ends in
 * finish(), one that has not started in giveUp() or rejectGesture(), and each of these calls
 * clear() before its callback.
 */
#include "vexo/src/gestures/recognizer_support.h"
#include "vexo/src/gestures/recognizers.h"

#include <cmath>

namespace vexo {

bool DragRecognizer::isPointerAllowed(const PointerEvent& event) const {
    return event.phase == PointerPhase::down && (event.buttons & kPrimaryButton) != 0 &&
           !_pointer.has_value();
}

void DragRecognizer::didAddPointer(const PointerEvent& event) {
    _pointer = event.pointer;
    _kind = event.kind;
    _downAt = _last = event.position;
    _pending = {};
    _won = false;
    _started = false;
    _velocity.reset();
    _velocity.add(event.time, event.position);
    const auto alive = life();
    callIfSet(onDown, event.position);
    // onDown may destroy this object or end the gesture, so the life token is checked before any
    // member is read. Claiming here wins early, but the drag still starts only past the slop.
    if (!alive.expired() && claimOnDown && _pointer == event.pointer) {
        resolvePointer(event.pointer, true);
    }
}

void DragRecognizer::handlePointer(const PointerEvent& event) {
    if (!_pointer || event.pointer != *_pointer) {
        return;
    }
    switch (event.phase) {
    case PointerPhase::move: {
        const QPointF delta = event.position - _last;
        if (vetoMove(event, delta)) {
            // A veto ends only an undecided drag; later it just skips the move. `_last` stays put,
            // so after 10, a vetoed 14 and then 20, the next delta is 10.
            if (!_won && !_started) {
                giveUp();
            }
            return;
        }
        _last = event.position;
        _velocity.add(event.time, event.position);
        if (_started) {
            callIfSet(onUpdate, alongAxis(delta), event.position);
            return;
        }
        _pending += delta;
        // Only travel along the axis counts: a vertical drag with (30, 4) pending has moved 4.
        if (axisDistance(_pending) > dragSlopFor(_kind)) {
            if (_won) {
                start();
            } else {
                resolvePointer(event.pointer, true);
            }
        }
        break;
    }
    case PointerPhase::up:
        if (_started) {
            finish(_velocity.velocity(event.time));
        } else {
            giveUp();
        }
        break;
    case PointerPhase::cancel:
        if (_started) {
            finish(std::nullopt);
        } else {
            giveUp();
        }
        break;
    default:
        break;
    }
}

void DragRecognizer::acceptGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    _won = true;
    if (!_started && axisDistance(_pending) > dragSlopFor(_kind)) {
        start();
    }
}

void DragRecognizer::rejectGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    clear();
    callIfSet(onCancel);
}

QPointF DragRecognizer::alongAxis(QPointF delta) const {
    switch (_axis) {
    case DragAxis::vertical:
        return {0, delta.y()};
    case DragAxis::horizontal:
        return {delta.x(), 0};
    case DragAxis::free:
        break;
    }
    return delta;
}

double DragRecognizer::axisDistance(QPointF delta) const {
    switch (_axis) {
    case DragAxis::vertical:
        return std::abs(delta.y());
    case DragAxis::horizontal:
        return std::abs(delta.x());
    case DragAxis::free:
        break;
    }
    return std::hypot(delta.x(), delta.y());
}

void DragRecognizer::start() {
    _started = true;
    const auto alive = life();
    callIfSet(onStart, _downAt);
    // The travel gathered before the start goes out as the first update, so none is lost to the
    // slop.
    if (!alive.expired() && _started && !_pending.isNull()) {
        callIfSet(onUpdate, alongAxis(_pending), _last);
    }
}

void DragRecognizer::finish(std::optional<QPointF> velocity) {
    clear();
    if (velocity) {
        callIfSet(onEnd, alongAxis(*velocity));
    } else {
        callIfSet(onCancel);
    }
}

void DragRecognizer::giveUp() {
    const int pointer = *_pointer;
    // Cleared before resolving, so a rejectGesture() for this pointer finds none tracked and
    // onCancel runs once.
    clear();
    resolvePointer(pointer, false);
    callIfSet(onCancel);
}

void DragRecognizer::clear() {
    if (_pointer) {
        stopTrackingPointer(*_pointer);
    }
    _pointer.reset();
    _won = false;
    _started = false;
    _pending = {};
}

} // namespace vexo
