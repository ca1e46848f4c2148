/*
 * Puts the owner of a scroll view between the user's gestures and the list. The controller creates
 * positions that carry its callbacks; a position reports holds, releases and drags to them and
 * wraps the base class's drag so that each movement can be claimed first. The flag `_userDragging`
 * ties the drag paths together: it is set when a drag starts and cleared by whichever comes first,
 * the fling or another activity, so the end is reported once. Two free functions read a
 * controller's offset and tolerate one without a position.
 */
#include "app/models/x_scroll.h"

#include <stdexcept>

namespace tovik {

namespace {
constexpr double kAtMaxDistance = 50.0;
}

// The drag of an `XScrollPosition`: the owner sees each movement first and may take it.
class XScrollPosition::UserOffsetDrag final : public vexo::ScrollDrag {
public:
    // Remembers the activity that is current at construction, which must already be this drag's
    // own. `drag()` ensures it: `startDrag()` is evaluated as an argument before this constructor
    // runs.
    UserOffsetDrag(XScrollPosition& position, std::unique_ptr<vexo::ScrollDrag> wrapped)
        : _position(vexo::weak(&position))
        , _activity(&position.activity())
        , _wrapped(std::move(wrapped)) {}

    void update(double delta) override {
        XScrollPosition* position = _position.get();
        if (!position || &position->activity() != _activity) {
            return; // another activity cut this drag short
        }
        // The owner gets the delta in the offset's direction, so on a reversed axis a movement of
        // 5 is reported as -5. The wrapped drag below still gets the raw 5.
        const double offset = position->axisReversed() ? -delta : delta;
        if (offset != 0.0 && position->_callbacks.onUserOffset &&
            position->_callbacks.onUserOffset(offset, *position)) {
            return; // the owner took it; the list stays
        }
        _wrapped->update(delta);
    }
    void end(double velocity) override { _wrapped->end(velocity); }
    void cancel() override { _wrapped->cancel(); }

private:
    vexo::Weak<XScrollPosition> _position;
    const vexo::ScrollActivity* _activity;
    std::unique_ptr<vexo::ScrollDrag> _wrapped;
};

XScrollPosition::XScrollPosition(std::shared_ptr<const vexo::ScrollPhysics> physics,
                                 XScrollCallbacks callbacks)
    : ScrollPosition(std::move(physics)), _callbacks(std::move(callbacks)) {}

void XScrollPosition::hold() {
    if (_callbacks.onHold) {
        _callbacks.onHold();
    }
    ScrollPosition::hold();
}

std::unique_ptr<vexo::ScrollDrag> XScrollPosition::drag() {
    // A drag that takes over from a running drag is not announced again; the flag is still set
    // from the first one.
    if (activity().kind() != vexo::ScrollActivityKind::drag) {
        _userDragging = true;
        if (_callbacks.onDragStart) {
            _callbacks.onDragStart();
        }
    }
    return std::make_unique<UserOffsetDrag>(*this, startDrag());
}

void XScrollPosition::beginActivity(std::unique_ptr<vexo::ScrollActivity> activity) {
    // The kind has to be read before the activity is moved away.
    const bool endsDrag = _userDragging && activity->kind() != vexo::ScrollActivityKind::drag;
    if (!endsDrag) {
        ScrollPosition::beginActivity(std::move(activity));
        return;
    }
    // Cleared before the base call, so that an activity begun from inside it does not report the
    // end a second time. That call may also destroy this position, hence the weak reference
    // checked before `_callbacks` is touched.
    _userDragging = false;
    const auto self = vexo::weak(this);
    ScrollPosition::beginActivity(std::move(activity));
    if (self && _callbacks.onDragEnd) {
        _callbacks.onDragEnd(0.0); // its answer changes nothing here
    }
}

void XScrollPosition::goBallistic(double velocity) {
    const vexo::ScrollActivityKind kind = activity().kind();
    if (kind == vexo::ScrollActivityKind::hold && _callbacks.onRelease && _callbacks.onRelease()) {
        return; // the owner keeps the content where it is
    }
    // Clearing the flag first keeps `beginActivity` from reporting the same end again with
    // velocity 0 when the base class starts the next activity. If the owner answers true, a fling
    // of 900 goes on as 0.
    if (kind == vexo::ScrollActivityKind::drag) {
        _userDragging = false;
        if (_callbacks.onDragEnd && _callbacks.onDragEnd(velocity)) {
            velocity = 0.0;
        }
    }
    ScrollPosition::goBallistic(velocity);
}

void XScrollPosition::didUpdateScrollMetrics() {
    ScrollPosition::didUpdateScrollMetrics();
    if (_callbacks.emitter) {
        _callbacks.emitter->notifyListeners();
    }
}

XScroll::XScroll(XScrollCallbacks callbacks, Hooks hooks)
    : _callbacks(std::move(callbacks)), _hooks(std::move(hooks)) {}

std::unique_ptr<vexo::ScrollPosition>
XScroll::createScrollPosition(std::shared_ptr<const vexo::ScrollPhysics> physics) {
    // Each position gets its own copy of the callbacks.
    return std::make_unique<XScrollPosition>(std::move(physics), _callbacks);
}

void XScroll::attach(vexo::ScrollPosition& position) {
    ScrollController::attach(position);
    if (_hooks.onAttach) {
        _hooks.onAttach(position);
    }
}

void XScroll::detach(vexo::ScrollPosition& position) {
    ScrollController::detach(position);
    if (_hooks.onDetach) {
        _hooks.onDetach(position);
    }
}

XScrollPosition& XScroll::xPosition() const {
    // The unchecked cast holds only while every attached position comes from
    // `createScrollPosition`.
    return static_cast<XScrollPosition&>(position());
}

bool isAtMax(const vexo::ScrollController& controller) {
    const auto& positions = controller.positions();
    if (positions.size() > 1) {
        throw std::logic_error("isAtMax needs a scroll controller with at most one position");
    }
    if (positions.empty() || !positions.front()->hasContentDimensions()) {
        return true;
    }
    const vexo::ScrollPosition& position = *positions.front();
    // The comparison is strict: 49 left to scroll counts as being at the end, 50 does not.
    return position.maxScrollExtent() - position.pixels() < kAtMaxDistance;
}

double safeOffset(const vexo::ScrollController& controller) {
    const auto& positions = controller.positions();
    if (positions.empty() || !positions.front()->hasContentDimensions()) {
        return 0.0;
    }
    return positions.front()->pixels();
}

} // namespace tovik
