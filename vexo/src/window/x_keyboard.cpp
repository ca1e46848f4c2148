/*
 * Turns the host's keyboard readings into one shown height, refreshed frame by frame.
 * scheduleFrame opens a frame subscription; onFrame then picks up a newly announced animation,
 * predicts or reads the height, snaps it to device pixels and notifies listeners when it changed.
 * Once the keyboard rests at zero the subscription is dropped, so a host wake or another
 * scheduleFrame call has to start it again. During an animation onFrame also records the host's
 * progress, which finishLearning uses at the end to adjust the next prediction.
 */
#include "vexo/src/window/x_keyboard.h"

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// The callback carries no context, so a wake goes to the process-wide tracker, whichever instance
// registered it.
void wakeTracker() {
    XKeyboard::instance().scheduleFrame();
}

double mainViewPixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// A null pointer becomes an empty std::function, so callers can test the member; inside the lambda
// it would look present and crash when called.
template <typename R> std::function<R()> wrap(R (*function)()) {
    if (!function) {
        return {};
    }
    return [function] { return function(); };
}

} // namespace

KeyboardFunctions KeyboardFunctions::lookUp() {
    KeyboardFunctions functions;
    functions.height = wrap(vexoLookupDouble("vexo_keyboard_height"));
    functions.animationGeneration = wrap(vexoLookupInt32("vexo_keyboard_anim_gen"));
    functions.animationTarget = wrap(vexoLookupDouble("vexo_keyboard_anim_target"));
    functions.animationDuration = wrap(vexoLookupDouble("vexo_keyboard_anim_duration"));
    functions.isTracking = wrap(vexoLookupInt32("vexo_is_tracking"));
    functions.systemHeight = wrap(vexoLookupDouble("vexo_system_keyboard_height"));
    if (NativeVoidDoubleFn enable = vexoLookupVoidDouble()) {
        functions.enableInteractiveDismiss = [enable](double value) { enable(value); };
    }
    if (NativeVoidFn disable = vexoLookupVoid()) {
        functions.disableInteractiveDismiss = [disable] { disable(); };
    }
    if (NativeVoidCallbackFn registerWake = vexoLookupVoidCallback()) {
        functions.registerWakeCallback = [registerWake](NativeWakeCallback wake) {
            registerWake(wake);
        };
    }
    return functions;
}

XKeyboard& XKeyboard::instance() {
    static XKeyboard* const tracker =
        new XKeyboard(KeyboardFunctions::lookUp(), mainViewPixelRatio);
    return *tracker;
}

XKeyboard::XKeyboard(KeyboardFunctions functions, std::function<double()> devicePixelRatio)
    : _native(std::move(functions)), _devicePixelRatio(std::move(devicePixelRatio)) {
    if (!_native.height) {
        return; // nothing to track: never woken, height stays 0
    }
    if (_native.registerWakeCallback) {
        _native.registerWakeCallback(&wakeTracker);
    }
    scheduleFrame();
}

// The frame callback captures `this`, so it is dropped before the emitter is disposed.
XKeyboard::~XKeyboard() {
    _frames.reset();
    dispose();
}

double XKeyboard::systemHeight() const {
    return _native.systemHeight ? _native.systemHeight() : 0.0;
}

bool XKeyboard::isTracking() const {
    return _native.isTracking && _native.isTracking() > 0;
}

void XKeyboard::enableInteractiveDismiss(double value) {
    if (_native.enableInteractiveDismiss) {
        _native.enableInteractiveDismiss(value);
    }
}

void XKeyboard::disableInteractiveDismiss() {
    if (_native.disableInteractiveDismiss) {
        _native.disableInteractiveDismiss();
    }
}

// A live `_frames` means frames are already coming, so repeated wakes do not subscribe twice.
void XKeyboard::scheduleFrame() {
    if (!_native.height || _frames) {
        return;
    }
    _frames = frameTicker().everyFrame([this](auto frameTime) { onFrame(frameTime); });
}

