/*
 * Decides, pointer by pointer, which of the competing members gets the gesture. add() fills a
 * contest, close() ends its open phase and settles it if possible, and sweep() forces a result for
 * the first member unless hold() defers that until release(). Whenever a winner is picked, the
 * contest leaves `_arenas` before any member is told, so calls made from those callbacks find it
 * already decided.
 */
#include "vexo/src/gestures/gesture_arena.h"

#include <algorithm>

namespace vexo {

void GestureArena::add(int pointer, GestureArenaMember& member) {
    Contest& contest = _arenas[pointer];
    if (std::find(contest.members.begin(), contest.members.end(), &member) ==
        contest.members.end()) {
        contest.members.push_back(&member);
    }
}

void GestureArena::close(int pointer) {
    const auto found = _arenas.find(pointer);
    if (found == _arenas.end()) {
        return;
    }
    found->second.open = false;
    tryToResolve(pointer);
}

void GestureArena::sweep(int pointer) {
    const auto found = _arenas.find(pointer);
    if (found == _arenas.end()) {
        return;
    }
    if (found->second.held) {
        found->second.sweepWaiting = true;
        return;
    }
    // Copied because erasing the contest destroys its list, which is still needed for the calls
    // below.
    const std::vector<GestureArenaMember*> members = found->second.members;
    _arenas.erase(found);
    if (members.empty()) {
        return;
    }
    members.front()->acceptGesture(pointer);
    for (std::size_t i = 1; i < members.size(); ++i) {
        members[i]->rejectGesture(pointer);
    }
}

void GestureArena::hold(int pointer) {
    const auto found = _arenas.find(pointer);
    if (found != _arenas.end()) {
        found->second.held = true;
    }
}

void GestureArena::release(int pointer) {
    const auto found = _arenas.find(pointer);
    if (found == _arenas.end()) {
        return;
    }
    found->second.held = false;
    if (found->second.sweepWaiting) {
        sweep(pointer);
    }
}

void GestureArena::resolve(int pointer, GestureArenaMember& member, bool accepted) {
    const auto found = _arenas.find(pointer);
    if (found == _arenas.end()) {
        return; // already decided
    }
    Contest& contest = found->second;
    auto& members = contest.members;
    const auto at = std::find(members.begin(), members.end(), &member);
    if (at == members.end()) {
        return;
    }
    if (!accepted) {
        members.erase(at);
        if (contest.eagerWinner == &member) {
            contest.eagerWinner = nullptr;
        }
        member.rejectGesture(pointer);
        // rejectGesture() may have changed the arenas, so the contest is looked up afresh here
        // instead of through the earlier reference.
        if (!isOpen(pointer)) {
            tryToResolve(pointer);
        }
        return;
    }
    // While the contest is open a claim is only noted, and the first one stands: if A and then B
    // claim, close() picks A.
    if (contest.open) {
        if (contest.eagerWinner == nullptr) {
            contest.eagerWinner = &member;
        }
        return;
    }
    resolveInFavorOf(pointer, member);
}

void GestureArena::forget(GestureArenaMember& member) {
    std::vector<int> touched;
    for (auto& [pointer, contest] : _arenas) {
        const auto at = std::find(contest.members.begin(), contest.members.end(), &member);
        if (at != contest.members.end()) {
            contest.members.erase(at);
            if (contest.eagerWinner == &member) {
                contest.eagerWinner = nullptr;
            }
            touched.push_back(pointer);
        }
    }
    // Settled in a second pass, since tryToResolve() erases from the map the loop above walks. The
    // forgotten member itself gets no rejectGesture().
    for (const int pointer : touched) {
        if (_arenas.contains(pointer) && !isOpen(pointer)) {
            tryToResolve(pointer);
        }
    }
}

bool GestureArena::isOpen(int pointer) const {
    const auto found = _arenas.find(pointer);
    return found != _arenas.end() && found->second.open;
}

void GestureArena::tryToResolve(int pointer) {
    const auto found = _arenas.find(pointer);
    if (found == _arenas.end()) {
        return;
    }
    Contest& contest = found->second;
    if (contest.members.empty()) {
        _arenas.erase(found);
    } else if (contest.eagerWinner != nullptr) {
        resolveInFavorOf(pointer, *contest.eagerWinner);
    } else if (contest.members.size() == 1) {
        GestureArenaMember* winner = contest.members.front();
        _arenas.erase(found);
        winner->acceptGesture(pointer);
    }
}

void GestureArena::resolveInFavorOf(int pointer, GestureArenaMember& winner) {
    const auto found = _arenas.find(pointer);
    const std::vector<GestureArenaMember*> members = found->second.members;
    _arenas.erase(found);
    // Losers are told first, so they have let go of the pointer by the time the winner begins.
    for (GestureArenaMember* member : members) {
        if (member != &winner) {
            member->rejectGesture(pointer);
        }
    }
    winner.acceptGesture(pointer);
}

} // namespace vexo
