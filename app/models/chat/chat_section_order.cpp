/*
 * Ranks two stream sections by making a key for each and comparing the keys; a section of neither
 * kind handled here gets no key and sorts after those that have one.
 */
#include "app/models/chat/chat_section_order.h"

#include "app/core/dialogs/message_service.h"
#include "app/models/stream/section_kinds.h"

namespace tovik {

std::optional<ChatOrderKey> chatOrderKeyOf(const StreamSection& section) {
    if (const auto* message = dynamic_cast<const MessageSection*>(&section)) {
        const Message& m = message->message();
        // A message without an id counts as id 0, and a missing client id as an empty string.
        return ChatOrderKey{m.id.value_or(0), m.clientMessageId.value_or(QString())};
    }
    if (const auto* system = dynamic_cast<const SystemSection*>(&section)) {
        return ChatOrderKey{system->messageId, QString()};
    }
    return std::nullopt;
}

int compareChatSections(const StreamSection& a, const StreamSection& b) {
    const auto keyA = chatOrderKeyOf(a);
    const auto keyB = chatOrderKeyOf(b);
    if (!keyA && !keyB) {
        return 0;
    }
    if (!keyA) {
        return 1;
    }
    if (!keyB) {
        return -1;
    }
    return MessageService::compareKeys(keyA->id, keyA->clientId, keyB->id, keyB->clientId);
}

} // namespace tovik
