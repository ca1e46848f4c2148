/*
 * Keeps an ordered list of routes per pointer id and delivers that pointer's moves and ends along
 * it, translated into each handler's coordinates. A handler enters a list through follow and
 * leaves it through unfollow, its own destructor or the pointer's end. The lists and the arena are
 * keyed by the same ids, so an end settles both here.
 */
#include "vexo/src/gestures/gesture_binding.h"

#include <algorithm>

namespace vexo {

PointerHandler::~PointerHandler() {
    GestureBinding::instance().unfollowAll(*this);
}

GestureBinding& GestureBinding::instance() {
    static GestureBinding binding;
    return binding;
}

// Following the same pointer again only replaces the origin, so a handler still gets each event
// once and keeps its place in the order.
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
            // With an origin of (30, 20), a global (100, 50) arrives as (70, 30).
            local.position = event.global - route.origin;
            route.handler->handlePointer(local);
        }
    }
    // The sweep waits until the handlers have seen the end, which lets them claim or give up
    // first. The erase goes by id because callbacks may already have removed the entry that found
    // pointed to.
    if (event.isEnd()) {
        _arena.sweep(event.pointer);
        _routes.erase(event.pointer);
    }
}

} // namespace vexo
