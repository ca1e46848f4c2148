#pragma once

#include "vexo/src/gestures/gesture_arena.h"
#include "vexo/src/gestures/pointer_event.h"

#include <QPointF>

#include <map>
#include <vector>

namespace vexo {

// Receives the events of the pointers it follows.
class PointerHandler {
public:
    virtual ~PointerHandler();
    virtual void handlePointer(const PointerEvent& event) = 0;
};

// The process-wide pointer dispatch: every pointer's contest, and the handlers that follow each
// pointer with the origin of their coordinates.
class GestureBinding {
public:
    static GestureBinding& instance();

    GestureArena& arena() { return _arena; }

    // Starts following `pointer` for `handler`, whose coordinates are the global ones minus
    // `origin`.
    void follow(int pointer, PointerHandler& handler, QPointF origin);
    void unfollow(int pointer, PointerHandler& handler);
    void unfollowAll(PointerHandler& handler);
    bool follows(int pointer, const PointerHandler& handler) const;

    // After a pointer's start was offered to every area it hit: closes its contest.
    void closeStart(int pointer) { _arena.close(pointer); }
    // Hands a move or end to the pointer's followers; an end also sweeps the contest and drops
    // the followers that are left.
    void route(const PointerEvent& event);

private:
    struct Route {
        PointerHandler* handler;
        QPointF origin;
    };

    GestureArena _arena;
    std::map<int, std::vector<Route>> _routes;
};

} // namespace vexo
