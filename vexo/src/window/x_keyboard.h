#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/native_symbols.h"
#include "vexo/src/core/timers.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vexo {

// The host's optional keyboard functions; an empty member is a function the host does not
// export.
struct KeyboardFunctions {
    std::function<double()> height;
    std::function<std::int32_t()> animationGeneration;
    std::function<double()> animationTarget;
    std::function<double()> animationDuration; // seconds
    std::function<std::int32_t()> isTracking;
    std::function<double()> systemHeight;
    std::function<void(double)> enableInteractiveDismiss;
    std::function<void()> disableInteractiveDismiss;
    std::function<void(NativeWakeCallback)> registerWakeCallback;

    // What the running process exports.
    static KeyboardFunctions lookUp();
};

// The height of the on-screen keyboard, frame by frame, so that bottom bars can ride on it while
// it slides. The host announces each keyboard animation (target and duration); the tracker
// predicts every frame's height from a learned slide curve, never runs ahead of the host's own
// reading, and after each animation nudges the curve and a timing head start toward what it
// observed until they have converged.
//
// A desktop host exports none of the functions: the tracker then stays inert (height 0, not
// tracking, no frames).
class XKeyboard : public Emitter {
public:
    static constexpr int kCurvePoints = 21;
    using Curve = std::array<double, kCurvePoints>;
    static const Curve kDefaultCurve;

    // The process-wide tracker over the process's own functions; never disposed.
    static XKeyboard& instance();

    // `devicePixelRatio` of the main view; empty: 1.
    explicit XKeyboard(KeyboardFunctions functions, std::function<double()> devicePixelRatio = {});
    ~XKeyboard() override;

    double height() const { return _height; }
    double systemHeight() const;
    bool isTracking() const;
    // Native window-focus events; nothing here advances it.
    ValueEmitter<int>& nativeFocusCount() { return _nativeFocusCount; }

    void enableInteractiveDismiss(double value);
    void disableInteractiveDismiss();

    // The view's metrics changed, or the host woke the tracker: produce a frame.
    void scheduleFrame();

    // Keeps a prediction from running ahead of the host's reading.
    static double clampPrediction(double from, double to, double current, double predicted,
                                  double native);
    static double lerpSamples(const Curve& curve, double t);
    static double inverseLerp(const Curve& curve, double p);

    // What the tracker has learned.
    const Curve& samples() const { return _samples; }
    double headStart() const { return _headStart; }
    int adaptCount() const { return _adaptCount; }
    bool converged() const { return _converged; }
    bool wantsFrames() const { return static_cast<bool>(_frames); }

    void onFrame(std::chrono::microseconds frameTime);

private:
    double snap(double value) const;
    void finishLearning();

    KeyboardFunctions _native;
    std::function<double()> _devicePixelRatio;
    double _height = 0.0;
    ValueEmitter<int> _nativeFocusCount{0};
    std::int32_t _lastGeneration = 0;
    bool _animating = false;
    double _from = 0.0;
    double _to = 0.0;
    double _duration = 0.0;
    double _startTime = 0.0;
    std::optional<double> _ceiling;
    double _headStart = 0.016;
    int _adaptCount = 0;
    bool _converged = false;
    std::vector<std::pair<double, double>> _observed; // (p, t)
    Curve _samples = kDefaultCurve;
    TimerPtr _frames;
};

} // namespace vexo
