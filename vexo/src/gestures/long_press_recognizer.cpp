/*
 * Recognises a press that is held long enough, or a secondary press at once, one pointer at a
 * time. Two things must come together in either order: the deadline has passed and the arena has
 * granted the pointer. Whichever comes second calls recognise. Moving too far before that, or an
 * end, gives up.
 */
#include "vexo/src/core/time_context.h"
#include "vexo/src/gestures/recognizer_support.h"
#include "vexo/src/gestures/recognizers.h"

namespace vexo {

bool LongPressRecognizer::isPointerAllowed(const PointerEvent& event) const {
    return event.phase == PointerPhase::down &&
           (event.buttons & (kPrimaryButton | kSecondaryButton)) != 0 && !_pointer.has_value();
}

void LongPressRecognizer::didAddPointer(const PointerEvent& event) {
    _pointer = event.pointer;
    _downAt = event.position;
    _won = false;
    _deadlinePassed = false;
    _recognised = false;
    const auto alive = life();
    callIfSet(onLongPressDown, event.position);
    // The callback may have destroyed the recogniser or ended this press; no timer must start
    // then.
    if (alive.expired() || _pointer != event.pointer) {
        return;
    }
    if ((event.buttons & kPrimaryButton) == 0) {
        // A right click is a long press at once.
        _deadlinePassed = true;
        resolvePointer(event.pointer, true);
        return;
    }
    _timer = timers().oneShot(kLongPressTimeout, [this] {
        _timer.reset();
        _deadlinePassed = true;
        if (_won) {
            recognise();
        } else if (_pointer) {
            // If the claim wins, acceptGesture finds the deadline flag already set and recognises.
            resolvePointer(*_pointer, true);
        }
    });
}

void LongPressRecognizer::handlePointer(const PointerEvent& event) {
    if (!_pointer || event.pointer != *_pointer) {
        return;
    }
    if (event.phase == PointerPhase::move) {
        // Exactly 18 still holds and 19 fails; once recognised, the pointer may move freely.
        if (!_recognised && pointDistance(event.position, _downAt) > kTouchSlop) {
            giveUp();
        }
        return;
    }
    if (event.phase == PointerPhase::up && _recognised) {
        reset();
        callIfSet(onLongPressUp);
        return;
    }
    if (event.isEnd()) {
        giveUp();
    }
}

void LongPressRecognizer::acceptGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    _won = true;
    if (_deadlinePassed) {
        recognise();
    }
}

void LongPressRecognizer::rejectGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    reset();
    callIfSet(onLongPressCancel);
}

void LongPressRecognizer::recognise() {
    if (_recognised || !_pointer) {
        return;
    }
    _recognised = true;
    callIfSet(onLongPress, _downAt);
}

void LongPressRecognizer::giveUp() {
    const int pointer = *_pointer;
    const bool recognised = _recognised;
    // Resetting first clears _pointer, so the rejection the arena may send back is ignored and the
    // cancel callback runs once. The values needed afterwards are copied above.
    reset();
    resolvePointer(pointer, false);
    callIfSet(recognised ? onLongPressUp : onLongPressCancel);
}

void LongPressRecognizer::reset() {
    if (_pointer) {
        stopTrackingPointer(*_pointer);
    }
    _pointer.reset();
    _timer.reset();
    _won = false;
    _deadlinePassed = false;
    _recognised = false;
}

} // namespace vexo
