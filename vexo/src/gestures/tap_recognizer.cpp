/*
 * Turns presses of the primary button into tap and double-tap callbacks. A press in progress lives
 * in _pointer; once released while a double tap is wanted, it moves to _firstPointer and waits for
 * a second press or the timer. Pointer events and arena verdicts arrive independently, so a tap is
 * reported only when it has been both released and won, whichever comes first. Callbacks may
 * destroy the recognizer, hence the life() token tested before members are used again.
 */
#include "vexo/src/core/time_context.h"
#include "vexo/src/gestures/gesture_binding.h"
#include "vexo/src/gestures/recognizer_support.h"
#include "vexo/src/gestures/recognizers.h"

#include <utility>

namespace vexo {

TapRecognizer::~TapRecognizer() = default;

bool TapRecognizer::isPointerAllowed(const PointerEvent& event) const {
    return event.phase == PointerPhase::down && (event.buttons & kPrimaryButton) != 0 &&
           !_pointer.has_value();
}

void TapRecognizer::didAddPointer(const PointerEvent& event) {
    _second = false;
    if (_firstPointer) {
        if (pointDistance(event.position, _firstAt) <= kDoubleTapSlop) {
            _second = true;
        } else {
            // Too far from the first tap to be its second: that one is a tap now.
            const auto alive = life();
            dropFirstTap();
            if (alive.expired()) {
                return;
            }
        }
    }
    _pointer = event.pointer;
    _downAt = event.position;
    _won = false;
    _released = false;
    if (!_second) {
        callIfSet(onTapDown, event.position);
    }
}

void TapRecognizer::handlePointer(const PointerEvent& event) {
    if (!_pointer || event.pointer != *_pointer) {
        return;
    }
    switch (event.phase) {
    case PointerPhase::move:
        if (pointDistance(event.position, _downAt) > kTouchSlop) {
            giveUpPress(event.pointer);
        }
        break;
    case PointerPhase::up: {
        _released = true;
        _upAt = event.position;
        stopTrackingPointer(event.pointer);
        if (onDoubleTap && !_second) {
            // Wait for a possible second tap before this one counts.
            GestureBinding::instance().arena().hold(event.pointer);
            _firstPointer = event.pointer;
            _firstAt = event.position;
            _firstWon = _won;
            _firstReportOnWin = false;
            // Frees the slot so that isPointerAllowed lets the second press in.
            _pointer.reset();
            _doubleTapTimer = timers().oneShot(kDoubleTapTimeout, [this] { firstTapTimedOut(); });
            break;
        }
        if (_won) {
            reportTap();
        } else {
            // Claims the win; acceptGesture then reports the tap, as _released is already set.
            resolvePointer(event.pointer, true);
        }
        break;
    }
    case PointerPhase::cancel:
        giveUpPress(event.pointer);
        break;
    default:
        break;
    }
}

void TapRecognizer::giveUpPress(int pointer) {
    const auto alive = life();
    resolvePointer(pointer, false);
    // A rejectGesture call during resolvePointer has already cleared _pointer, so onTapCancel is
    // not sent twice.
    if (!alive.expired() && _pointer == pointer) {
        cancelPress(); // the contest was decided already
    }
}

void TapRecognizer::acceptGesture(int pointer) {
    if (_pointer == pointer) {
        _won = true;
        if (_released) {
            reportTap();
        }
    } else if (_firstPointer == pointer) {
        _firstWon = true;
        // Set when the wait ended before the win, so the overdue tap is reported now.
        if (_firstReportOnWin) {
            _firstPointer.reset();
            const auto alive = life();
            callIfSet(onTapUp, _firstAt);
            if (!alive.expired()) {
                callIfSet(onTap);
            }
        }
    }
}

void TapRecognizer::rejectGesture(int pointer) {
    if (_pointer == pointer) {
        // Saved because cancelPress clears _second.
        const bool second = _second;
        const auto alive = life();
        cancelPress();
        if (second && !alive.expired() && _firstPointer) {
            // The second press became something else: the first is a tap after all.
            dropFirstTap();
        }
    } else if (_firstPointer == pointer) {
        _firstPointer.reset();
        _doubleTapTimer.reset();
        callIfSet(onTapCancel);
    }
}

void TapRecognizer::reportTap() {
    const QPointF at = _upAt;
    const bool second = _second;
    _pointer.reset();
    _second = false;
    const auto alive = life();
    if (second) {
        _doubleTapTimer.reset();
        // The first tap may have been rejected during the second press; then no hold is left to
        // release, but the double tap still counts.
        if (const auto first = std::exchange(_firstPointer, std::nullopt)) {
            GestureBinding::instance().arena().release(*first);
        }
        if (!alive.expired()) {
            callIfSet(onDoubleTap, at);
        }
        return;
    }
    callIfSet(onTapUp, at);
    if (!alive.expired()) {
        callIfSet(onTap);
    }
}

// Needs _pointer to be set.
void TapRecognizer::cancelPress() {
    const int pointer = *_pointer;
    const bool second = _second;
    _pointer.reset();
    _second = false;
    stopTrackingPointer(pointer);
    // onTapDown was not sent for a second press, so there is nothing to cancel.
    if (!second) {
        callIfSet(onTapCancel);
    }
}

void TapRecognizer::firstTapTimedOut() {
    _doubleTapTimer.reset();
    if (!_firstPointer) {
        return;
    }
    if (_firstWon) {
        _firstPointer.reset();
        const auto alive = life();
        callIfSet(onTapUp, _firstAt);
        if (!alive.expired()) {
            callIfSet(onTap);
        }
        return;
    }
    // Not won yet: _firstPointer stays so that acceptGesture can report the tap later. The flag
    // goes up before the release, which may bring the verdict at once.
    _firstReportOnWin = true;
    GestureBinding::instance().arena().release(*_firstPointer);
}

// Ends the wait early without discarding the tap: it is reported now if won, otherwise once the
// arena grants it.
void TapRecognizer::dropFirstTap() {
    firstTapTimedOut();
}

} // namespace vexo