double XKeyboard::snap(double value) const {
    const double ratio = _devicePixelRatio ? _devicePixelRatio() : 1.0;
    if (ratio <= 0) {
        return value;
    }
    // At ratio 2, 10.3 becomes round(20.6) / 2 = 10.5.
    return std::round(value * ratio) / ratio; // halves away from zero
}

void XKeyboard::onFrame(std::chrono::microseconds frameTime) {
    if (!_native.height) {
        return;
    }
    const double now = std::chrono::duration<double>(frameTime).count();
    const std::int32_t generation = _native.animationGeneration ? _native.animationGeneration() : 0;
    if (generation != _lastGeneration) {
        _lastGeneration = generation;
        const double target = _native.animationTarget ? _native.animationTarget() : 0.0;
        const double duration = _native.animationDuration ? _native.animationDuration() : 0.0;
        // An opening keyboard is capped at its target; a closing one has no cap.
        _ceiling = target >= _height ? std::optional(target) : std::nullopt;
        if (duration > 0) {
            _observed.clear();
            _from = _height;
            _to = target;
            _duration = duration;
            // Starting in the past makes the prediction lead: with a 0.016 s head start and a 0.25
            // s duration, the first frame is already at t = 0.064.
            _startTime = now - _headStart;
            _animating = true;
        } else {
            _animating = false;
            const double snapped = snap(target);
            if (snapped != _height) {
                _height = snapped;
                notifyListeners();
            }
        }
    }
    if (_animating && isTracking()) {
        _animating = false; // the user took hold of the keyboard
        _observed.clear();
    }

    double value = 0.0;
    if (_animating) {
        const double t = std::clamp((now - _startTime) / _duration, 0.0, 1.0);
        const double predicted = _from + (_to - _from) * lerpSamples(_samples, t);
        const double native = _native.height();
        value = clampPrediction(_from, _to, _height, predicted, native);
        // Records the share of the travel the host has reached: from 0 to 300, a reading of 90
        // gives p = 0.3. Travel of 1 or less is skipped, which also keeps the divisor away from
        // zero.
        if (t < 1 && !_converged && std::abs(_to - _from) > 1) {
            _observed.emplace_back(std::clamp((native - _from) / (_to - _from), 0.0, 1.0), t);
        }
        if (t >= 1) {
            _animating = false;
            // Opening ends exactly on the target, even if the host's reading lags; closing ends on
            // the reading.
            if (_to >= _from) {
                value = _to;
                _ceiling = _to;
            } else {
                value = native;
            }
            finishLearning();
        }
    } else {
        const double native = _native.height();
        value = native;
        // With a ceiling of 300, a reading of 300.5 shows 300, while 302 raises the ceiling to
        // 302.
        if (_ceiling && native > *_ceiling) {
            if (native - *_ceiling > 1) {
                _ceiling = native;
            } else {
                value = *_ceiling; // a small overshoot above the last target is not shown
            }
        }
    }

    const double snapped = snap(value);
    if (snapped != _height) {
        _height = snapped;
        notifyListeners();
    }
    // The animation test matters when opening from 0, where both heights can still be zero.
    const bool more = (_animating && now - _startTime < _duration) || value > 0 || _height > 0;
    if (!more) {
        _frames.reset(); // idle until woken; allowed from inside the frame callback
    }
}

// Opening takes the lower of prediction and reading. Closing holds a prediction that is below the
// reading at the reading or the current height, whichever is lower: from 300 to 0 with current
// 200, reading 250 and prediction 180, the result is 200, so the limit does not push the keyboard
// back up.
double XKeyboard::clampPrediction(double from, double to, double current, double predicted,
                                  double native) {
    if (to > from && predicted > native) {
        return native;
    }
    if (to >= from || predicted >= native) {
        return predicted;
    }
    double lower = std::clamp(native, to, from);
    lower = std::min(lower, current);
    return std::max(predicted, lower);
}

} // namespace vexo
