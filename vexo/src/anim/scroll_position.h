#pragma once

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/scroll_physics.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

// What a scrollable is doing: resting, held under a resting pointer, following a drag, gliding
// after a release, or driven to a target by an animation (a wheel step, a programmatic scroll).
enum class ScrollActivityKind { idle, hold, drag, ballistic, driven };

// Which way the user last moved the content: `forward` towards the start (the offset falls),
// `reverse` towards the end.
enum class ScrollDirection { idle, forward, reverse };

class ScrollPosition;

// One activity of a position; the position owns it and ends it by replacing it.
class ScrollActivity {
public:
    explicit ScrollActivity(ScrollActivityKind kind) : _kind(kind) {}
    virtual ~ScrollActivity() = default;

    ScrollActivityKind kind() const { return _kind; }
    bool isScrolling() const;
    // The offset's speed in pixels per second, where the activity knows it.
    virtual double velocity() const { return 0.0; }

private:
    ScrollActivityKind _kind;
};

// A user drag in progress. Deltas and velocities are the pointer's along the axis (positive
// down or right), the way the pointer moves on screen.
class ScrollDrag {
public:
    virtual ~ScrollDrag() = default;
    virtual void update(double delta) = 0;
    // `velocity` in pixels per second.
    virtual void end(double velocity) = 0;
    virtual void cancel() = 0;
};

// The scroll offset of one scrollable with its extents, its physics and its current activity.
// The offset runs from `minScrollExtent` to `maxScrollExtent` (outside them while overscrolled);
// listeners are told of every change of the offset or the extents. Gliding and driven motion
// advance on the process-wide frame ticker.
class ScrollPosition : public Emitter, public HasWeak {
public:
    explicit ScrollPosition(std::shared_ptr<const ScrollPhysics> physics);
    ~ScrollPosition() override;

    double pixels() const { return _pixels; }
    double minScrollExtent() const { return _min; }
    double maxScrollExtent() const { return _max; }
    double viewportDimension() const { return _viewport; }
    bool hasContentDimensions() const { return _hasContentDimensions; }
    bool outOfRange() const { return _pixels < _min || _pixels > _max; }
    // Whether the axis runs up (or left): a downward drag then raises the offset.
    bool axisReversed() const { return _axisReversed; }
    void setAxisReversed(bool reversed) { _axisReversed = reversed; }

    const ScrollPhysics& physics() const { return *_physics; }
    void setPhysics(std::shared_ptr<const ScrollPhysics> physics);

    // Layout reports the viewport's length and the content's extents.
    void applyViewportDimension(double dimension);
    void applyContentDimensions(double minExtent, double maxExtent);

    // The viewport's rectangle in global coordinates while it is on screen.
    void setViewportRectProvider(std::function<std::optional<QRectF>()> provider);
    std::optional<QRectF> globalViewportRect() const;

    const ScrollActivity& activity() const { return *_activity; }
    ValueEmitter<bool>& isScrolling() { return _isScrolling; }
    ValueEmitter<ScrollDirection>& userScrollDirection() { return _userDirection; }

    // The pointer rests on the content: whatever moved stops.
    virtual void hold();
    // Starts a user drag; the result moves the content until it ends or is cancelled.
    virtual std::unique_ptr<ScrollDrag> drag();
    // Lets the content settle from `velocity` (the offset's, in pixels per second): glide,
    // spring back into range, or rest.
    virtual void goBallistic(double velocity);
    void goIdle();

    // Moves the offset to `value` at once and lets it settle.
    void jumpTo(double value);
    // Moves the offset to `value` along `curve` over `duration`.
    void animateTo(double value, std::chrono::microseconds duration, Curve curve);
    // One step of a mouse wheel: `delta` pointer pixels, as a drag would move them, played as a
    // short animation; steps that arrive during it add up.
    void pointerScroll(double delta);

    // Moves the offset to `value` within what the physics allows; answers the refused part.
    double setPixels(double value);
    // Moves the offset by `delta` without asking the physics (the content moved under it).
    void correctBy(double delta);
    // Applies one drag movement (the pointer's delta, already turned for the axis).
    void applyUserOffset(double delta);

    static constexpr std::chrono::milliseconds kWheelStepDuration{120};

protected:
    // Every activity change goes through here.
    virtual void beginActivity(std::unique_ptr<ScrollActivity> activity);
    // After each change of the offset or the extents.
    virtual void didUpdateScrollMetrics() { notifyListeners(); }

    // The plain drag of this position, for subclasses that wrap it.
    std::unique_ptr<ScrollDrag> startDrag();

private:
    class BallisticActivity;
    class DrivenActivity;
    class DragActivity;
    class PlainDrag;

    void setUserDirection(ScrollDirection direction);

    std::shared_ptr<const ScrollPhysics> _physics;
    double _pixels = 0.0;
    double _min = 0.0;
    double _max = 0.0;
    double _viewport = 0.0;
    bool _hasContentDimensions = false;
    bool _axisReversed = false;
    std::function<std::optional<QRectF>()> _viewportRect;
    std::unique_ptr<ScrollActivity> _activity;
    ValueEmitter<bool> _isScrolling{false};
    ValueEmitter<ScrollDirection> _userDirection{ScrollDirection::idle};
};

// Hands positions to the scrollables that use it and keeps track of those attached. Its owner
// reads and drives the content through it.
class ScrollController {
public:
    virtual ~ScrollController();

    // A new position for a scrollable that attaches with `physics`.
    virtual std::unique_ptr<ScrollPosition>
    createScrollPosition(std::shared_ptr<const ScrollPhysics> physics);
    virtual void attach(ScrollPosition& position);
    virtual void detach(ScrollPosition& position);

    bool hasClients() const { return !_positions.empty(); }
    const std::vector<ScrollPosition*>& positions() const { return _positions; }
    // The single attached position; a state error (std::logic_error) unless exactly one is.
    ScrollPosition& position() const;

private:
    std::vector<ScrollPosition*> _positions;
};

} // namespace vexo
