#pragma once

#include "vexo/src/anim/simulation.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// A vertical drag that gives the pointer up as soon as it has gone more than 5 pixels sideways
// and at least as far sideways as up or down, so a horizontal pager or scroller gets it.
class AxisLockedVerticalDragRecognizer final : public DragRecognizer {
public:
    static constexpr double kSidewaysLock = 5.0;

    AxisLockedVerticalDragRecognizer() : DragRecognizer(DragAxis::vertical) {}

protected:
    void didAddPointer(const PointerEvent& event) override;
    bool vetoMove(const PointerEvent& move, QPointF delta) override;

private:
    QPointF _moved;
    bool _rejected = false;
};

// Lets the user drag a full-screen media page up or down to close it: the page follows the
// pointer vertically; on release it closes (a fling faster than 1000 px/s, or further than a
// quarter of the height, either way) or springs back (mass 5, stiffness 900, damping 180, never
// past its rest). A second pointer, or `blocked` turning true, ends a drag and springs back.
class DismissCarrier final : public QWidget {
public:
    static constexpr double kFlingVelocity = 1000.0;
    static SpringDescription spring() { return {5.0, 900.0, 180.0}; }

    // `dragOffset` receives every offset (0 at rest, positive downwards); while `blocked` holds
    // true no drag is recognised. The owner keeps both for the carrier's lifetime.
    DismissCarrier(QWidget* child, ValueEmitter<double>& dragOffset, ValueEmitter<bool>& blocked,
                   std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~DismissCarrier() override;

    // Drags forwarded by content that handles vertical drags itself (the pager).
    void applyExternalDrag(double delta);
    void commitExternalDragEnd(double velocity);

    double offset() const { return _offset; }
    bool isDragging() const { return _dragging; }
    bool isSettling() const { return static_cast<bool>(_frames); }
    int pointersDown() const { return _pointers; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startDrag();
    void endDrag(double velocity);
    // Ends a drag without asking whether it dismisses.
    void abandonDrag();
    void springBack(double velocity);
    void setOffset(double offset);
    void blockedChanged();
    void place();

    QWidget* _child;
    ValueEmitter<double>& _dragOffset;
    ValueEmitter<bool>& _blocked;
    std::function<void()> _onDismiss;
    GestureArea _area;
    AxisLockedVerticalDragRecognizer _drag;
    double _offset = 0;
    bool _dragging = false;
    int _pointers = 0;
    std::unique_ptr<SpringSimulation> _spring;
    double _springFrom = 0;
    std::optional<std::chrono::microseconds> _springStart;
    TimerPtr _frames;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
