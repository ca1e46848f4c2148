#pragma once

#include "shared/proto/messages/common_data.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// A chat the forward picker offers.
struct ForwardTarget {
    QString dialogId;
    QString title;
    // The colour key of the avatar.
    std::optional<std::int64_t> avatarId;
    std::optional<proto::FileInfo> avatarFile;
    // A one-to-one chat with a bot: drawn with the bot avatar, without a tag.
    bool bot = false;
    // A one-to-one chat with an official account: the official tag follows the title.
    bool official = false;
};

// What the forward picker reads of the account that was current when it was made. After a
// logout `current` turns false and the picker shows nothing.
class ForwardSession {
public:
    virtual ~ForwardSession() = default;

    virtual bool current() const = 0;
    // The chats in chat-list order, without the groups the user was removed from.
    virtual std::vector<ForwardTarget> targets() const = 0;
};

} // namespace tovik
