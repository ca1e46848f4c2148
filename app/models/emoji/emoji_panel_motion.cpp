/*
 * Turns drags on the emoji panel into two fractions held by `Keyboard`, expansion and dismissal,
 * and springs them to 0 or 1 afterwards. A gesture runs through `panDragStart`, then
 * `absorbPanOffset` for each movement, then `panDragEnd`; the first movement picks the mode that
 * the later ones follow. One spring serves both fractions, and `_drivesDismissal` tells its ticks
 * which one to write. The compact height is frozen when a drag starts and thawed by whichever path
 * ends the gesture.
 */
#include "app/models/emoji/emoji_panel_motion.h"

#include "app/core/design/design_motion.h"
#include "app/models/keyboard.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <cmath>

namespace tovik {

namespace {

vexo::SpringDescription emojiPanelSpring() {
    const SpringDescription& spring = DesignMotion::kEmojiPanelSettleSpring;
    return vexo::SpringDescription{spring.mass, spring.stiffness, spring.damping};
}

} // namespace

void EmojiPanelSpring::settle(double from, double to, double velocity,
                              std::function<void()> onComplete) {
    // Ends an earlier run first; its end action is dropped, not run.
    stop();
    // Here the tick and the end action run before `settle` returns, so callers must have their
    // state ready before they call it.
    if (motion().reducedMotion()) {
        _onTick(to);
        if (onComplete) {
            onComplete();
        }
        return;
    }
    _simulation = std::make_unique<vexo::SpringSimulation>(emojiPanelSpring(), from, to, velocity);
    _target = to;
    // `stop` leaves the old start time in place, so it is cleared here; otherwise the new run
    // would measure its time from the previous run's first frame.
    _start.reset();
    _onComplete = std::move(onComplete);
    _frames = vexo::frameTicker().everyFrame(
        [this](std::chrono::microseconds frameTime) { tick(frameTime); });
}

void EmojiPanelSpring::stop() {
    _frames.reset();
    _simulation.reset();
    _onComplete = {};
}

void EmojiPanelSpring::tick(std::chrono::microseconds frameTime) {
    if (!_start) {
        _start = frameTime; // the first frame shows the start
    }
    const double t = std::chrono::duration<double>(frameTime - *_start).count();
    if (!_simulation->isDone(t)) {
        _onTick(_simulation->x(t));
        return;
    }
    // The end action is taken out first because `stop` clears it. Stopping before it runs also
    // means that an end action which starts a new settle is not cancelled by this one.
    std::function<void()> onComplete = std::move(_onComplete);
    stop();
    // Reports the exact target, since a spring counts as done while still a little away from it.
    _onTick(_target);
    if (onComplete) {
        onComplete();
    }
}

EmojiPanelMotion::EmojiPanelMotion(Keyboard& keyboard)
    : _keyboard(keyboard), _snap([this](double value) { onSnapTick(value); }) {}

EmojiPanelMotion::~EmojiPanelMotion() = default;

void EmojiPanelMotion::onSnapTick(double value) {
    if (_drivesDismissal) {
        _keyboard.setEmojiDismissFraction(value);
    } else {
        _keyboard.setEmojiExpansionFraction(value);
    }
}

// The order of the tests matters. A partly dismissed panel stays with dismissal in both
// directions, and a compact one is dismissed by a downward movement. Expansion takes a partly
// expanded panel in both directions, a full one only downwards and a compact one only upwards. At
// expansion 1, a `dy` of 5 gives expand, while -5 gives none and the grid scrolls.
EmojiPanelMotion::PanMode EmojiPanelMotion::panModeFor(bool atEdge, double dy, double expansion,
                                                       double dismissal, double expansionDistance) {
    if (!atEdge) {
        return PanMode::none;
    }
    if (dismissal > 0) {
        return PanMode::dismiss;
    }
    if (expansion <= 0 && dy > 0) {
        return PanMode::dismiss;
    }
    if (expansionDistance > 0 &&
        ((expansion > 0 && (expansion < 1 || dy > 0)) || (expansion <= 0 && dy < 0))) {
        return PanMode::expand;
    }
    return PanMode::none;
}

void EmojiPanelMotion::settleDismiss() {
    settleDismissTo(1, 0);
}

void EmojiPanelMotion::panDragStart() {
    // The result is remembered so that `dropFreeze` can undo the freeze if the drag turns out not
    // to be the panel's.
    _frozeCompact = _keyboard.freezeEmojiCompact();
    _mode.reset();
}

bool EmojiPanelMotion::absorbPanOffset(bool atEdge, double dy) {
    // The choice is made once per gesture, and none sticks as well: a drag that began as a scroll
    // does not turn into a panel drag halfway.
    if (!_mode) {
        _mode = panModeFor(atEdge, dy, _keyboard.expansion(), _keyboard.dismissal(),
                           _keyboard.emojiExpansionDistance());
        if (*_mode == PanMode::none) {
            dropFreeze();
        } else {
            // A settle still running would keep writing the fraction against the finger. The drag
            // goes on from wherever that settle had brought it.
            _snap.stop();
            _keyboard.setEmojiDismissCommitted(false);
            _panStart = *_mode == PanMode::expand ? _keyboard.expansion() : _keyboard.dismissal();
            _panOffset = 0;
            _frozeCompact = false; // the gesture owns the frozen height now
        }
    }
    if (*_mode == PanMode::none) {
        return false;
    }
    const double compact = _keyboard.emojiCompactHeight();
    const double distance = _keyboard.emojiExpansionDistance();
    if (*_mode == PanMode::dismiss) {
        _panOffset += dy;
        // In this mode the offset counts downwards, in units of the compact height. From 0.1 with
        // a compact height of 300, moving up 60 gives 0.1 - 0.2 = -0.1, so 30 pixels are left
        // over. With an expansion distance of 200 they become an expansion of 0.15, and no
        // movement is lost at the crossing.
        const double f = _panStart + _panOffset / compact;
        if (f >= 0) {
            _keyboard.setEmojiDismissFraction(f);
        } else if (distance > 0) {
            _keyboard.setEmojiDismissFraction(0);
            _mode = PanMode::expand;
            _panStart = 0;
            _panOffset = -f * compact;
            _keyboard.setEmojiExpansionFraction(_panOffset / distance);
        } else {
            _keyboard.setEmojiDismissFraction(f);
        }
    } else {
        // Here the offset counts upwards, hence the opposite sign.
        _panOffset -= dy;
        // If the distance has dropped to zero during the drag, -1 forces the switch to dismissal,
        // and the offset itself is then carried over in pixels.
        const double f = distance > 0 ? _panStart + _panOffset / distance : -1.0;
        if (f >= 0) {
            _keyboard.setEmojiExpansionFraction(f);
        } else {
            const double below = distance > 0 ? -f * distance : -_panOffset;
            _keyboard.setEmojiExpansionFraction(0);
            _mode = PanMode::dismiss;
            _panStart = 0;
            _panOffset = below;
            _keyboard.setEmojiDismissFraction(_panOffset / compact);
        }
    }
    if (onTakeFocus) {
        onTakeFocus();
    }
    return true;
}

bool EmojiPanelMotion::panDragEnd(double velocity) {
    // Clearing the mode at once lets the next gesture choose afresh.
    const std::optional<PanMode> mode = std::exchange(_mode, std::nullopt);
    if (!mode || *mode == PanMode::none) {
        dropFreeze();
        return false;
    }
    const bool fling = velocity != 0 && std::abs(velocity) >= kFlingVelocity;
    if (*mode == PanMode::expand) {
        // Without a fling the nearer end wins, and exactly 0.5 expands. A fling overrides the
        // position by its direction.
        double target = _keyboard.expansion() >= 0.5 ? 1 : 0;
        if (fling) {
            target = velocity > 0 ? 1 : 0;
        }
        settleTo(target, velocity);
        return true;
    }
    // A downward fling closes from any position; otherwise the fraction must exceed 0.4, so
    // exactly 0.4 springs back.
    const double target =
        velocity <= -kFlingVelocity || _keyboard.dismissal() > kDismissThreshold ? 1 : 0;
    settleDismissTo(target, velocity);
    return true;
}

void EmojiPanelMotion::dropFreeze() {
    if (std::exchange(_frozeCompact, false)) {
        _keyboard.thawEmojiCompact();
    }
}

void EmojiPanelMotion::settleTo(double target, double velocity) {
    // On the way to compact the thaw comes before the spring; on the way to expanded it waits for
    // the end action.
    if (target == 0) {
        _keyboard.thawEmojiCompact(true);
    }
    const double distance = _keyboard.emojiExpansionDistance();
    if (distance <= 0) {
        _keyboard.setEmojiExpansionFraction(target);
        _keyboard.thawEmojiCompact();
        return;
    }
    // Must be set before `settle`, which may tick at once under reduced motion.
    _drivesDismissal = false;
    // The spring works in fractions, so pixels per second are divided by the distance: 600 over
    // 300 pixels is 2 per second.
    _snap.settle(_keyboard.expansion(), target, velocity / distance, [this, target] {
        _keyboard.setEmojiExpansionFraction(target);
        if (target == 1) {
            _keyboard.thawEmojiCompact();
        }
    });
}

void EmojiPanelMotion::settleDismissTo(double target, double velocity) {
    _keyboard.setEmojiDismissCommitted(target == 1);
    if (target == 1) {
        // Needed here too, because `settleDismiss` can arrive without a drag that froze the
        // height.
        _keyboard.freezeEmojiCompact();
        if (onClearFocus) {
            onClearFocus();
        }
    } else {
        _keyboard.thawEmojiCompact(true);
        if (_keyboard.expansion() > 0) {
            settleTo(0, velocity);
            return;
        }
    }
    _drivesDismissal = true;
    const double compact = _keyboard.emojiCompactHeight();
    // The velocity is positive upwards but dismissal grows downwards, so the sign flips: -600 over
    // a compact height of 300 becomes 2 per second.
    _snap.settle(_keyboard.dismissal(), target, compact > 0 ? -velocity / compact : 0.0,
                 [this, target] {
                     if (target == 1) {
                         _keyboard.hideEmojiKeyboard();
                     } else {
                         _keyboard.setEmojiDismissFraction(0);
                     }
                 });
}

} // namespace tovik
