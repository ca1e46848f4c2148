/*
 * Blends colours and runs a timed progress: start notes the clock and subscribes to the frame
 * ticker, and each tick derives the value from the frame's time rather than counting frames.
 */
#include "app/widgets/fade_animation.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>

namespace tovik {

QColor crossFade(const QColor& a, const QColor& b, double t) {
    const double aa = a.alphaF();
    const double ba = b.alphaF();
    const double alpha = aa + (ba - aa) * t;
    if (alpha <= 0) {
        return QColor(0, 0, 0, 0);
    }
    auto channel = [&](double ca, double cb) {
        // From transparent black to opaque red at t = 0.5, alpha is 0.5 and red is 0.5 / 0.5 = 1:
        // a half-transparent pure red, not a darkened one.
        return std::clamp((ca * aa + (cb * ba - ca * aa) * t) / alpha, 0.0, 1.0);
    };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())),
                            static_cast<float>(std::min(alpha, 1.0)));
}

FadeAnimation::FadeAnimation(std::function<void()> onTick) : _onTick(std::move(onTick)) {}

FadeAnimation::~FadeAnimation() = default;

void FadeAnimation::start(std::chrono::microseconds duration) {
    // Ends an earlier run first, so isRunning() is already false when a zero duration calls back
    // below.
    _ticking.reset();
    if (duration.count() <= 0) {
        _value = 1;
        _onTick();
        return;
    }
    _value = 0;
    _duration = duration;
    _startedAt = vexo::clock().monotonic();
    _ticking = vexo::frameTicker().everyFrame(
        [this](std::chrono::microseconds frameTime) { tick(frameTime); });
}

void FadeAnimation::tick(std::chrono::microseconds frameTime) {
    _value = std::clamp(static_cast<double>((frameTime - _startedAt).count()) /
                            static_cast<double>(_duration.count()),
                        0.0, 1.0);
    if (_value >= 1) {
        // Released before _onTick, so the callback of the last frame sees a finished run.
        _ticking.reset(); // allowed from inside the ticker's own callback
    }
    _onTick();
}

} // namespace tovik
