/*
 * Moves a child page vertically with a drag and, on release, either calls the dismiss callback or
 * springs the page back to 0. Drags arrive from the carrier's own recognizer or through the
 * external methods, and both share _dragging and _offset. A settling spring runs on frame
 * callbacks, and starting a drag drops it. Each new offset passes through setOffset(), which keeps
 * the field, the emitter and the child's position in step.
 */
#include "vexo/src/media/dismiss_carrier.h"

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QResizeEvent>

#include <cmath>

namespace vexo {

void AxisLockedVerticalDragRecognizer::didAddPointer(const PointerEvent& event) {
    _moved = {};
    _rejected = false;
    DragRecognizer::didAddPointer(event);
}

bool AxisLockedVerticalDragRecognizer::vetoMove(const PointerEvent&, QPointF delta) {
    if (_rejected) {
        return true;
    }
    // The sum since the pointer went down decides, not the single step: (6, 8) is still vertical,
    // but a further (3, 0) makes it (9, 8) and gives the pointer up for good.
    _moved += delta;
    if (std::abs(_moved.x()) > kSidewaysLock && std::abs(_moved.x()) >= std::abs(_moved.y())) {
        _rejected = true;
        return true;
    }
    return false;
}

DismissCarrier::DismissCarrier(QWidget* child, ValueEmitter<double>& dragOffset,
                               ValueEmitter<bool>& blocked, std::function<void()> onDismiss,
                               QWidget* parent)
    : QWidget(parent)
    , _child(child)
    , _dragOffset(dragOffset)
    , _blocked(blocked)
    , _onDismiss(std::move(onDismiss))
    , _area(*this, GestureArea::Behavior::translucent) {
    child->setParent(this);
    child->show();
    _area.onPointer = [this](const PointerEvent& event) {
        if (event.isStart()) {
            ++_pointers;
            if (_pointers >= 2 && _dragging) {
                abandonDrag();
            }
        } else if (event.isEnd()) {
            // Held at 0, so an end without a counted start cannot spoil the count for later
            // pointers.
            _pointers = std::max(0, _pointers - 1);
        }
    };
    _drag.onStart = [this](QPointF) {
        if (_pointers < 2) {
            startDrag();
        }
    };
    _drag.onUpdate = [this](QPointF delta, QPointF) {
        if (_dragging && _pointers < 2) {
            setOffset(_offset + delta.y());
        }
    };
    _drag.onEnd = [this](QPointF velocity) {
        if (_dragging) {
            endDrag(velocity.y());
        }
    };
    _drag.onCancel = [this] {
        if (_dragging) {
            abandonDrag();
        }
    };
    _unsubscribe = subscribe(blocked, [this] { blockedChanged(); });
    // Called once by hand because this is also what adds the recognizer in the first place.
    blockedChanged();
}

DismissCarrier::~DismissCarrier() {
    // The emitter outlives the carrier and its listener captures this.
    _unsubscribe();
}

void DismissCarrier::applyExternalDrag(double delta) {
    if (!_dragging) {
        startDrag();
    }
    setOffset(_offset + delta);
}

void DismissCarrier::commitExternalDragEnd(double velocity) {
    if (_dragging) {
        endDrag(velocity);
    }
}

void DismissCarrier::startDrag() {
    _dragging = true;
    // _offset is left alone, so the drag goes on from where the spring had brought the page.
    _frames.reset(); // a running spring stops where it is
    _spring.reset();
}

void DismissCarrier::endDrag(double velocity) {
    _dragging = false;
    // On a page 800 high, an offset of 201 closes it and one of 200 does not, unless the release
    // is faster than the fling limit.
    if (std::abs(velocity) > kFlingVelocity || std::abs(_offset) > height() / 4.0) {
        // The owner closes the page with its own transition from where the finger left it.
        if (_onDismiss) {
            _onDismiss();
        }
        return;
    }
    springBack(velocity);
}

void DismissCarrier::abandonDrag() {
    _dragging = false;
    springBack(0);
}

void DismissCarrier::springBack(double velocity) {
    // A page already at rest has nothing to settle, whatever the release velocity.
    if (_offset == 0) {
        return;
    }
    _spring = std::make_unique<SpringSimulation>(spring(), _offset, 0.0, velocity);
    _springFrom = _offset;
    _springStart.reset();
    _frames = frameTicker().everyFrame([this](std::chrono::microseconds time) {
        // Time counts from the first frame delivered, so the spring begins exactly at the offset
        // of the release.
        if (!_springStart) {
            _springStart = time;
        }
        const double seconds = static_cast<double>((time - *_springStart).count()) / 1e6;
        double next = _spring->x(seconds);
        // A fast release towards the rest would carry an overdamped spring past it once: the
        // page stops at its rest instead of bouncing out the other side.
        const bool crossed = (next > 0) != (_springFrom > 0) || next == 0;
        // Released at 120, a computed position of -3 has changed sign and becomes 0. Landing on
        // exactly 0 is also what ends the frames, and with them isSettling().
        if (crossed || _spring->isDone(seconds)) {
            next = 0;
        }
        setOffset(next);
        if (next == 0) {
            _frames.reset();
            _spring.reset();
        }
    });
}

void DismissCarrier::setOffset(double offset) {
    _offset = offset;
    _dragOffset.setValue(offset);
    place();
}

void DismissCarrier::blockedChanged() {
    if (_blocked.value()) {
        _area.remove(_drag);
        // Also catches a drag fed through applyExternalDrag(), which the recognizer knows nothing
        // about.
        if (_dragging) {
            abandonDrag();
        }
    } else {
        _area.add(_drag);
    }
}

void DismissCarrier::resizeEvent(QResizeEvent*) {
    place();
}

void DismissCarrier::place() {
    // The child keeps the carrier's full size and only its top moves, so a resize during a drag
    // preserves the offset.
    _child->setGeometry(QRect(QPoint(0, static_cast<int>(std::lround(_offset))), size()));
}

} // namespace vexo
