/*
 * Lets the user drag a page away from its left edge with a mouse or touchpad, or through the
 * system's back gesture. An application-wide event filter turns a press in the edge strip into a
 * pending drag; once the pointer passes the drag slop, the controller value follows it from 1 (in
 * place) towards 0 (gone). The end of the gesture leads to leave, which runs the pop action, or to
 * springBack, which animates to 1. Each phase first installs a matching gesture on the slot, so
 * the displayed position continues without a jump.
 */
#include "vexo/src/navi/screen_back_handler.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/screen_slot.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vexo {

using std::chrono::microseconds;
using namespace std::chrono_literals;

namespace {

// Samples older than this do not count for the release velocity; a pointer that has rested this
// long before the release has stopped.
constexpr microseconds velocityWindow = 100ms;
constexpr microseconds restingAfter = 40ms;

double dragSlop() {
    return static_cast<double>(QApplication::startDragDistance());
}

} // namespace

ScreenBackHandler::ScreenBackHandler(ScreenSlot& slot, QWidget& entry)
    : QObject(&entry), _slot(slot), _entry(entry) {}

ScreenBackHandler::~ScreenBackHandler() {
    if (_filtering) {
        qApp->removeEventFilter(this);
    }
}

void ScreenBackHandler::configure(bool enabled, std::function<void()> popAction) {
    _enabled = enabled;
    _popAction = std::move(popAction);
    // A running drag is dropped without settling: leave may get here through its pop action, and
    // the gesture it has just installed must stay.
    if (!enabled) {
        _drag.reset();
        _predictive = false;
    }
    updateFilter();
}

bool ScreenBackHandler::hasSwipeStrip() const {
    return platformHasEdgeSwipe && _enabled && _slot.screen()->canSwipeBack();
}

void ScreenBackHandler::updateFilter() {
    // The screen may change its mind about swiping at any time; the filter stays while enabled
    // and asks again at each press.
    const bool wanted = platformHasEdgeSwipe && _enabled && qApp != nullptr;
    if (wanted == _filtering) {
        return;
    }
    _filtering = wanted;
    if (wanted) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool ScreenBackHandler::inStrip(QWidget* target, QPointF globalPosition) const {
    if (!target || !(target == &_entry || _entry.isAncestorOf(target))) {
        return false;
    }
    const QPointF local = _entry.mapFromGlobal(globalPosition);
    return local.x() >= 0 && local.x() < edgeWidth && local.y() >= 0 && local.y() < _entry.height();
}

bool ScreenBackHandler::alreadySeen(const QSinglePointEvent& event) {
    // An event that a widget ignores travels on to its parents, passing this application-wide
    // filter once more each time.
    const LastEvent current{event.type(), event.timestamp(), event.globalPosition()};
    if (_lastEvent && *_lastEvent == current) {
        return true;
    }
    _lastEvent = current;
    return false;
}

bool ScreenBackHandler::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        // Repeats feed nothing into the drag, since a wheel step would otherwise be added to
        // currentX again at each parent; they are still swallowed while a swipe is tracking.
        if (alreadySeen(static_cast<const QSinglePointEvent&>(*event))) {
            return _drag && _drag->tracking;
        }
        break;
    default:
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pointerPressed(qobject_cast<QWidget*>(watched), mouse->globalPosition(), false);
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_drag || _drag->wheel || !(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        return pointerMoved(mouse->globalPosition().x());
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_drag || _drag->wheel || mouse->button() != Qt::LeftButton) {
            return false;
        }
        return pointerReleased();
    }
    case QEvent::Wheel: {
        // Touchpads scroll in phases; a plain mouse wheel has none and never swipes.
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Positive when the fingers move right: a pixelDelta of 12 gives 12 when scrolling is
        // inverted and -12 when it is not.
        const double fingerTravel =
            (wheel->inverted() ? 1.0 : -1.0) * static_cast<double>(wheel->pixelDelta().x());
        switch (wheel->phase()) {
        case Qt::ScrollBegin:
            pointerPressed(qobject_cast<QWidget*>(watched), wheel->globalPosition(), true);
            return false;
        case Qt::ScrollUpdate:
            if (!_drag || !_drag->wheel) {
                return false;
            }
            // The pointer itself stands still while scrolling, so the position is built up from
            // the steps: from 8, a travel of 12 leads to 20.
            return pointerMoved(_drag->currentX + fingerTravel);
        case Qt::ScrollEnd:
            if (!_drag || !_drag->wheel) {
                return false;
            }
            return pointerReleased();
        default:
            return _drag && _drag->wheel && _drag->tracking; // momentum after a swipe
        }
    }
    default:
        return false;
    }
}

bool ScreenBackHandler::pointerPressed(QWidget* target, QPointF globalPosition, bool wheel) {
    if (_drag && _drag->tracking) {
        dragEnd(0.0); // a release we never saw
    }
    _drag.reset();
    if (!hasSwipeStrip() || !inStrip(target, globalPosition)) {
        return false;
    }
    _drag = Drag{globalPosition.x(), globalPosition.x(), target, wheel};
    addSample(globalPosition.x());
    return false;
}

bool ScreenBackHandler::pointerMoved(double globalX) {
    _drag->currentX = globalX;
    addSample(globalX);
    if (!_drag->tracking) {
        // Distance in either direction starts the swipe, but only beyond the slop; a move of
        // exactly the slop does not.
        if (std::abs(globalX - _drag->downX) <= dragSlop()) {
            return false;
        }
        cancelPress();
        dragStart();
    }
    dragUpdate(globalX);
    return true;
}

