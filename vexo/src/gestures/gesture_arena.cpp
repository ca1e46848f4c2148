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
        if (!isOpen(pointer)) {
            tryToResolve(pointer);
        }
        return;
    }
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
    for (GestureArenaMember* member : members) {
        if (member != &winner) {
            member->rejectGesture(pointer);
        }
    }
    winner.acceptGesture(pointer);
}

PointerHandler::~PointerHandler() {
    GestureBinding::instance().unfollowAll(*this);
}

GestureBinding& GestureBinding::instance() {
    static GestureBinding binding;
    return binding;
}

void GestureBinding::follow(int pointer, PointerHandler& handler, QPointF origin) {
    auto& routes = _routes[pointer];
    for (Route& route : routes) {
        if (route.handler == &handler) {
            route.origin = origin;
            return;
        }
    }
    routes.push_back({&handler, origin});
}

void GestureBinding::unfollow(int pointer, PointerHandler& handler) {
    const auto found = _routes.find(pointer);
    if (found == _routes.end()) {
        return;
    }
    std::erase_if(found->second, [&](const Route& route) { return route.handler == &handler; });
    if (found->second.empty()) {
        _routes.erase(found);
    }
}

void GestureBinding::unfollowAll(PointerHandler& handler) {
    for (auto it = _routes.begin(); it != _routes.end();) {
        std::erase_if(it->second, [&](const Route& route) { return route.handler == &handler; });
        it = it->second.empty() ? _routes.erase(it) : std::next(it);
    }
}

bool GestureBinding::follows(int pointer, const PointerHandler& handler) const {
    const auto found = _routes.find(pointer);
    return found != _routes.end() &&
           std::any_of(found->second.begin(), found->second.end(),
                       [&](const Route& route) { return route.handler == &handler; });
}

void GestureBinding::route(const PointerEvent& event) {
    const auto found = _routes.find(event.pointer);
    if (found != _routes.end()) {
        // A handler may stop following, start following or be destroyed by another handler's
        // callback: each one is asked only while it still follows the pointer.
        const std::vector<Route> routes = found->second;
        for (const Route& route : routes) {
            if (!follows(event.pointer, *route.handler)) {
                continue;
            }
            PointerEvent local = event;
            local.position = event.global - route.origin;
            route.handler->handlePointer(local);
        }
    }
    if (event.isEnd()) {
        _arena.sweep(event.pointer);
        _routes.erase(event.pointer);
    }
}

GestureRecognizer::~GestureRecognizer() {
    GestureBinding::instance().arena().forget(*this);
}

bool GestureRecognizer::addPointer(const PointerEvent& event) {
    if (!isPointerAllowed(event)) {
        return false;
    }
    GestureBinding& binding = GestureBinding::instance();
    binding.follow(event.pointer, *this, event.global - event.position);
    binding.arena().add(event.pointer, *this);
    if (std::find(_entered.begin(), _entered.end(), event.pointer) == _entered.end()) {
        _entered.push_back(event.pointer);
    }
    didAddPointer(event);
    return true;
}

void GestureRecognizer::stopTrackingPointer(int pointer) {
    GestureBinding::instance().unfollow(pointer, *this);
}

void GestureRecognizer::resolve(bool accepted) {
    const std::vector<int> entered = std::exchange(_entered, {});
    for (const int pointer : entered) {
        GestureBinding::instance().arena().resolve(pointer, *this, accepted);
    }
}

void GestureRecognizer::resolvePointer(int pointer, bool accepted) {
    const auto at = std::find(_entered.begin(), _entered.end(), pointer);
    if (at == _entered.end()) {
        return;
    }
    _entered.erase(at);
    GestureBinding::instance().arena().resolve(pointer, *this, accepted);
}

bool GestureRecognizer::tracks(int pointer) const {
    return GestureBinding::instance().follows(pointer, *this);
}

} // namespace vexo
