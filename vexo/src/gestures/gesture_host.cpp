/*
 * Filters a widget's Qt input events, gives each press, finger or pan-zoom a pointer id and offers
 * its start to the gesture areas under it. Only when somebody takes the start is the id
 * remembered, in a map or in one of three pan-zoom slots. Later Qt events look the id up there and
 * go through the binding to whoever follows it. Callbacks run in the middle of all this and may
 * destroy the host, so state is taken out before an end is routed, and a QPointer is checked after
 * a start is offered.
 */
#include "vexo/src/gestures/gesture_host.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/gesture_binding.h"

#include <QInputDevice>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo {

namespace {

std::chrono::microseconds gestureNow() {
    return clock().monotonic();
}

// Other buttons give 0, which mousePress takes as a press to leave to the widget.
int buttonsOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return kPrimaryButton;
    case Qt::RightButton:
        return kSecondaryButton;
    default:
        return 0;
    }
}

} // namespace

// Counting starts at 1, so the 0 a default PointerEvent carries is not the id of a real pointer.
int newPointerId() {
    static int next = 1;
    return next++;
}

GestureHost& GestureHost::of(QWidget& widget) {
    if (GestureHost* host = find(widget)) {
        return *host;
    }
    // The constructor passes the widget to QObject as parent, so the widget owns the host and
    // deletes it.
    return *new GestureHost(widget);
}

GestureHost* GestureHost::find(const QWidget& widget) {
    // The host has no meta-object of its own, so it is told from the widget's other children
    // by its C++ type.
    for (QObject* child : widget.children()) {
        if (auto* host = dynamic_cast<GestureHost*>(child)) {
            return host;
        }
    }
    return nullptr;
}

GestureHost::GestureHost(QWidget& widget) : QObject(&widget), _widget(widget) {
    // Qt delivers touch events only to widgets that have this attribute set.
    widget.setAttribute(Qt::WA_AcceptTouchEvents);
    widget.installEventFilter(this);
}

// Open pointers are ended first, while the areas still point to their host. Areas may outlive it,
// so their back pointers are then cleared.
GestureHost::~GestureHost() {
    cancelAll();
    for (GestureArea* area : _areas) {
        area->_host = nullptr;
    }
}

// Returning true keeps the event from the widget's own handlers; false lets it through as if the
// host were not there.
bool GestureHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &_widget) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this type instead of a press, so without it
    // that press would start no pointer.
    case QEvent::MouseButtonDblClick:
        return mousePress(static_cast<QMouseEvent&>(*event));
    case QEvent::MouseMove:
        return mouseMove(static_cast<QMouseEvent&>(*event));
    case QEvent::MouseButtonRelease:
        return mouseRelease(static_cast<QMouseEvent&>(*event));
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touch(static_cast<QTouchEvent&>(*event));
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent&>(*event));
    case QEvent::NativeGesture:
        return nativeGesture(static_cast<QNativeGestureEvent&>(*event));
    default:
        return false;
    }
}

bool GestureHost::startPointer(const PointerEvent& event) {
    struct Hit {
        GestureArea* area;
        QPointF position;
    };
    // Hits are gathered from the widget up to its window, and within one host from the topmost
    // area down. The order matters: members enter the arena in it, and the first one wins an
    // unclaimed contest. An opaque hit hides only the areas below it in the same host; those of
    // parent widgets are still asked.
    std::vector<Hit> hits;
    for (QWidget* widget = &_widget; widget != nullptr; widget = widget->parentWidget()) {
        if (GestureHost* host = find(*widget)) {
            const QPointF local = _widget.mapTo(widget, event.position);
            for (auto it = host->_areas.rbegin(); it != host->_areas.rend(); ++it) {
                if ((*it)->contains(local)) {
                    hits.push_back({*it, local});
                    if ((*it)->behavior == GestureArea::Behavior::opaque) {
                        break;
                    }
                }
            }
        }
        if (widget->isWindow()) {
            break;
        }
    }
    bool taken = false;
    GestureBinding& binding = GestureBinding::instance();
    // Areas and recognisers may go away while the start is being offered.
    std::vector<QPointer<QWidget>> owners;
    for (const Hit& hit : hits) {
        owners.emplace_back(hit.area->widget());
    }
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (!owners[i]) {
            continue;
        }
        GestureArea& area = *hits[i].area;
        PointerEvent local = event;
        local.position = hits[i].position;
        if (area.onPointer) {
            // Following comes before the callback, so the callback can already unfollow the
            // pointer. Global minus local is the origin of the area's coordinates in the window,
            // which route subtracts again from later events.
            binding.follow(event.pointer, area, event.global - local.position);
            area.onPointer(local);
            taken = true;
        }
        if (!owners[i]) {
            continue;
        }
        // The loop runs over a copy, and each recogniser is looked up in the live list before it
        // is used, because an earlier callback may have removed it. One added meanwhile is not
        // offered this pointer.
        const std::vector<GestureRecognizer*> recognizers = area._recognizers;
        for (GestureRecognizer* recognizer : recognizers) {
            if (!owners[i] || std::find(area._recognizers.begin(), area._recognizers.end(),
                                        recognizer) == area._recognizers.end()) {
                continue;
            }
            // addPointer must stand on the left of the operator: the other way round, the first
            // recogniser to take the pointer would keep the rest from being asked.
            taken = recognizer->addPointer(local) || taken;
        }
    }
    // Closing has to wait for the whole loop, since a lone member wins on close and later areas
    // would have had no chance to compete.
    binding.closeStart(event.pointer);
    return taken;
}