bool ScreenBackHandler::pointerReleased() {
    const bool tracking = _drag->tracking;
    // Read before the reset, which discards the samples. The drag is gone before dragEnd because
    // the pop action may call back into this handler.
    const double velocity = releaseVelocity();
    _drag.reset();
    if (!tracking) {
        return false;
    }
    dragEnd(velocity);
    return true;
}

void ScreenBackHandler::addSample(double globalX) {
    const auto now = clock().monotonic();
    auto& samples = _drag->samples;
    samples.emplace_back(now, globalX);
    // Two samples stay however old they are, so a slow drag still has a pair to measure.
    while (samples.size() > 2 && now - samples.front().first > velocityWindow) {
        samples.pop_front();
    }
}

double ScreenBackHandler::releaseVelocity() const {
    const auto& samples = _drag->samples;
    if (samples.size() < 2) {
        return 0.0;
    }
    const auto now = clock().monotonic();
    const auto& [lastTime, lastX] = samples.back();
    if (now - lastTime > restingAfter) {
        return 0.0;
    }
    const auto& [firstTime, firstX] = samples.front();
    const auto span = lastTime - firstTime;
    if (span.count() <= 0) {
        return 0.0;
    }
    // Pixels per second, from a span in microseconds: 60 pixels in 50000 give 60 / 0.05 = 1200.
    // Moving left gives a negative value.
    return (lastX - firstX) / (static_cast<double>(span.count()) / 1e6);
}

void ScreenBackHandler::cancelPress() {
    // The press turned into a swipe: the widget that saw it gets a release far outside itself,
    // so a button neither clicks nor stays down.
    QWidget* pressed = _drag->pressed;
    if (!pressed || _drag->wheel) {
        return;
    }
    const QPointF outside(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, pressed->mapToGlobal(outside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // With the filter active, this release would come back to eventFilter and end the drag, which
    // pointerMoved goes on using after this call.
    const bool filtering = std::exchange(_filtering, false);
    qApp->removeEventFilter(this);
    QApplication::sendEvent(pressed, &release);
    if (filtering) {
        _filtering = true;
        qApp->installEventFilter(this);
    }
}

void ScreenBackHandler::dragStart() {
    _drag->tracking = true;
    // Measured from the press, not from where the slop was passed, so the screen catches up with
    // the finger: pressed at 10 and now at 35 means 25 pixels of travel.
    _swipeStart = _drag->downX;
    _slot.setGesture(std::make_shared<TrackingGesture>());
}

void ScreenBackHandler::dragUpdate(double globalX) {
    // At least 1, so an entry without width does not divide by zero. In a width of 400, 100 pixels
    // give a progress of 0.25 and a controller value of 0.75; travel to the left of the start
    // stays at 1.
    const int width = std::max(1, _entry.width());
    const double progress = std::clamp((globalX - _swipeStart) / width, 0.0, 1.0);
    _slot.controller().setValue(1.0 - progress);
}

void ScreenBackHandler::dragEnd(double velocity) {
    if (_slot.controller().value() < leaveBelow || velocity > flingVelocity) {
        leave();
    } else {
        springBack();
    }
}

void ScreenBackHandler::leave() {
    // The gesture goes in before the pop, so the exit starts where the finger left the screen:
    // released at 0.6, it still yields 0.6 for a curve that starts at 0.
    _slot.setGesture(
        std::make_shared<SettlingGesture>(_slot.gesture(), _slot.controller().value(), 0.0));
    if (_popAction) {
        auto pop = _popAction; // popping reconfigures the stack, which may reconfigure us
        pop();
    }
}

void ScreenBackHandler::springBack() {
    auto settling =
        std::make_shared<SettlingGesture>(_slot.gesture(), _slot.controller().value(), 1.0);
    _slot.setGesture(settling);
    ScreenSlot* slot = &_slot;
    // Linear, because SettlingGesture already applies the screen's curve to the value; easing here
    // would bend the movement twice. The check in the callback keeps a gesture begun in the
    // meantime from being cleared when this animation ends.
    _slot.controller().animateTo(1.0, springBackDuration, Curves::linear,
                                 [slot, settling](AnimationEnd) {
                                     if (slot->gesture() == settling) {
                                         slot->setGesture(nullptr);
                                     }
                                 });
}

bool ScreenBackHandler::handleStartBackGesture(const BackEvent& event) {
    if (!_enabled || event.fromButton) {
        return false;
    }
    _predictive = true;
    _slot.setGesture(std::make_shared<TrackingGesture>());
    _slot.controller().setValue(1.0 - event.progress);
    return true;
}

void ScreenBackHandler::handleUpdateBackGestureProgress(const BackEvent& event) {
    if (_predictive) {
        _slot.controller().setValue(1.0 - event.progress);
    }
}

void ScreenBackHandler::handleCommitBackGesture() {
    // Cleared before leaving, since the pop may re-enter this handler. Without an accepted start,
    // or after configure has turned the handler off, nothing happens.
    if (std::exchange(_predictive, false)) {
        leave();
    }
}

void ScreenBackHandler::handleCancelBackGesture() {
    if (std::exchange(_predictive, false)) {
        springBack();
    }
}

} // namespace vexo
