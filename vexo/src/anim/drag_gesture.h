#pragma once

#include "vexo/src/anim/velocity_tracker.h"

#include <QPointF>

#include <functional>

namespace vexo {

// Turns a pointer's press, moves and release into a drag: the drag starts once the pointer has
// moved further than the slop along the gesture's axis, then reports each movement and, at the
// release, the pointer's velocity. Positions are global; time is the process clock's.
class DragGesture {
public:
    enum class Axis { vertical, free };

    struct Callbacks {
        std::function<void(QPointF position)> down;
        std::function<void()> start;
        std::function<void(QPointF delta)> update;
        std::function<void(QPointF velocity)> end;
        std::function<void()> cancel;
        // A release without a drag.
        std::function<void()> up;
    };

    explicit DragGesture(Axis axis, Callbacks callbacks)
        : _axis(axis), _callbacks(std::move(callbacks)) {}

    void press(QPointF position);
    void move(QPointF position);
    void release(QPointF position);
    void cancel();

    bool tracking() const { return _tracking; }
    bool dragging() const { return _dragging; }

    static constexpr double kSlop = 8.0;

private:
    Axis _axis;
    Callbacks _callbacks;
    VelocityTracker _velocity;
    QPointF _origin;
    QPointF _last;
    bool _tracking = false;
    bool _dragging = false;
};

} // namespace vexo
