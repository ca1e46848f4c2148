#include "vexo/src/window/x_keyboard.h"

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kMinObservations = 10;
constexpr double kLearningRate = 0.3;
constexpr double kMaxHeadStart = 0.05;
constexpr double kConvergedError = 0.02;

void wakeTracker() {
    XKeyboard::instance().scheduleFrame();
}

double mainViewPixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

template <typename R> std::function<R()> wrap(R (*function)()) {
    if (!function) {
        return {};
    }
    return [function] { return function(); };
}

} // namespace

const XKeyboard::Curve XKeyboard::kDefaultCurve = {
    0.0,    0.0056, 0.0702, 0.2332, 0.4147, 0.5414, 0.6413, 0.713, 0.7722, 0.8181, 0.8576,
    0.8885, 0.9146, 0.9372, 0.9538, 0.9675, 0.9788, 0.9882, 0.993, 0.9974, 1.0};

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
        _ceiling = target >= _height ? std::optional(target) : std::nullopt;
        if (duration > 0) {
            _observed.clear();
            _from = _height;
            _to = target;
            _duration = duration;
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
        if (t < 1 && !_converged && std::abs(_to - _from) > 1) {
            _observed.emplace_back(std::clamp((native - _from) / (_to - _from), 0.0, 1.0), t);
        }
        if (t >= 1) {
            _animating = false;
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
    const bool more = (_animating && now - _startTime < _duration) || value > 0 || _height > 0;
    if (!more) {
        _frames.reset(); // idle until woken; allowed from inside the frame callback
    }
}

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

double XKeyboard::lerpSamples(const Curve& curve, double t) {
    const double x = t * (kCurvePoints - 1);
    const int i = std::clamp(static_cast<int>(std::floor(x)), 0, kCurvePoints - 2);
    return curve[i] + (x - i) * (curve[i + 1] - curve[i]);
}

double XKeyboard::inverseLerp(const Curve& curve, double p) {
    if (p <= curve[0]) {
        return 0.0;
    }
    if (p >= curve[kCurvePoints - 1]) {
        return 1.0;
    }
    for (int i = 0; i < kCurvePoints - 1; ++i) {
        if (p <= curve[i + 1]) {
            const double span = curve[i + 1] - curve[i];
            const double f = span > 0 ? (p - curve[i]) / span : 0.0;
            return (i + f) / (kCurvePoints - 1);
        }
    }
    return 1.0;
}

void XKeyboard::finishLearning() {
    if (_converged || static_cast<int>(_observed.size()) < kMinObservations) {
        _observed.clear();
        return;
    }
    if (++_adaptCount < 2) {
        _observed.clear(); // the first qualifying animation only warms up
        return;
    }
    std::vector<double> errors;
    for (const auto& [p, t] : _observed) {
        if (p >= 0.15 && p <= 0.85) {
            errors.push_back(t - inverseLerp(_samples, p));
        }
    }
    if (errors.size() >= 3) {
        std::sort(errors.begin(), errors.end());
        const double median = errors[errors.size() / 2];
        _headStart += (median * _duration - _headStart) * kLearningRate;
        _headStart = std::clamp(_headStart, 0.0, kMaxHeadStart);
    }
    const double shift = _headStart / _duration;
    std::vector<std::pair<double, double>> shifted;
    for (const auto& [p, t] : _observed) {
        const double at = t - shift;
        if (at >= 0 && at <= 0.95) {
            shifted.emplace_back(p, at);
        }
    }
    std::stable_sort(shifted.begin(), shifted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    if (shifted.size() < 5) {
        _observed.clear();
        return;
    }
    std::array<double, kCurvePoints> observedCurve;
    observedCurve.fill(-1.0);
    const std::size_t count = shifted.size();
    for (int j = 0; j * 0.05 <= 0.95; ++j) {
        const double at = j * 0.05;
        std::size_t k = 0;
        while (k < count - 1 && shifted[k + 1].second <= at) {
            ++k;
        }
        if (k == count - 1) {
            continue;
        }
        const auto& [p0, t0] = shifted[k];
        const auto& [p1, t1] = shifted[k + 1];
        if (t1 - t0 >= 0.001) {
            observedCurve[j] = p0 + (at - t0) / (t1 - t0) * (p1 - p0);
        }
    }
    double maxError = 0.0;
    for (int j = 1; j <= 19; ++j) {
        if (observedCurve[j] >= 0) {
            maxError = std::max(maxError, std::abs(observedCurve[j] - _samples[j]));
            _samples[j] += (observedCurve[j] - _samples[j]) * kLearningRate;
        }
    }
    _samples[0] = 0.0;
    _samples[kCurvePoints - 1] = std::clamp(_samples[kCurvePoints - 1], 0.99, 1.0);
    _converged = maxError < kConvergedError;
    static const Logger logger = Log::tag(QStringLiteral("KB"));
    logger.d(QStringLiteral("adapt #%1 headStart=%2ms maxErr=%3% %4")
                 .arg(_adaptCount)
                 .arg(_headStart * 1000, 0, 'f', 1)
                 .arg(maxError * 100, 0, 'f', 1)
                 .arg(_converged ? QStringLiteral("CONVERGED") : QStringLiteral("learning")));
    _observed.clear();
}

} // namespace vexo
