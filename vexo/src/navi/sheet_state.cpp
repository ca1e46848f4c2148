/*
 * Moves a sheet's top edge by drag, ease or spring, and splits each drag with the list inside. The
 * position is `_top` while that is set, otherwise the rest position minus `_offset`; `geometry()`
 * turns it into what is drawn. A gesture runs through `latchGestureOrigin`, `panStart`,
 * `panUpdate` and then `panEnd` or `panCancel`, while the list asks the gate about its own
 * movements. One run at a time animates the sheet, and a new run or drag stops it. A dismissal
 * sets `_closing`, which stays set and blocks further drags.
 */
#include "vexo/src/navi/sheet_state.h"

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/sheet_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo {

namespace {

constexpr CubicCurve kEaseInOut{0.42, 0.0, 0.58, 1.0};

// Release speeds (logical pixels per second, positive downward) and distances that decide
// where a released sheet goes.
constexpr double kFlingDismissVelocity = 1800.0;
// A release faster than this towards the other snap point goes there wherever the sheet stands,
// unless it dismisses the sheet.
constexpr double kSnapVelocity = 300.0;
constexpr double kKeepVelocity = -50.0;
constexpr double kProjectionSeconds = 0.25;
constexpr double kDismissDistance = 60.0;

double sign(double value) {
    return value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0;
}

} // namespace

// One animation: `step` turns the seconds since `start` into a progress from 0 to 1, and `apply`
// turns that into a position.
struct SheetState::Run {
    std::function<double(double t, bool& done)> step;
    std::function<void(double value)> apply;
    std::function<void()> onComplete;
    std::optional<std::chrono::microseconds> start;
};

// The infinite top is clamped to the view's height by `geometry()`, which keeps the sheet off
// screen until `enter` animates it. The controller must outlive this object, whose destructor
// still writes to it.
SheetState::SheetState(SheetController& controller, double collapsedFraction)
    : _controller(controller)
    , _collapsedFraction(collapsedFraction)
    , _top(std::numeric_limits<double>::infinity()) {
    _controller.setDismissHook([self = weak(this)]() -> QCoro::Task<void> {
        if (self) {
            co_await self->animateDismiss();
        }
    });
}

SheetState::~SheetState() {
    // The frame callback holds a raw `this`, so the ticking ends first.
    _frames.reset();
    releaseUserOffsetGate();
    _controller.setDismissHook({});
    if (_dismissed) {
        _dismissed->complete(); // nobody waits for an animation that will never end
    }
    dispose();
}

void SheetState::setView(double width, double height, double safeTop) {
    if (width == _width && height == _height && safeTop == _safeTop) {
        return;
    }
    _width = width;
    _height = height;
    _safeTop = safeTop;
    changed();
}

double SheetState::edgeTopInset() const {
    return (1.0 - _collapsedFraction) * _height;
}

double SheetState::currentTop() const {
    // `_offset` counts upwards: a drag of 30 down from a rest at 450 sets it to -30, which gives
    // 480.
    return _top ? *_top : restTopOffset() - _offset;
}

SheetGeometry SheetState::geometry() const {
    SheetGeometry g;
    const double h = _height;
    const double raw = currentTop();
    // The `std::min` keeps the lower bound from exceeding the upper one, which `std::clamp` does
    // not allow, when the view is shorter than its safe area.
    g.top = std::clamp(std::clamp(raw, 0.0, h), std::min(_safeTop, h), h);
    const double edge = edgeTopInset();
    const double span = edge - _safeTop;
    // For a height of 1000, a safe top of 50 and the default fraction, the edge is 450 and the
    // span 400. A top of 250 gives an expansion of 0.5, a side inset of 3 and a bottom radius of
    // 13.
    g.expansion = span > 0 ? std::clamp((edge - g.top) / span, 0.0, 1.0) : 0.0;
    g.sideInset = (1.0 - g.expansion) * kFloatInset;
    g.bottomRadius = std::clamp(kRadius - g.sideInset, 0.0, kRadius);
    g.barrierStrength = edge > 0 ? std::clamp(1.0 - g.top / edge, 0.0, 1.0) : 0.0;
    // Below the collapsed position the box keeps its collapsed height, so the sheet slides out of
    // view instead of shrinking.
    g.box = QRectF(g.sideInset, g.top, _width - 2 * g.sideInset,
                   std::max(h - edge, h - g.top) - g.sideInset);
    return g;
}

void SheetState::enter() {
    _top = std::numeric_limits<double>::infinity();
    changed();
    // The height is read inside the callback, so a view size set after `enter` still counts. A
    // dismissal begun before that frame wins.
    frameTicker().afterNextFrame([self = weak(this)] {
        if (!self || self->_closing) {
            return;
        }
        self->_expanded = false;
        self->_top = self->_height;
        self->_offset = 0.0;
        self->animateWithEaseInOut(self->edgeTopInset(), true);
    });
}

// ---- pointer input ----

bool SheetState::isOnChrome(QPointF globalPosition) const {
    const ScrollPosition* list = _controller.listPosition();
    if (!list) {
        return true;
    }
    // Without a list, or without a known viewport, the whole sheet counts as chrome and takes the
    // drag itself.
    const auto box = list->globalViewportRect();
    return !box || !box->contains(globalPosition);
}

// A downward drag lowers the pixels of a normal list and raises those of a reversed one. Being 1
// or -1, the factor converts in both directions.
double SheetState::dragToScrollSign() const {
    const ScrollPosition* list = _controller.listPosition();
    return list && list->axisReversed() ? 1.0 : -1.0;
}

void SheetState::latchGestureOrigin(QPointF globalPosition) {
    if (_dragging || _closing) {
        return;
    }
    // Decided by where the press began and kept for the whole gesture, even if the pointer later
    // crosses into the list.
    _gestureOnChrome = isOnChrome(globalPosition);
    // The list sees the first movement of the drag before the sheet's drag has started: the
    // gate already answers for it.
    registerGate();
}

void SheetState::registerGate() {
    _gateRegistered = true;
    _controller.registerUserOffsetGate(this,
                                       [self = weak(this)](const ScrollPosition&, double offset) {
                                           return self && self->allowsListUserOffset(offset);
                                       });
}

void SheetState::releaseUserOffsetGate() {
    // The flag makes repeated releases harmless; several ways of ending a gesture come through
    // here.
    if (std::exchange(_gateRegistered, false)) {
        _controller.unregisterUserOffsetGate(this);
    }
}

bool SheetState::allowsListUserOffset(double offset) const {
    const ScrollPosition* list = _controller.listPosition();
    // Brings the list's offset to the downward-positive sense that `listOwnsDrag` expects.
    return listOwnsDrag(list && list->axisReversed() ? -offset : offset);
}

void SheetState::panStart() {
    if (_closing) {
        return;
    }
    stopRun();
    _dragging = true;
    _panDelta = 0.0;
    _pulledToTop = false;
    const ScrollPosition* list = _controller.listPosition();
    _lastListPixels = list ? list->pixels() : 0.0;
    registerGate();
    _controller.listMayScroll = !_gestureOnChrome;
}

double SheetState::drainListMovement() {
    const ScrollPosition* list = _controller.listPosition();
    if (!list) {
        return 0.0;
    }
    const double moved = (list->pixels() - _lastListPixels) * dragToScrollSign();
    _lastListPixels = list->pixels();
    return moved;
}

bool SheetState::listOwnsDrag(double delta) const {
    // Between snap points the sheet takes the movement itself; the list gets a turn only when the
    // sheet is at one.
    if (_gestureOnChrome || !sheetAtSnap()) {
        return false;
    }
    if (delta < 0 && !_expanded && !_pulledToTop) {
        return false; // a collapsed sheet takes upward drags itself
    }
    return listHasRoom(delta);
}

bool SheetState::listHasRoom(double delta) const {
    const ScrollPosition* list = _controller.listPosition();
    if (!list || list->maxScrollExtent() <= list->minScrollExtent()) {
        return false;
    }
    const double s = delta * dragToScrollSign();
    if (s > 0) {
        // Within one pixel of its end a list counts as being there: with a maximum of 400, 398 has
        // room and 399.5 has none.
        return list->pixels() < list->maxScrollExtent() - 1.0;
    }
    if (s < 0) {
        return list->pixels() > list->minScrollExtent() + 1.0;
    }
    return false;
}

void SheetState::panUpdate(double delta) {
    if (!_dragging) {
        return;
    }
    // Drained even when the list owns the drag, or its old movement would be subtracted later from
    // the first delta meant for the sheet. If the list took 12 of an upward 20, the sheet gets -20
    // + 12 = -8.
    const double listMove = drainListMovement();
    if (listOwnsDrag(delta)) {
        _controller.listMayScroll = true;
        return;
    }
    moveSheet(delta - listMove);
}

void SheetState::moveSheet(double delta) {
    const double old = _panDelta;
    const double next = old + delta;
    // A drag that returns past its starting point stops there first: from 5, a delta of -20 gives
    // 0, not -15. The sheet is then at a snap point, where the list can take over on the next
    // update.
    const double value =
        old != 0.0 && sign(next) != sign(old) ? 0.0 : std::max(panLowerBound(), next);
    _panDelta = value;
    // When the sheet could not move, as with an upward drag while expanded, the list is free to
    // scroll.
    _controller.listMayScroll = value == old;
    if (value == old) {
        return;
    }
    if (_expanded) {
        _offset = -_panDelta;
    } else if (_panDelta >= 0) {
        _pulledToTop = false;
        _top.reset();
        _offset = -_panDelta;
    } else {
        // The exact comparison works because `std::max` returned this very bound.
        _pulledToTop = _panDelta == -edgeTopInset();
        _top = edgeTopInset() + _panDelta;
    }
    changed();
}

void SheetState::panEnd(double velocity) {
    if (!_dragging) {
        return;
    }
    _dragging = false;
    // Cleared before `listOwnsDrag` is asked, so its snap test passes and the answer depends on
    // the press and the list's room. The sheet's position is not lost: `currentTop` reads `_top`
    // and `_offset`.
    _panDelta = 0.0;
    _controller.listMayScroll = true;
    releaseUserOffsetGate();

    // Just the sign of the argument matters: it asks about downward movement in general.
    const bool listOwnsDown = listOwnsDrag(1.0);
    double vy = velocity;
    if (listOwnsDown && vy > 0) {
        vy = 0.0; // the list takes that fling
    }
    const double current = currentTop();
    const double edge = edgeTopInset();
    const bool atTop = _expanded || _pulledToTop;
    if (releaseDismisses(atTop, listOwnsDown, current, vy)) {
        _pulledToTop = false;
        dismiss();
        return;
    }
    _top = current;
    _offset = 0.0;
    if (atTop) {
        _pulledToTop = false;
        // With an edge of 450, a slow release at 200 expands again and one at 240 collapses, as
        // the middle is 225.
        if (vy > kSnapVelocity || current > edge / 2) {
            _expanded = false;
            animateWithSpring(current, std::abs(vy) / std::max(std::abs(edge - current), 1.0),
                              edge);
        } else {
            _expanded = true;
            animateWithEaseInOut(0.0, false, current);
        }
        return;
    }
    if (vy >= -kSnapVelocity && current >= edge / 2) {
        animateWithEaseInOut(edge, false, current);
    } else {
        _expanded = true;
        animateWithSpring(current, std::abs(vy) / std::max(std::abs(current), 1.0), 0.0);
    }
}

bool SheetState::releaseDismisses(bool atTop, bool listOwnsDown, double current,
                                  double velocity) const {
    if (atTop && !listOwnsDown && velocity > kFlingDismissVelocity) {
        return true;
    }
    if (velocity < kKeepVelocity) {
        return false;
    }
    // Projects the release a quarter of a second ahead. With an edge of 450 the limit is 510: from
    // 460, a speed of 240 reaches 520 and dismisses, while 160 reaches 500 and does not.
    return current + kProjectionSeconds * velocity > edgeTopInset() + kDismissDistance;
}

// Ends the sharing of the drag without moving the sheet; the dismissal uses it too, before its own
// run starts.
void SheetState::panCancel() {
    _dragging = false;
    _controller.listMayScroll = true;
    releaseUserOffsetGate();
}

void SheetState::pointerUp() {
    // The press has already registered the gate, and without a drag no `panEnd` follows to release
    // it.
    if (!_dragging) {
        releaseUserOffsetGate();
    }
}

// ---- dismissal ----

void SheetState::barrierTap() {
    if (!_closing) {
        dismiss();
    }
}

void SheetState::dismiss() {
    playDismissAnimation([self = weak(this)] {
        if (self && self->onDismiss) {
            self->onDismiss();
        }
    });
}

QCoro::Task<void> SheetState::animateDismiss() {
    // A second caller waits for the same promise instead of restarting the animation.
    if (!_dismissed) {
        _dismissed.emplace();
        playDismissAnimation([self = weak(this)] {
            if (self && self->_dismissed) {
                self->_dismissed->complete();
            }
        });
    }
    // Waits on a local copy, so no member is touched after resuming; the destructor may be what
    // completes the promise.
    Promise<void> done = *_dismissed;
    co_await done.result();
}

void SheetState::playDismissAnimation(std::function<void()> onComplete) {
    _closing = true;
    changed();
    panCancel();
    animateWithEaseInOut(_height, false, {}, [self = weak(this), onComplete] {
        if (!self) {
            return;
        }
        // The end of the run has just reset `_top`, which alone would put the sheet back at its
        // rest position.
        self->_top = self->_height; // stays below the edge
        self->changed();
        if (onComplete) {
            onComplete();
        }
    });
}

// ---- animations ----

void SheetState::animateWithEaseInOut(double target, bool fromOffscreen,
                                      std::optional<double> fromTop,
                                      std::function<void()> onComplete) {
    stopRun();
    // Must be read before `_offset` is zeroed, since the last choice depends on it.
    const double start = fromOffscreen ? _height : fromTop ? *fromTop : restTopOffset() - _offset;
    _top = start;
    _offset = 0.0;
    const double seconds = std::chrono::duration<double>(kEaseDuration).count();
    startRun(
        [seconds](double t, bool& done) {
            const double v = std::clamp(t / seconds, 0.0, 1.0);
            done = v >= 1.0;
            return kEaseInOut(v);
        },
        [this, start, target](double v) { _top = start + (target - start) * v; },
        [self = weak(this), onComplete = std::move(onComplete)] {
            if (!self) {
                return;
            }
            // From here the position follows from `_expanded`, so a resting sheet adapts when the
            // view's height changes.
            self->_top.reset(); // rests at its snap
            self->changed();
            if (onComplete) {
                onComplete();
            }
        });
}

void SheetState::animateWithSpring(double from, double velocity, double target) {
    stopRun();
    _top = from;
    _offset = 0.0;
    const double d = target - from;
    // The floor avoids a division by zero when the sheet is released exactly at its target.
    const double distance = std::max(std::abs(d), 0.001);
    auto spring =
        std::make_shared<SpringSimulation>(kSpring, 0.0, 1.0, velocity * sign(d) / distance);
    startRun(
        [spring](double t, bool& done) {
            done = spring->isDone(t);
            // The clamp cuts off any overshoot, and the exact 1.0 at the end lands the sheet on
            // its target.
            return done ? 1.0 : std::clamp(spring->x(t), 0.0, 1.0);
        },
        [this, from, target](double v) {
            _top = std::clamp(from + (target - from) * v, 0.0, _height);
        },
        [self = weak(this)] {
            if (self) {
                self->_top.reset();
                self->changed();
            }
        });
}

void SheetState::startRun(std::function<double(double t, bool& done)> step,
                          std::function<void(double value)> apply,
                          std::function<void()> onComplete) {
    _run = std::make_unique<Run>(Run{std::move(step), std::move(apply), std::move(onComplete), {}});
    _frames = frameTicker().everyFrame([this](auto frameTime) { tick(frameTime); });
    changed();
}

void SheetState::stopRun() {
    // A stopped run never completes: the sheet stays where the run left it.
    _frames.reset();
    _run.reset();
}

void SheetState::tick(std::chrono::microseconds frameTime) {
    if (!_run) {
        return;
    }
    // The clock starts at the first tick, so that frame shows the run's start even if it comes
    // late.
    if (!_run->start) {
        _run->start = frameTime;
    }
    const double t = std::chrono::duration<double>(frameTime - *_run->start).count();
    bool done = false;
    const double value = _run->step(t, done);
    _run->apply(value);
    if (!done) {
        changed();
        return;
    }
    // Both members are cleared before the callback, which may start another run; clearing them
    // afterwards would stop that one. The local variable keeps the callback alive while it
    // executes.
    auto finished = std::move(_run);
    _frames.reset(); // allowed from inside the frame callback
    finished->onComplete();
}

} // namespace vexo
