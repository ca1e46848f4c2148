#pragma once

#include "shared/proto/messages/common_data.h"

#include <memory>
#include <vector>

namespace tovik {

// Offers the system the most recent chats as shortcuts after every re-sort of the chat list. A
// Linux desktop has no such offer, so nothing leaves the donor; it stays so that the chat list
// keeps one place to report to.
class ShortcutDonor {
public:
    void chatListSorted(const std::vector<std::shared_ptr<proto::Dialog>>& dialogs) {
        static_cast<void>(dialogs);
    }
    // The account signed out: forget what was offered.
    void clear() {}
};

} // namespace tovik
