/*
 * Keeps a visible flag and at most one pending countdown that clears it. Input, playback and
 * scrubbing all meet in scheduleHide, which drops the old countdown and starts a new one only
 * while playing and not suspended. Listeners hear of changes in visibility, not of the countdown.
 */
#include "app/models/gallery/auto_hide_controller.h"

#include "vexo/src/core/time_context.h"

namespace tovik {

AutoHideController::~AutoHideController() {
    dispose();
}

void AutoHideController::show() {
    if (_visible) {
        // Unlike poke, showing what already shows does not restart the countdown.
        return;
    }
    _visible = true;
    notifyListeners();
    if (!_suspended) {
        scheduleHide();
    }
}

void AutoHideController::hide() {
    _timer.reset();
    if (_visible) {
        _visible = false;
        notifyListeners();
    }
}

void AutoHideController::poke() {
    if (!_visible) {
        _visible = true;
        notifyListeners();
    }
    scheduleHide();
}

void AutoHideController::setPlaying(bool playing) {
    if (playing == _playing) {
        return;
    }
    _playing = playing;
    if (playing) {
        if (_visible && !_suspended) {
            scheduleHide();
        }
    } else {
        // Paused controls stay up until hidden by hand.
        _timer.reset();
    }
}

void AutoHideController::suspend() {
    _suspended = true;
    _timer.reset();
}

void AutoHideController::resume() {
    if (!_suspended) {
        return;
    }
    _suspended = false;
    if (_visible) {
        scheduleHide();
    }
}

void AutoHideController::scheduleHide() {
    _timer.reset();
    if (_suspended || !_playing) {
        return;
    }
    _timer = vexo::timers().oneShot(kHideDelay, [this] {
        // Cleared before notifying, so that listeners already see hideScheduled() as false.
        _timer.reset();
        if (!_suspended && _playing && _visible) {
            _visible = false;
            notifyListeners();
        }
    });
}

void AutoHideController::dispose() {
    _timer.reset();
    Emitter::dispose();
}

} // namespace tovik
