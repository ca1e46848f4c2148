#pragma once

#include "vexo/src/anim/simulation.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QPointF>
#include <QRectF>

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

class SheetController;

// Where the sheet stands on screen, derived from its top position.
struct SheetGeometry {
    double top = 0.0;       // the sheet's drawn top edge
    double expansion = 0.0; // 0 collapsed (or lower) ... 1 expanded
    double sideInset = 0.0; // the collapsed sheet floats in from the sides and the bottom
    double bottomRadius = 0.0;
    double barrierStrength = 0.0; // 0 transparent ... 1 the full barrier colour
    QRectF box;
};

// The moving part of a draggable bottom sheet, without widgets: it rests collapsed (its top at
// 45 % of the view's height) or expanded (at the top), follows a vertical drag, settles with an
// ease or a spring when released, rises from the bottom edge when it appears and slides off it
// when dismissed. One drag is shared with the list inside it through the `SheetController`.
//
// Positions are logical pixels from the top of the view; downward movement is positive.
// Notifies whenever its geometry or closing state changed.
class SheetState : public Emitter, public HasWeak {
public:
    static constexpr double kCollapsedFraction = 0.55;
    static constexpr double kRadius = 16.0;
    static constexpr double kFloatInset = 6.0;
    static constexpr std::chrono::milliseconds kEaseDuration{300};
    static constexpr SpringDescription kSpring{1.0, 500.0, 30.0};

    SheetState(SheetController& controller, double collapsedFraction = kCollapsedFraction);
    ~SheetState() override;

    // The view's size and top safe-area inset.
    void setView(double width, double height, double safeTop = 0.0);
    double viewHeight() const { return _height; }

    SheetGeometry geometry() const;
    double drawnTop() const { return geometry().top; }
    double edgeTopInset() const;
    bool expanded() const { return _expanded; }
    bool closing() const { return _closing; }
    bool dragging() const { return _dragging; }
    bool settling() const { return static_cast<bool>(_frames); }
    bool pulledToTop() const { return _pulledToTop; }

    // Called after a dismissal by the user (a barrier tap or a releasing drag) has finished.
    std::function<void()> onDismiss;

    // The sheet was inserted: the first frame draws it just below the bottom edge, then it
    // rises to the collapsed position.
    void enter();

    // Pointer input. `latchGestureOrigin` gets every pointer that goes down on the sheet
    // (global position), before the drag callbacks.
    void latchGestureOrigin(QPointF globalPosition);
    void panStart();
    void panUpdate(double delta);
    void panEnd(double velocity);
    void panCancel();
    // The pointer went up without dragging.
    void pointerUp();

    // A tap on the barrier.
    void barrierTap();
    // Plays the dismiss animation (no `onDismiss`); completes when it ends.
    QCoro::Task<void> animateDismiss();

private:
    struct Run;

    double restTopOffset() const { return _expanded ? 0.0 : edgeTopInset(); }
    double panLowerBound() const { return _expanded ? 0.0 : -edgeTopInset(); }
    bool sheetAtSnap() const { return _panDelta == 0.0 || _panDelta == panLowerBound(); }
    double currentTop() const;

    bool isOnChrome(QPointF globalPosition) const;
    double dragToScrollSign() const;
    double drainListMovement();
    bool listOwnsDrag(double delta) const;
    bool listHasRoom(double delta) const;
    bool allowsListUserOffset(double offset) const;
    void moveSheet(double delta);
    bool releaseDismisses(bool atTop, bool listOwnsDown, double current, double velocity) const;

    void animateWithEaseInOut(double target, bool fromOffscreen = false,
                              std::optional<double> fromTop = {},
                              std::function<void()> onComplete = {});
    void animateWithSpring(double from, double velocity, double target);
    void startRun(std::function<double(double t, bool& done)> step,
                  std::function<void(double value)> apply, std::function<void()> onComplete);
    void stopRun();
    void tick(std::chrono::microseconds frameTime);

    void registerGate();
    void releaseUserOffsetGate();
    void dismiss();
    void playDismissAnimation(std::function<void()> onComplete);
    void changed() { notifyListeners(); }

    SheetController& _controller;
    double _collapsedFraction;
    double _width = 0.0;
    double _height = 0.0;
    double _safeTop = 0.0;

    bool _expanded = false;
    double _offset = 0.0;
    std::optional<double> _top;
    bool _dragging = false;
    double _panDelta = 0.0;
    bool _gestureOnChrome = false;
    double _lastListPixels = 0.0;
    bool _gateRegistered = false;
    bool _pulledToTop = false;
    bool _closing = false;
    std::optional<Promise<void>> _dismissed;

    std::unique_ptr<Run> _run;
    TimerPtr _frames;
};

} // namespace vexo
