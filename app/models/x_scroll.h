#pragma once

#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/core/emitter.h"

#include <functional>
#include <memory>

namespace tovik {

class XScrollPosition;

// The hooks of the chat stream's and the composer's scroll controller.
struct XScrollCallbacks {
    // A user drag ended with `velocity` (the offset's, pixels per second); true cancels the
    // fling.
    std::function<bool(double velocity)> onDragEnd;
    std::function<void()> onDragStart;
    // A drag movement (`delta` in the offset's direction) before the list moves; true takes it
    // away from the list.
    std::function<bool(double delta, XScrollPosition& position)> onUserOffset;
    // Told of every change of the scroll metrics.
    vexo::PublicEmitter* emitter = nullptr;
    std::function<void()> onHold;
    // The pointer let go of held content; true keeps the content where it is.
    std::function<bool()> onRelease;
};

// A scroll position that reports when a user drag starts and ends (also when a programmatic
// scroll or a hold cuts it short, then with velocity 0, once), lets its owner take drag
// movement before the list moves, reports holds and releases, and publishes every change of
// its metrics.
class XScrollPosition final : public vexo::ScrollPosition {
public:
    XScrollPosition(std::shared_ptr<const vexo::ScrollPhysics> physics, XScrollCallbacks callbacks);

    bool userDragging() const { return _userDragging; }
    bool held() const { return activity().kind() == vexo::ScrollActivityKind::hold; }

    void hold() override;
    std::unique_ptr<vexo::ScrollDrag> drag() override;
    void goBallistic(double velocity) override;
    // Starts an activity that the position's owner drives (the chat stream's flights); it ends
    // whatever ran before, as any activity does.
    void beginOwnActivity(std::unique_ptr<vexo::ScrollActivity> activity) {
        beginActivity(std::move(activity));
    }

protected:
    void beginActivity(std::unique_ptr<vexo::ScrollActivity> activity) override;
    void didUpdateScrollMetrics() override;

private:
    class UserOffsetDrag;

    XScrollCallbacks _callbacks;
    bool _userDragging = false;
};

// The scroll controller of the chat stream and the composer: its positions are
// `XScrollPosition`s with its callbacks. Its owner disposes it with itself.
class XScroll : public vexo::ScrollController {
public:
    struct Hooks {
        std::function<void(vexo::ScrollPosition&)> onAttach;
        std::function<void(vexo::ScrollPosition&)> onDetach;
    };

    explicit XScroll(XScrollCallbacks callbacks, Hooks hooks = {});

    std::unique_ptr<vexo::ScrollPosition>
    createScrollPosition(std::shared_ptr<const vexo::ScrollPhysics> physics) override;
    void attach(vexo::ScrollPosition& position) override;
    void detach(vexo::ScrollPosition& position) override;

    // The single attached position; a state error unless exactly one is attached.
    XScrollPosition& xPosition() const;

private:
    XScrollCallbacks _callbacks;
    Hooks _hooks;
};

// Whether the controller's content sits at (within 50 of) its maximum extent; also true without
// a position or before the extents are known. The controller has at most one position.
bool isAtMax(const vexo::ScrollController& controller);
// The offset of the controller's first position; 0 without one or before it is known.
double safeOffset(const vexo::ScrollController& controller);

} // namespace tovik
