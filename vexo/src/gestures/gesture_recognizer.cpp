/*
 * Ties a recogniser's two roles together: taking a pointer makes it both a follower in the binding
 * and a member of the arena. _entered lists the pointers it has not yet resolved itself, and each
 * leaves that list before the arena hears the decision.
 */
#include "vexo/src/gestures/gesture_recognizer.h"

#include <algorithm>
#include <utility>

namespace vexo {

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
    // Comes last so that a subclass can resolve the pointer from inside it.
    didAddPointer(event);
    return true;
}

void GestureRecognizer::stopTrackingPointer(int pointer) {
    GestureBinding::instance().unfollow(pointer, *this);
}

void GestureRecognizer::resolve(bool accepted) {
    // The list is emptied up front, so a callback that resolves again finds nothing left.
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
