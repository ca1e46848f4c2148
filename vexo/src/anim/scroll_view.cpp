/*
 * Turns mouse, wheel and touchpad input into calls on one scroll position and places the content
 * widget at the resulting offset. Input does not move the widget directly: it acts on the
 * position, whose listener runs `relayout`, which reports the extents back and then sets the
 * geometry. Mouse drags pass through the gesture's callbacks, while a phased touchpad scroll keeps
 * a drag and velocity samples of its own. Pointer listeners hear of a mouse event after the view
 * has handled it.
 */
#include "vexo/src/anim/scroll_view.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vexo {

ScrollView::ScrollView(QWidget* parent, ScrollController* controller,
                       std::shared_ptr<const ScrollPhysics> physics)
    : QWidget(parent)
    , _controller(controller)
    , _position(controller ? controller->createScrollPosition(std::move(physics))
                           : std::make_unique<ScrollPosition>(std::move(physics)))
    , _gesture(DragGesture::Axis::vertical, {.start = [this] { _drag = _position->drag(); },
                                             .update =
                                                 [this](QPointF delta) {
                                                     if (_drag) {
                                                         _drag->update(delta.y());
                                                     }
                                                 },
                                             .end =
                                                 [this](QPointF velocity) {
                                                     // Moving the drag out empties `_drag` before `end`
                                                     // runs, so anything that reacts to the end finds no
                                                     // drag in progress.
                                                     if (auto drag = std::move(_drag)) {
                                                         drag->end(velocity.y());
                                                     }
                                                 },
                                             .cancel =
                                                 [this] {
                                                     if (auto drag = std::move(_drag)) {
                                                         drag->cancel();
                                                     }
                                                 },
                                             .up = [this] { _position->goBallistic(0.0); }}) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The provider is held by the position, so it checks the view through a QPointer; a hidden
    // view answers with no rectangle.
    _position->setViewportRectProvider([self = QPointer<ScrollView>(this)]() {
        std::optional<QRectF> rect;
        if (self && self->isVisible()) {
            rect = QRectF(self->mapToGlobal(QPointF(0, 0)), QSizeF(self->size()));
        }
        return rect;
    });
    _position->addListener([this] { relayout(); });
    // Attached last, so a controller that moves the position while attaching finds the listener
    // already in place.
    if (_controller) {
        _controller->attach(*_position);
    }
}

ScrollView::~ScrollView() {
    // The drags came from the position, so they go before it is detached and disposed. The
    // controller is a plain pointer used below and must outlive the view.
    _drag.reset();
    _touchpadDrag.reset();
    _position->setViewportRectProvider({});
    if (_controller) {
        _controller->detach(*_position);
    }
    _position->dispose();
}

void ScrollView::setContent(QWidget* content) {
    if (_content == content) {
        return;
    }
    // The view owns its content and deletes the old widget. If that was already destroyed
    // elsewhere, the QPointer is null and the delete does nothing.
    delete _content.data();
    _content = content;
    if (_content) {
        _content->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        _content->show();
    }
    relayout();
}

Unsubscribe ScrollView::listenToPointer(PointerListener listener) {
    // Functions cannot be compared, so the shared pointer gives each registration an identity: the
    // same function added twice has two entries, and each unsubscribe removes its own. Calling it
    // twice, or after the view is gone, does nothing.
    auto entry = std::make_shared<PointerListener>(std::move(listener));
    _pointerListeners.push_back(entry);
    return [self = QPointer<ScrollView>(this), entry] {
        if (self) {
            std::erase(self->_pointerListeners, entry);
        }
    };
}

void ScrollView::relayout() {
    if (_layingOut) {
        return; // the layout in progress moved the offset or the extents
    }
    // Applying the extents can notify the listener, which calls `relayout` again. The flag drops
    // that nested call; the outer pass still ends up right because it reads the offset after the
    // extents are applied.
    _layingOut = true;
    layoutContent();
    _layingOut = false;
}

