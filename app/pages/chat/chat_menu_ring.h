#pragma once

#include "vexo/src/core/emitter.h"

#include <functional>

namespace tovik {

class MessageMenuTarget;
struct Message;

// Tells a message's row whether the message menu is open on it (its bubble rings while it is):
// calls `shown` with the answer at once and again whenever the menu's target changes. The
// result stops telling.
vexo::Unsubscribe followMenuRing(MessageMenuTarget& target, const Message& message,
                                 std::function<void(bool menuOpen)> shown);

} // namespace tovik
