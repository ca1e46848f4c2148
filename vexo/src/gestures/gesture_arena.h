#pragma once

#include "vexo/src/gestures/pointer_event.h"

#include <map>
#include <memory>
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

// A recogniser of one kind of gesture: it takes the pointers that go down on its area, follows
// them and competes for them in the arena. Callbacks may destroy the recogniser.
class GestureRecognizer : public GestureArenaMember, public PointerHandler {
public:
    ~GestureRecognizer() override;

    // A pointer went down (or a pan-zoom started) on the recogniser's area; `event.position` is
    // in the area's coordinates. Returns whether it took the pointer.
    bool addPointer(const PointerEvent& event);

protected:
    // Whether this recogniser wants the pointer at all.
    virtual bool isPointerAllowed(const PointerEvent& event) const = 0;
    // The pointer was taken: remember what is needed; the recogniser already follows it.
    virtual void didAddPointer(const PointerEvent& event) = 0;

    void stopTrackingPointer(int pointer);
    // Claims (or gives up) every pointer this recogniser competes for.
    void resolve(bool accepted);
    void resolvePointer(int pointer, bool accepted);
    bool tracks(int pointer) const;
    // Expires when the recogniser is destroyed: a callback may destroy it.
    std::weak_ptr<char> life() const { return _life; }

private:
    std::vector<int> _entered;
    std::shared_ptr<char> _life = std::make_shared<char>();
};

} // namespace vexo
