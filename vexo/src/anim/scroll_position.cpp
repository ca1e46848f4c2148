/*
 * Holds a scroll offset and moves it through one activity at a time: idle, hold, drag, ballistic
 * or driven. Drags and frame ticks arrive at setPixels, where the physics may refuse part of the
 * move before the metrics update goes out. Every change of activity passes through beginActivity,
 * which destroys the previous one, and motion that ends asks the physics through goBallistic
 * whether anything should follow. The controller only keeps pointers to the positions attached to
 * it.
 */
#include "vexo/src/anim/scroll_position.h"

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexo {

namespace {

double seconds(std::chrono::microseconds time) {
    return static_cast<double>(time.count()) / 1e6;
}

} // namespace

// A held position does not count as scrolling, just like an idle one.
bool ScrollActivity::isScrolling() const {
    return _kind == ScrollActivityKind::drag || _kind == ScrollActivityKind::ballistic ||
           _kind == ScrollActivityKind::driven;
}

// Motion along a simulation, one step per frame; the first frame shows where it starts.
class ScrollPosition::BallisticActivity final : public ScrollActivity {
public:
    BallisticActivity(ScrollPosition& position, std::unique_ptr<Simulation> simulation)
        : ScrollActivity(ScrollActivityKind::ballistic)
        , _position(position)
        , _simulation(std::move(simulation)) {
        // The callback captures this object, so its handle is a member and goes when the activity
        // does.
        _frames = frameTicker().everyFrame([this](auto frameTime) { tick(frameTime); });
    }

    // The speed as of the last tick; applyContentDimensions uses it to carry a glide on when the
    // extents change.
    double velocity() const override { return _simulation->dx(_elapsed); }

private:
    void tick(std::chrono::microseconds frameTime) {
        if (!_start) {
            _start = frameTime;
        }
        _elapsed = seconds(frameTime - *_start);
        ScrollPosition& position = _position;
        const double overscroll = position.setPixels(_simulation->x(_elapsed));
        // A refused part means an extent was hit, so the motion stops there. Return at once
        // afterwards, since goIdle destroys this object.
        if (overscroll != 0.0) {
            position.goIdle(); // ends this activity
            return;
        }
        // Ends with a ballistic step at zero velocity rather than plain idle, so the physics can
        // still bring back an offset left out of range.
        if (_simulation->isDone(_elapsed)) {
            position.goBallistic(0.0); // ends this activity
        }
    }

    ScrollPosition& _position;
    std::unique_ptr<Simulation> _simulation;
    std::optional<std::chrono::microseconds> _start;
    double _elapsed = 0.0;
    TimerPtr _frames;
};

// Motion from the offset to a target along a curve.
class ScrollPosition::DrivenActivity final : public ScrollActivity {
public:
    DrivenActivity(ScrollPosition& position, double to, std::chrono::microseconds duration,
                   Curve curve)
        : ScrollActivity(ScrollActivityKind::driven)
        , _position(position)
        , _from(position.pixels())
        , _to(to)
        , _duration(duration)
        , _curve(std::move(curve)) {
        _frames = frameTicker().everyFrame([this](auto frameTime) { tick(frameTime); });
    }

    double target() const { return _to; }

private:
    void tick(std::chrono::microseconds frameTime) {
        if (!_start) {
            _start = frameTime;
        }
        // A duration of zero counts as finished, which also avoids dividing by it; 250 ms into
        // 1000 ms gives 0.25.
        const double t =
            _duration.count() <= 0
                ? 1.0
                : std::clamp(seconds(frameTime - *_start) / seconds(_duration), 0.0, 1.0);
        ScrollPosition& position = _position;
        // From 100 to 300, a curve value of 0.5 gives 200. The refused part is ignored here, so
        // the animation runs its full time even against an extent.
        position.setPixels(_from + (_to - _from) * _curve(t));
        if (t >= 1.0) {
            position.goBallistic(0.0); // ends this activity
        }
    }

    ScrollPosition& _position;
    double _from;
    double _to;
    std::chrono::microseconds _duration;
    Curve _curve;
    std::optional<std::chrono::microseconds> _start;
    TimerPtr _frames;
};

// Only marks that a drag is in charge; the movement itself comes from PlainDrag.
class ScrollPosition::DragActivity final : public ScrollActivity {
public:
    DragActivity() : ScrollActivity(ScrollActivityKind::drag) {}
};

// The drag that moves this position directly; inert once another activity took over.
class ScrollPosition::PlainDrag final : public ScrollDrag {
public:
    // The activity's address serves as an identity: it is compared with the current activity,
    // never read through.
    PlainDrag(ScrollPosition& position, const ScrollActivity& activity)
        : _position(weak(&position)), _activity(&activity) {}

    void update(double delta) override {
        if (ScrollPosition* position = live()) {
            position->applyUserOffset(position->axisReversed() ? -delta : delta);
        }
    }
    void end(double velocity) override {
        if (ScrollPosition* position = live()) {
            // The offset runs against the pointer: a release at 600 becomes an offset velocity of
            // -600, or 600 on a reversed axis. This matches the signs used in update.
            const double offsetVelocity = position->axisReversed() ? velocity : -velocity;
            position->goBallistic(offsetVelocity);
        }
    }
    void cancel() override {
        if (ScrollPosition* position = live()) {
            // Zero velocity means no fling, but the physics may still return the content from
            // overscroll.
            position->goBallistic(0.0);
        }
    }

private:
    ScrollPosition* live() const {
        ScrollPosition* position = _position.get();
        return position && &position->activity() == _activity ? position : nullptr;
    }

    Weak<ScrollPosition> _position;
    const ScrollActivity* _activity;
};

ScrollPosition::ScrollPosition(std::shared_ptr<const ScrollPhysics> physics)
    : _physics(std::move(physics))
    , _activity(std::make_unique<ScrollActivity>(ScrollActivityKind::idle)) {
    // The physics pointer is never null after this, since setPhysics ignores null; the calls
    // through it rely on that.
    if (!_physics) {
        _physics = std::make_shared<ClampingScrollPhysics>();
    }
}

ScrollPosition::~ScrollPosition() {
    // The activity refers back to this position, so it goes while the position is still whole.
    _activity.reset();
    dispose();
}

void ScrollPosition::setPhysics(std::shared_ptr<const ScrollPhysics> physics) {
    if (physics) {
        _physics = std::move(physics);
    }
}

void ScrollPosition::applyViewportDimension(double dimension) {
    if (dimension == _viewport) {
        return;
    }
    _viewport = dimension;
    didUpdateScrollMetrics();
}

void ScrollPosition::applyContentDimensions(double minExtent, double maxExtent) {
    // A maximum below the minimum is raised to it: 0 and -200 become 0 and 0, which leaves no room
    // to scroll.
    maxExtent = std::max(minExtent, maxExtent);
    if (_hasContentDimensions && minExtent == _min && maxExtent == _max) {
        return;
    }
    _min = minExtent;
    _max = maxExtent;
    _hasContentDimensions = true;
    didUpdateScrollMetrics();
    const ScrollActivityKind kind = _activity->kind();
    // Drag, hold and driven activities keep control even out of range. Otherwise, if the maximum
    // shrinks from 1000 to 600 at offset 800, the clamping physics springs back to 600.
    if ((kind == ScrollActivityKind::idle || kind == ScrollActivityKind::ballistic) &&
        outOfRange()) {
        goBallistic(_activity->velocity());
    }
}

void ScrollPosition::setViewportRectProvider(std::function<std::optional<QRectF>()> provider) {
    _viewportRect = std::move(provider);
}

std::optional<QRectF> ScrollPosition::globalViewportRect() const {
    return _viewportRect ? _viewportRect() : std::nullopt;
}

void ScrollPosition::beginActivity(std::unique_ptr<ScrollActivity> activity) {
    // The old activity goes first: its frame callback must not outlive it.
    auto previous = std::exchange(_activity, std::move(activity));
    // The new activity is already in place here, so the position has a current one even while the
    // old is destroyed.
    previous.reset();
    _isScrolling.setValue(_activity->isScrolling());
    // Only idle resets the direction, so a glide keeps the one its drag set.
    if (!_activity->isScrolling() && _activity->kind() == ScrollActivityKind::idle) {
        setUserDirection(ScrollDirection::idle);
    }
}

// Stops any running motion without becoming idle, so the user direction stays and new extents do
// not start a return.
void ScrollPosition::hold() {
    beginActivity(std::make_unique<ScrollActivity>(ScrollActivityKind::hold));
}

std::unique_ptr<ScrollDrag> ScrollPosition::startDrag() {
    // Must come before the PlainDrag is made, which remembers the activity that is current at that
    // moment.
    beginActivity(std::make_unique<DragActivity>());
    return std::make_unique<PlainDrag>(*this, *_activity);
}

std::unique_ptr<ScrollDrag> ScrollPosition::drag() {
    return startDrag();
}

// Until the first content dimensions arrive there are no extents to glide within, so the position
// just goes idle.
void ScrollPosition::goBallistic(double velocity) {
    auto simulation =
        _hasContentDimensions ? _physics->createBallisticSimulation(*this, velocity) : nullptr;
    if (simulation) {
        beginActivity(std::make_unique<BallisticActivity>(*this, std::move(simulation)));
    } else {
        goIdle();
    }
}

void ScrollPosition::goIdle() {
    beginActivity(std::make_unique<ScrollActivity>(ScrollActivityKind::idle));
}

void ScrollPosition::jumpTo(double value) {
    // Ends any running motion first, so no later tick overwrites the new offset.
    goIdle();
    if (value != _pixels) {
        // Set directly, without boundary conditions, so the jump may land out of range; the
        // closing goBallistic lets the physics bring it back.
        _pixels = value;
        didUpdateScrollMetrics();
    }
    goBallistic(0.0);
}

void ScrollPosition::animateTo(double value, std::chrono::microseconds duration, Curve curve) {
    // A running animation must be replaced even when the offset already equals the new target, or
    // it would carry on to its old one.
    if (value == _pixels && _activity->kind() != ScrollActivityKind::driven) {
        return;
    }
    if (duration.count() <= 0) {
        jumpTo(value);
        return;
    }
    beginActivity(std::make_unique<DrivenActivity>(*this, value, duration, std::move(curve)));
}

void ScrollPosition::pointerScroll(double delta) {
    if (delta == 0.0 || !_hasContentDimensions) {
        return;
    }
    const double offset = _axisReversed ? -delta : delta;
    double base = _pixels;
    // Wheel steps add up from the pending target: at 130 on the way to 200, an offset of -100 aims
    // for 300, not 230.
    if (const auto* driven = dynamic_cast<const DrivenActivity*>(_activity.get())) {
        base = driven->target();
    }
    const double target = std::clamp(base - offset, _min, _max);
    if (target == _pixels && _activity->kind() != ScrollActivityKind::driven) {
        return;
    }
    setUserDirection(offset > 0 ? ScrollDirection::forward : ScrollDirection::reverse);
    animateTo(target, kWheelStepDuration, Curves::easeOut);
}

// Returns the part the physics refused. With clamping at a maximum of 500, a move to 530 returns
// 30 even if the offset was already 500 and nothing changed; the ballistic tick detects an extent
// this way.
double ScrollPosition::setPixels(double value) {
    if (value == _pixels) {
        return 0.0;
    }
    const double overscroll = _physics->applyBoundaryConditions(*this, value);
    const double next = value - overscroll;
    if (next != _pixels) {
        _pixels = next;
        didUpdateScrollMetrics();
    }
    return overscroll;
}

// Bypasses the physics and leaves the activity running. A simulation or curve under way is not
// shifted along: its next tick sets its own value.
void ScrollPosition::correctBy(double delta) {
    if (delta == 0.0) {
        return;
    }
    _pixels += delta;
    didUpdateScrollMetrics();
}

void ScrollPosition::applyUserOffset(double delta) {
    if (delta == 0.0) {
        return;
    }
    setUserDirection(delta > 0 ? ScrollDirection::forward : ScrollDirection::reverse);
    // A positive delta lowers the offset: within the extents, 200 with a delta of 30 becomes 170.
    setPixels(_pixels - _physics->applyPhysicsToUserOffset(*this, delta));
}

void ScrollPosition::setUserDirection(ScrollDirection direction) {
    _userDirection.setValue(direction);
}

ScrollController::~ScrollController() = default;

// Does not attach the new position; that takes a separate call to attach.
std::unique_ptr<ScrollPosition>
ScrollController::createScrollPosition(std::shared_ptr<const ScrollPhysics> physics) {
    return std::make_unique<ScrollPosition>(std::move(physics));
}

// Keeps a plain pointer without owning it, so the position must be detached before it is
// destroyed.
void ScrollController::attach(ScrollPosition& position) {
    _positions.push_back(&position);
}

void ScrollController::detach(ScrollPosition& position) {
    std::erase(_positions, &position);
}

// Throws when no position or more than one is attached, as there is then no single answer.
ScrollPosition& ScrollController::position() const {
    if (_positions.size() != 1) {
        throw std::logic_error("the scroll controller is attached to " +
                               std::to_string(_positions.size()) +
                               " scrollables; it needs exactly one");
    }
    return *_positions.front();
}

} // namespace vexo
