/*
 * Reports whether the menu target holds a message's key, computed once, so the message may go away
 * while the target must outlive the subscription.
 */
#include "app/pages/chat/chat_menu_ring.h"

#include "app/models/chat/message_selection.h"
#include "app/widgets/message/message_menu.h"

namespace tovik {

vexo::Unsubscribe followMenuRing(MessageMenuTarget& target, const Message& message,
                                 std::function<void(bool menuOpen)> shown) {
    auto tell = [&target, key = MessageSelection::keyOf(message), shown = std::move(shown)] {
        shown(target.holds(key));
    };
    tell();
    return vexo::subscribe(target, std::move(tell));
}

} // namespace tovik
