/*
 * Each user scroll replaces the one-shot hide timer, while a periodic timer carries the opacity
 * from its current value to the latest target.
 */
#include "app/models/stream/stream_stamp_fade.h"

#include "app/core/design/design_motion.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>

namespace tovik {

void StreamStampFade::userScrolled() {
    _hideTimer = vexo::timers().oneShot(kHideDelay, [this] { fadeTo(0.0); });
    // Further scrolls while the target is already 1 leave the running fade alone instead of
    // restarting it.
    if (_target != 1.0) {
        fadeTo(1.0);
    }
}

void StreamStampFade::stop() {
    _fadeTimer.reset();
    _hideTimer.reset();
}

void StreamStampFade::fadeTo(double target) {
    _target = target;
    _fadeTimer.reset();
    const auto duration =
        std::chrono::duration_cast<std::chrono::microseconds>(motion().state.duration());
    // Starting at the current opacity avoids a jump when a fade is reversed halfway.
    const double from = _opacity.value();
    const auto startedAt = vexo::clock().monotonic();
    _fadeTimer = vexo::timers().periodic(kFadeFrame, [this, duration, from, startedAt, target] {
        const auto elapsed = vexo::clock().monotonic() - startedAt;
        // A zero duration skips this branch, which keeps the division below from dividing by zero.
        if (elapsed < duration) {
            const double x = std::clamp(static_cast<double>(elapsed.count()) /
                                            static_cast<double>(duration.count()),
                                        0.0, 1.0);
            _opacity.setValue(from + (target - from) * motion().state.curve(x));
            return;
        }
        _opacity.setValue(target);
        _fadeTimer.reset();
    });
}

} // namespace tovik