bool GestureHost::mousePress(QMouseEvent& event) {
    const int buttons = buttonsOf(event.button());
    if (buttons == 0) {
        return false;
    }
    if (const auto old = _mouse.find(event.button()); old != _mouse.end()) {
        // A press without its release (the window lost the mouse meanwhile).
        PointerEvent cancel;
        cancel.phase = PointerPhase::cancel;
        cancel.pointer = old->second;
        cancel.time = gestureNow();
        // The entry is dropped before the cancel is routed, so a callback that gets back into the
        // host no longer finds the old pointer.
        _mouse.erase(old);
        GestureBinding::instance().route(cancel);
    }
    // The hand is on the button now: the wheel's zoom is over, and what the press starts is a
    // gesture of its own rather than a finger joining the wheel's two.
    endWheelGesture(_ctrlWheel);
    PointerEvent down;
    down.phase = PointerPhase::down;
    down.pointer = newPointerId();
    down.kind = PointerKind::mouse;
    down.buttons = buttons;
    down.position = event.position();
    down.global = inWindow(event.position());
    down.time = gestureNow();
    const QPointer<GestureHost> self(this);
    const Qt::MouseButton button = event.button();
    // A press nobody took is not recorded, so its moves and release pass on to the widget as well.
    if (!startPointer(down)) {
        return false;
    }
    if (self) {
        _mouse[button] = down.pointer;
    }
    event.accept();
    return true;
}

bool GestureHost::mouseMove(QMouseEvent& event) {
    if (_mouse.empty()) {
        return false;
    }
    // Each pressed button gets its own move. A copy is walked because a callback may end a pointer
    // or destroy the host, and with it the map.
    const std::map<int, int> pointers = _mouse;
    for (const auto& [button, pointer] : pointers) {
        PointerEvent move;
        move.phase = PointerPhase::move;
        move.pointer = pointer;
        move.kind = PointerKind::mouse;
        move.buttons = buttonsOf(static_cast<Qt::MouseButton>(button));
        move.position = event.position();
        move.global = inWindow(event.position());
        move.time = gestureNow();
        GestureBinding::instance().route(move);
    }
    event.accept();
    return true;
}

bool GestureHost::mouseRelease(QMouseEvent& event) {
    const auto found = _mouse.find(event.button());
    if (found == _mouse.end()) {
        return false;
    }
    PointerEvent up;
    up.phase = PointerPhase::up;
    up.pointer = found->second;
    up.kind = PointerKind::mouse;
    up.buttons = buttonsOf(event.button());
    up.position = event.position();
    up.global = inWindow(event.position());
    up.time = gestureNow();
    // Erased before routing: the iterator might not survive the callbacks, and a cancelAll that
    // they cause must not end this pointer a second time.
    _mouse.erase(found);
    GestureBinding::instance().route(up);
    event.accept();
    return true;
}

