#pragma once

#include "app/core/design/palette.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <chrono>

namespace vexo {
class FrameTicker;
}

namespace tovik {

class DesignColors;
class DesignMotion;

enum class Brightness { light, dark };

// Switches the current palette between light and dark. Once bound to a frame ticker, a switch
// cross-fades every colour over the `state` motion token; it notifies once per frame of the fade
// (once in all without an animation).
class ThemeController : public vexo::Emitter {
public:
    ThemeController(DesignColors& colors, const DesignMotion& motion);
    ~ThemeController() override;

    Brightness mode() const { return _mode; }
    void setMode(Brightness mode);

    // Enables animated switches; a second call does nothing.
    void bind(vexo::FrameTicker& ticker);
    bool isAnimating() const { return _ticking != nullptr; }

private:
    void tick(std::chrono::microseconds frameTime);
    void show(const Palette& palette);

    DesignColors& _colors;
    const DesignMotion& _motion;
    Brightness _mode = Brightness::light;
    vexo::FrameTicker* _ticker = nullptr;
    vexo::TimerPtr _ticking;
    Palette _from = Palette::light();
    Palette _to = Palette::light();
    std::chrono::microseconds _startedAt{0};
    std::chrono::microseconds _duration{0};
};

ThemeController& theme();

} // namespace tovik
