#pragma once

#include "app/core/folders/chat_folder.h"
#include "shared/proto/messages/common_data.h"

#include <memory>
#include <vector>

namespace tovik {

// Whether `dialog` is of `type`.
bool matchesChatType(const proto::Dialog& dialog, ChatType type);
// Whether `rule` names `dialog`, by id or by kind.
bool ruleMatches(const FolderRule& rule, const proto::Dialog& dialog);

// The dialogs that `folder` shows, out of `dialogs`: those its include rule names and its
// exclude rule does not. Pinned ones come first in pinned order, the others newest first, ties
// by dialog id.
std::vector<std::shared_ptr<proto::Dialog>>
folderChats(const ChatFolder& folder, const std::vector<std::shared_ptr<proto::Dialog>>& dialogs);

} // namespace tovik
