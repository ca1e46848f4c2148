#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tovik {

class StreamSection;

// Where a section stands in the chat's order: (message id, client id); none for the removal
// notice.
struct ChatOrderKey {
    std::int64_t id = 0;
    QString clientId;
};

std::optional<ChatOrderKey> chatOrderKeyOf(const StreamSection& section);

// The total order of the chat's sections: confirmed by id, then pending by client id, the
// removal notice last. Negative, zero or positive as `a` goes before, with or after `b`.
int compareChatSections(const StreamSection& a, const StreamSection& b);

} // namespace tovik