bool GestureHost::touch(QTouchEvent& event) {
    if (event.type() == QEvent::TouchCancel) {
        // The map is emptied first, so callbacks see no touch as still active while the cancels go
        // out one by one.
        const std::map<int, int> pointers = std::exchange(_touch, {});
        for (const auto& [id, pointer] : pointers) {
            PointerEvent cancel;
            cancel.phase = PointerPhase::cancel;
            cancel.pointer = pointer;
            cancel.kind = PointerKind::touch;
            cancel.time = gestureNow();
            GestureBinding::instance().route(cancel);
        }
        return true;
    }
    const QPointer<GestureHost> self(this);
    bool taken = false;
    for (const QEventPoint& point : event.points()) {
        // A callback for an earlier point destroyed the host; its members, _touch included, can no
        // longer be read, and the event counts as handled.
        if (!self) {
            return true;
        }
        PointerEvent pointer;
        pointer.kind = PointerKind::touch;
        pointer.position = point.position();
        pointer.global = inWindow(point.position());
        pointer.time = gestureNow();
        const auto known = _touch.find(point.id());
        switch (point.state()) {
        case QEventPoint::Pressed:
            pointer.phase = PointerPhase::down;
            pointer.pointer = newPointerId();
            if (startPointer(pointer)) {
                taken = true;
                if (self) {
                    _touch[point.id()] = pointer.pointer;
                }
            }
            break;
        case QEventPoint::Updated:
            // A stationary point did not move (its position is not always filled in).
            if (known != _touch.end() && point.position() != point.lastPosition()) {
                pointer.phase = PointerPhase::move;
                pointer.pointer = known->second;
                GestureBinding::instance().route(pointer);
                taken = true;
            }
            break;
        case QEventPoint::Released:
            if (known != _touch.end()) {
                pointer.phase = PointerPhase::up;
                pointer.pointer = known->second;
                _touch.erase(known);
                GestureBinding::instance().route(pointer);
                taken = true;
            }
            break;
        default:
            break;
        }
    }
    // Only the first event of a touch sequence can be refused. Later ones are accepted even when
    // none of their points belongs to a known pointer.
    if (!taken && event.type() == QEvent::TouchBegin) {
        event.ignore();
        return false;
    }
    event.accept();
    return true;
}