void ScrollView::layoutContent() {
    const double viewport = height();
    double contentHeight = 0.0;
    if (_content) {
        // A widget without a valid size hint reports a height of -1; the minimum height, at least
        // 0, then wins.
        contentHeight = _content->hasHeightForWidth()
                            ? _content->heightForWidth(width())
                            : std::max(_content->sizeHint().height(), _content->minimumHeight());
    }
    _position->applyViewportDimension(viewport);
    // Content 1000 high in a viewport of 400 can scroll to 600; content shorter than the viewport
    // gets a range of 0 to 0.
    _position->applyContentDimensions(0.0, std::max(0.0, contentHeight - viewport));
    if (_content) {
        // The offset is negated: 120 puts the content's top at -120, and an overscroll of -30
        // leaves a gap of 30 above it.
        _content->setGeometry(0, static_cast<int>(std::round(-_position->pixels())), width(),
                              static_cast<int>(std::ceil(contentHeight)));
    }
}

void ScrollView::resizeEvent(QResizeEvent*) {
    relayout();
}

void ScrollView::tellPointer(PointerPhase phase, QPointF globalPosition) {
    // The copy shares ownership, so a listener removed during the round is still called in it, and
    // one added waits for the next event.
    const auto listeners = _pointerListeners; // a listener may stop listening
    for (const auto& listener : listeners) {
        (*listener)(phase, globalPosition);
    }
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _position->hold();
    _gesture.press(event->globalPosition());
    event->accept();
    tellPointer(PointerPhase::down, event->globalPosition());
}

void ScrollView::mouseMoveEvent(QMouseEvent* event) {
    if (!_gesture.tracking()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    _gesture.move(event->globalPosition());
    tellPointer(PointerPhase::move, event->globalPosition());
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_gesture.tracking() || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _gesture.release(event->globalPosition());
    tellPointer(PointerPhase::up, event->globalPosition());
}

bool ScrollView::event(QEvent* event) {
    if (event->type() == QEvent::Hide || event->type() == QEvent::UngrabMouse) {
        // No release may follow a hide or a lost grab, so a gesture still tracked is cancelled
        // here. The position passed along is an empty point that listeners cannot use.
        if (_gesture.tracking()) {
            _gesture.cancel();
            tellPointer(PointerPhase::cancel, {});
        }
    }
    return QWidget::event(event);
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    const bool pixels = !event->pixelDelta().isNull();
    // Without pixel deltas the angle is scaled: 120 gives 80 pixels, and a finer step of 60 gives
    // 40.
    const double delta =
        pixels ? event->pixelDelta().y() : event->angleDelta().y() / kWheelNotch * kWheelStep;
    // Phased events go on even with a zero delta, because a begin or end matters without any
    // movement.
    if (event->phase() != Qt::NoScrollPhase) {
        touchpadScroll(event, delta);
        event->accept();
        return;
    }
    // No vertical movement, as in a purely horizontal scroll: ignoring the event lets Qt offer it
    // to the parent.
    if (delta == 0.0) {
        event->ignore();
        return;
    }
    _position->pointerScroll(delta);
    event->accept();
}

// A touchpad scroll is a drag: the fingers resting on the pad hold the content, their movement
// drags it, and lifting them flings it with the speed they had.
void ScrollView::touchpadScroll(QWheelEvent* event, double delta) {
    const auto now = clock().monotonic();
    switch (event->phase()) {
    case Qt::ScrollBegin:
        _position->hold();
        _touchpadDrag.reset();
        _touchpadVelocity.reset();
        _touchpadTravel = 0.0;
        // A sample at zero marks where the fingers started, so a single update already gives two
        // points to measure a speed from.
        _touchpadVelocity.add(now, {0, 0});
        break;
    case Qt::ScrollUpdate:
        // The drag starts with the first movement; fingers that only rest and lift never create
        // one.
        if (!_touchpadDrag) {
            _touchpadDrag = _position->drag();
        }
        // The tracker wants positions, not deltas: movements of 10 and 15 are recorded as 10 and
        // 25.
        _touchpadTravel += delta;
        _touchpadVelocity.add(now, {0, _touchpadTravel});
        _touchpadDrag->update(delta);
        break;
    case Qt::ScrollEnd:
        if (auto drag = std::move(_touchpadDrag)) {
            drag->end(_touchpadVelocity.velocity(now).y());
        } else {
            // Nothing was dragged, but the begin put the position on hold, so it is let go to
            // settle.
            _position->goBallistic(0.0);
        }
        break;
    case Qt::ScrollMomentum: // our own fling already carries the momentum
    case Qt::NoScrollPhase:
        break;
    }
}

} // namespace vexo
