/*
 * A press opens tracking, moves feed both the velocity samples and the slop test, and a release or
 * cancel closes it; moves, releases and cancels outside a press are ignored. The dragging flag is
 * set only once the slop is passed, and it decides whether a release reports a drag's end or a
 * plain up.
 */
#include "vexo/src/anim/drag_gesture.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <cmath>

namespace vexo {

void DragGesture::press(QPointF position) {
    _tracking = true;
    _dragging = false;
    _origin = _last = position;
    _velocity.reset();
    _velocity.add(clock().monotonic(), position);
    if (_callbacks.down) {
        _callbacks.down(position);
    }
}

void DragGesture::move(QPointF position) {
    if (!_tracking) {
        return;
    }
    _velocity.add(clock().monotonic(), position);
    if (!_dragging) {
        const QPointF moved = position - _origin;
        const double distance =
            _axis == Axis::vertical ? std::abs(moved.y()) : std::hypot(moved.x(), moved.y());
        if (distance <= kSlop) {
            return;
        }
        _dragging = true;
        if (_callbacks.start) {
            _callbacks.start();
        }
    }
    // The last position is still the press point on the first update, so the slop is included:
    // starting at 10 pixels reports 10 at once.
    const QPointF delta = position - _last;
    _last = position;
    if (_callbacks.update && !delta.isNull()) {
        _callbacks.update(_axis == Axis::vertical ? QPointF(0, delta.y()) : delta);
    }
}

void DragGesture::release(QPointF position) {
    if (!_tracking) {
        return;
    }
    // The final position takes the normal path, so a release beyond the slop can itself start the
    // drag.
    move(position);
    _tracking = false;
    if (!_dragging) {
        if (_callbacks.up) {
            _callbacks.up();
        }
        return;
    }
    _dragging = false;
    QPointF velocity = _velocity.velocity(clock().monotonic());
    if (_axis == Axis::vertical) {
        velocity.setX(0);
    }
    if (_callbacks.end) {
        _callbacks.end(velocity);
    }
}

void DragGesture::cancel() {
    if (!_tracking) {
        return;
    }
    _tracking = false;
    if (std::exchange(_dragging, false) && _callbacks.cancel) {
        _callbacks.cancel();
    }
}

} // namespace vexo
