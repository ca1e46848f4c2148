/*
 * Works out which dialogs a folder shows and in which order. folderChats keeps a dialog when the
 * include rule matches and the exclude rule does not, so exclusion wins over inclusion, and then
 * sorts what is left. ruleMatches tests the dialog id before the kinds, which matchesChatType
 * judges from the record itself. The result shares the caller's records, and each pointer passed
 * in must be non-null.
 */
#include "app/core/folders/folder_chats.h"

#include "app/core/records/record_extensions.h"

#include <QHash>

#include <algorithm>

namespace tovik {
namespace {

// The dialog records are the ones the dialog list holds: presence is asked first, so that
// reading them stores no defaults.
QString dialogIdOf(const proto::Dialog& dialog) {
    return dialog.hasDialogId() ? dialog.dialogId() : QString();
}

// A record without an unread count is taken as 0, which makes it match the kind `read`.
std::int64_t unreadOf(const proto::Dialog& dialog) {
    return dialog.hasUnreadCount() ? dialog.unreadCount() : 0;
}

std::int64_t lastUpdatedOf(const proto::Dialog& dialog) {
    return dialog.hasLastUpdated() ? dialog.lastUpdated() : 0;
}

} // namespace

bool matchesChatType(const proto::Dialog& dialog, ChatType type) {
    switch (type) {
    case ChatType::private_:
        return proto::isP2p(dialog);
    case ChatType::groups:
        return proto::isGroup(dialog);
    case ChatType::read:
        return unreadOf(dialog) == 0;
    }
    return false;
}

bool ruleMatches(const FolderRule& rule, const proto::Dialog& dialog) {
    if (rule.dialogIds.contains(dialogIdOf(dialog))) {
        return true;
    }
    // any_of over an empty list is false, so a rule with no ids and no kinds matches nothing.
    return std::any_of(rule.types.begin(), rule.types.end(),
                       [&](ChatType type) { return matchesChatType(dialog, type); });
}

std::vector<std::shared_ptr<proto::Dialog>>
folderChats(const ChatFolder& folder, const std::vector<std::shared_ptr<proto::Dialog>>& dialogs) {
    // An id pinned twice takes its later place.
    QHash<QString, int> rank;
    for (int i = 0; i < folder.pinned.size(); ++i) {
        rank.insert(folder.pinned.at(i), i);
    }
    const int unpinned = static_cast<int>(rank.size());
    const auto rankOf = [&](const proto::Dialog& dialog) {
        return rank.value(dialogIdOf(dialog), unpinned);
    };

    std::vector<std::shared_ptr<proto::Dialog>> shown;
    for (const auto& dialog : dialogs) {
        if (ruleMatches(folder.include, *dialog) && !ruleMatches(folder.exclude, *dialog)) {
            shown.push_back(dialog);
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
        const int rankA = rankOf(*a);
        const int rankB = rankOf(*b);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        const auto updatedA = lastUpdatedOf(*a);
        const auto updatedB = lastUpdatedOf(*b);
        if (updatedA != updatedB) {
            return updatedA > updatedB;
        }
        // The id settles equal times, so dialogs with distinct ids end up in the same order
        // whatever order they came in.
        return dialogIdOf(*a) < dialogIdOf(*b);
    });
    return shown;
}

} // namespace tovik