bool GestureHost::wheel(QWheelEvent& event) {
    const QPointF at = event.position();
    const QPointF global = inWindow(at);
    const bool touchpad = event.pointingDevice() != nullptr &&
                          event.pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        const int angle =
            event.angleDelta().y() != 0 ? event.angleDelta().y() : event.angleDelta().x();
        if (angle == 0) {
            return false;
        }
        if (!_ctrlWheel && !startWheelGesture(_ctrlWheel, PointerKind::mouse, at, global, true)) {
            return false;
        }
        // An angle of 120 is one notch. Factors multiply, so two notches up give 1.1 * 1.1 = 1.21,
        // one notch down gives about 0.909, and a half step of 60 gives about 1.049.
        _ctrlWheel->scale *= std::pow(kWheelNotchScale, angle / 120.0);
        // Set rather than added to: the pan is how far the cursor now lies from where the gesture
        // began.
        _ctrlWheel->pan = at - _ctrlWheel->start;
        updateWheelGesture(_ctrlWheel);
        event.accept();
        return true;
    }
    const Qt::ScrollPhase phase = event.phase();
    // Momentum adds no pan. It is swallowed while a touchpad scroll is open and left to the widget
    // otherwise.
    if (phase == Qt::ScrollMomentum) {
        return _touchpadScroll.has_value();
    }
    if (phase == Qt::ScrollEnd) {
        if (!_touchpadScroll) {
            return false;
        }
        endWheelGesture(_touchpadScroll);
        return true;
    }
    if (touchpad || phase != Qt::NoScrollPhase) {
        // A two-finger scroll on a touchpad pans like a pinch that does not spread.
        QPointF delta = event.pixelDelta();
        if (delta.isNull()) {
            // Angle deltas come in eighths of a degree, so without pixel deltas a step of 120 pans
            // by 15.
            delta = QPointF(event.angleDelta()) / 8.0;
        }
        // A scroll that reports no phases gets no end event either, so it is started as one that
        // ends by timer. If no area takes the start, the event goes on below as a plain wheel
        // turn.
        if (_touchpadScroll || startWheelGesture(_touchpadScroll, PointerKind::touchpad, at, global,
                                                 phase == Qt::NoScrollPhase)) {
            _touchpadScroll->pan += delta;
            updateWheelGesture(_touchpadScroll);
            event.accept();
            return true;
        }
    }
    // A plain notch: the topmost area under the cursor that turns with the wheel.
    for (QWidget* widget = &_widget; widget != nullptr; widget = widget->parentWidget()) {
        if (GestureHost* host = find(*widget)) {
            const QPointF local = _widget.mapTo(widget, at);
            for (auto it = host->_areas.rbegin(); it != host->_areas.rend(); ++it) {
                // An opaque area without onScroll does not stop the search. After the callback
                // only the event is touched, as the callback may remove the area.
                if ((*it)->onScroll && (*it)->contains(local)) {
                    (*it)->onScroll(local, event.angleDelta());
                    event.accept();
                    return true;
                }
            }
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

bool GestureHost::nativeGesture(QNativeGestureEvent& event) {
    const QPointF at = event.position();
    const QPointF global = inWindow(at);
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        // A gesture still open from before is ended first, so its followers get their end before
        // the slot is filled again.
        endWheelGesture(_native);
        return startWheelGesture(_native, PointerKind::touchpad, at, global, false);
    case Qt::EndNativeGesture:
        if (!_native) {
            return false;
        }
        endWheelGesture(_native);
        return true;
    case Qt::ZoomNativeGesture:
    case Qt::RotateNativeGesture:
    case Qt::PanNativeGesture:
        break;
    default:
        return false;
    }
    // Without a begin from the platform, the gesture ends when its events stop.
    if (!_native && !startWheelGesture(_native, PointerKind::touchpad, at, global, true)) {
        return false;
    }
    if (event.gestureType() == Qt::ZoomNativeGesture) {
        // Each event carries only its own change: two zooms of 0.1 make a scale of 1.21. Rotation
        // arrives in degrees and is summed in radians, 90 becoming about 1.571.
        _native->scale *= 1.0 + event.value();
    } else if (event.gestureType() == Qt::RotateNativeGesture) {
        _native->rotation += event.value() * std::numbers::pi / 180.0;
    } else {
        _native->pan += event.delta();
    }
    updateWheelGesture(_native);
    event.accept();
    return true;
}

bool GestureHost::startWheelGesture(std::optional<WheelGesture>& slot, PointerKind kind, QPointF at,
                                    QPointF global, bool endsByItself) {
    PointerEvent start;
    start.phase = PointerPhase::panZoomStart;
    start.pointer = newPointerId();
    start.kind = kind;
    start.position = at;
    start.global = global;
    start.time = gestureNow();
    const QPointer<GestureHost> self(this);
    // The slot is a member of the host, so it must not be written once the host is gone. It stays
    // empty when nobody takes the start, and the next event then tries again with a new pointer.
    if (!startPointer(start) || !self) {
        return false;
    }
    slot.emplace();
    slot->pointer = start.pointer;
    slot->kind = kind;
    slot->start = at;
    slot->startGlobal = global;
    slot->endsByItself = endsByItself;
    return true;
}

// The slot must hold a gesture. Followers get the totals since the start, at an unchanged
// position.
void GestureHost::updateWheelGesture(std::optional<WheelGesture>& slot) {
    WheelGesture& gesture = *slot;
    if (gesture.endsByItself) {
        // Each update puts a new timer in place of the last, so the delay counts from the latest
        // event. This happens before routing, because a callback may empty the slot and leave the
        // gesture reference dangling.
        gesture.end = timers().oneShot(kWheelGestureEnd, [this, &slot] { endWheelGesture(slot); });
    }
    PointerEvent update;
    update.phase = PointerPhase::panZoomUpdate;
    update.pointer = gesture.pointer;
    update.kind = gesture.kind;
    update.position = gesture.start;
    update.global = gesture.startGlobal;
    update.time = gestureNow();
    update.pan = gesture.pan;
    update.scale = gesture.scale;
    update.rotation = gesture.rotation;
    GestureBinding::instance().route(update);
}

void GestureHost::endWheelGesture(std::optional<WheelGesture>& gesture) {
    if (!gesture) {
        return;
    }
    PointerEvent end;
    end.phase = PointerPhase::panZoomEnd;
    end.pointer = gesture->pointer;
    end.kind = gesture->kind;
    end.position = gesture->start;
    end.global = gesture->startGlobal;
    end.time = gestureNow();
    end.pan = gesture->pan;
    end.scale = gesture->scale;
    end.rotation = gesture->rotation;
    // The event already holds copies, so the slot is emptied before routing; a callback that leads
    // back here finds no gesture, and the end goes out once.
    gesture.reset();
    GestureBinding::instance().route(end);
}

// Ids are collected and the maps cleared before anything is routed, so callbacks cannot disturb
// the walk. Pan-zoom gestures get a panZoomEnd with their last totals instead of a cancel.
void GestureHost::cancelAll() {
    std::vector<int> pointers;
    for (const auto& [button, pointer] : _mouse) {
        pointers.push_back(pointer);
    }
    for (const auto& [id, pointer] : _touch) {
        pointers.push_back(pointer);
    }
    _mouse.clear();
    _touch.clear();
    for (const int pointer : pointers) {
        PointerEvent cancel;
        cancel.phase = PointerPhase::cancel;
        cancel.pointer = pointer;
        cancel.time = gestureNow();
        GestureBinding::instance().route(cancel);
    }
    for (auto* gesture : {&_ctrlWheel, &_touchpadScroll, &_native}) {
        endWheelGesture(*gesture);
    }
}

} // namespace vexo
