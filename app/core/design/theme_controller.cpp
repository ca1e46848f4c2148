/*
 * Turns a change of brightness into one palette change or a run of interpolated ones, each written
 * to DesignColors before listeners are told. setMode picks the target; with a ticker bound and a
 * non-zero duration, tick then runs on each frame until the fade ends.
 */
#include "app/core/design/theme_controller.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>

namespace tovik {

ThemeController::ThemeController(DesignColors& colors, const DesignMotion& motion)
    : _colors(colors), _motion(motion) {}

ThemeController::~ThemeController() {
    _ticking.reset();
    dispose();
}

void ThemeController::bind(vexo::FrameTicker& ticker) {
    if (!_ticker) {
        _ticker = &ticker;
    }
}

void ThemeController::setMode(Brightness mode) {
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    const Palette& target = mode == Brightness::dark ? Palette::dark() : Palette::light();
    _duration = _motion.state.duration();
    // A zero duration must take this path, since tick divides by it.
    if (!_ticker || _duration.count() == 0) {
        _ticking.reset();
        show(target);
        return;
    }
    // Start from what is on screen, which may be the middle of an earlier fade.
    _from = _colors.palette();
    _to = target;
    _startedAt = vexo::clock().monotonic();
    _ticking =
        _ticker->everyFrame([this](std::chrono::microseconds frameTime) { tick(frameTime); });
}

void ThemeController::tick(std::chrono::microseconds frameTime) {
    // The clamp holds a frame stamped before _startedAt at 0; 50 ms into a 200 ms fade gives 0.25.
    const double v = std::clamp(static_cast<double>((frameTime - _startedAt).count()) /
                                    static_cast<double>(_duration.count()),
                                0.0, 1.0);
    if (v >= 1.0) {
        _ticking->cancel();
        // The target itself is shown, not an interpolated copy.
        show(_to);
        return;
    }
    show(Palette::lerp(_from, _to, _motion.state.curve(v)));
}

void ThemeController::show(const Palette& palette) {
    _colors.setPalette(palette);
    notifyListeners();
}

ThemeController& theme() {
    static ThemeController instance(designColors(), motion());
    return instance;
}

} // namespace tovik
