#pragma once

#include "vexo/src/anim/simulation.h"
#include "vexo/src/core/timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class Keyboard;

// A value settled by a spring on the frame ticker: each frame reports the spring's position;
// the end action runs when the spring came to rest (not when it was stopped). Under reduced
// motion it jumps to the target and completes at once.
class EmojiPanelSpring {
public:
    explicit EmojiPanelSpring(std::function<void(double)> onTick) : _onTick(std::move(onTick)) {}

    void settle(double from, double to, double velocity, std::function<void()> onComplete);
    void stop();
    bool isAnimating() const { return _frames != nullptr; }

private:
    void tick(std::chrono::microseconds frameTime);

    std::function<void(double)> _onTick;
    std::unique_ptr<vexo::SpringSimulation> _simulation;
    double _target = 0;
    std::optional<std::chrono::microseconds> _start;
    std::function<void()> _onComplete;
    vexo::TimerPtr _frames;
};

// What a drag on the emoji panel means, and the settling after it. The panel's heights and
// fractions live in `Keyboard`; this decides, per drag, whether the drag expands the panel
// towards its expanded height, pulls it down to dismiss it, or is none of its business (the grid
// scrolls), moves the fraction that the drag drives, and at the release springs it to 0 or 1.
//
// A drag may cross the compact height: an expanding drag pulled below it turns into a
// dismissal, and the reverse, in the same gesture. Widget-free; the panel forwards its header's
// drags and its grid's drags at the top, the chat stream forwards its own.
class EmojiPanelMotion {
public:
    enum class PanMode { none, expand, dismiss };

    static constexpr double kFlingVelocity = 100; // logical pixels per second
    static constexpr double kDismissThreshold = 0.4;

    explicit EmojiPanelMotion(Keyboard& keyboard);
    ~EmojiPanelMotion();

    // Asked whenever a gesture takes over, so that the search field gives up its focus.
    std::function<void()> onTakeFocus;
    // Asked when the panel starts closing: whatever holds the keyboard focus loses it.
    std::function<void()> onClearFocus;

    // The panel is to close, as if dragged down and let go.
    void settleDismiss();
    // A drag began.
    void panDragStart();
    // One movement of a drag (`dy` positive downwards), `atEdge` when the content under the
    // pointer sits at its top. True when the panel took it; the caller then does not scroll.
    bool absorbPanOffset(bool atEdge, double dy);
    // The drag ended with `velocity` (positive upwards). True when it was a panel gesture, so
    // the caller starts no fling of its own.
    bool panDragEnd(double velocity);
    // Stops a running settle (a new gesture, or the panel was hidden).
    void stop() { _snap.stop(); }

    std::optional<PanMode> panMode() const { return _mode; }
    bool settling() const { return _snap.isAnimating(); }

    // The mode a movement at the start of a drag picks.
    static PanMode panModeFor(bool atEdge, double dy, double expansion, double dismissal,
                              double expansionDistance);

private:
    void dropFreeze();
    void settleTo(double target, double velocity);
    void settleDismissTo(double target, double velocity);
    void onSnapTick(double value);

    Keyboard& _keyboard;
    EmojiPanelSpring _snap;
    bool _drivesDismissal = false;
    double _panStart = 0;
    double _panOffset = 0;
    std::optional<PanMode> _mode;
    bool _frozeCompact = false;
};

} // namespace tovik
