#pragma once

#include "vexo/src/gestures/pointer_event.h"

#include <map>
#include <vector>

namespace vexo {

// A party to the contest over one pointer: it learns once whether it won or lost.
class GestureArenaMember {
public:
    virtual ~GestureArenaMember() = default;
    virtual void acceptGesture(int pointer) = 0;
    virtual void rejectGesture(int pointer) = 0;
};

// Decides, per pointer, which one of the recognisers that took the pointer gets it. The first
// member to claim wins (a claim while the pointer is still going down wins once the down has
// been handed to everyone); a member that gives up leaves, and the last one left wins; when the
// pointer goes up with nobody having claimed it, the first member (the deepest area) wins. A
// member may hold the contest open past the pointer's release (a tap waiting for a second tap).
class GestureArena {
public:
    void add(int pointer, GestureArenaMember& member);
    // The pointer's down has reached every member: a lone member wins now.
    void close(int pointer);
    // The pointer went up: the first member wins unless the contest is held.
    void sweep(int pointer);
    void hold(int pointer);
    // Ends a hold; a sweep that waited for it happens now.
    void release(int pointer);
    void resolve(int pointer, GestureArenaMember& member, bool accepted);
    // Drops a member that is going away from every contest, telling it nothing.
    void forget(GestureArenaMember& member);

    bool isOpen(int pointer) const;
    bool hasContest(int pointer) const { return _arenas.contains(pointer); }

private:
    struct Contest {
        std::vector<GestureArenaMember*> members;
        bool open = true;
        bool held = false;
        bool sweepWaiting = false;
        GestureArenaMember* eagerWinner = nullptr;
    };

    void tryToResolve(int pointer);
    void resolveInFavorOf(int pointer, GestureArenaMember& winner);

    std::map<int, Contest> _arenas;
};

} // namespace vexo
