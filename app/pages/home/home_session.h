#pragma once

#include "app/core/folders/chat_folder.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class AppLocalizations;

// One chat-list row as it shows, read from the dialog's state in the current language.
struct DialogRow {
    QString dialogId;
    QString title;
    QString preview;
    // The group member whose small avatar leads the preview.
    std::optional<std::int64_t> previewSenderUid;
    QString previewSenderName;
    std::optional<std::int64_t> avatarId;
    std::optional<proto::FileInfo> avatarFile;
    bool group = false;
    bool bot = false;
    bool official = false;
    std::int64_t lastUpdated = 0;
    std::int64_t unread = 0;
    // The user was removed from the group: its row takes no drops.
    bool removed = false;
};

// A dialog of the list with what the list frame needs of it (the chips' dots read every one).
struct ListedDialog {
    QString dialogId;
    std::int64_t unread = 0;
    QString title;
    std::optional<std::int64_t> avatarId;
};

// The signed-in user as the list header shows it.
struct OwnUser {
    std::int64_t uid = 0;
    QString nickname;
    std::optional<proto::FileInfo> avatarFile;
};

// A stored message that matched a chat-list search, with what its row shows.
struct MessageHit {
    QString dialogId;
    std::int64_t messageId = 0;
    std::int64_t senderUid = 0;
    std::int64_t timestamp = 0;
    QString preview;
};

// Searches the stored messages of the account; safe to call on any thread (it reads through a
// connection of its own). Newest first, at most 500.
using MessageSearchFn = std::function<std::vector<MessageHit>(const QString& term)>;

// What the home screen reads of the signed-in account and asks of it, and nothing more: the
// application answers it from the current account graph, tests and pictures from a fake.
class HomeSession {
public:
    virtual ~HomeSession() = default;

    // Notifies after the dialog order, the folders, the signed-in user or anything else the
    // list frame shows may have changed (not for a change of one row alone).
    virtual vexo::Emitter& changes() = 0;
    // Notifies when the row of `dialogId` changed; null for an id that is not listed.
    virtual vexo::Emitter* rowChanges(const QString& dialogId) = 0;

    virtual std::optional<OwnUser> ownUser() const = 0;
    // The listed dialogs in chat-list order.
    virtual std::vector<ListedDialog> listedDialogs() const = 0;
    virtual DialogRow row(const QString& dialogId, const AppLocalizations& texts) = 0;

    // Chat folders.
    virtual std::vector<ChatFolder> folders() const = 0;
    virtual std::optional<QString> selectedFolderKey() const = 0;
    virtual void selectFolder(const std::optional<QString>& key) = 0;
    // The dialogs `folder` shows, in its order (pinned first).
    virtual std::vector<QString> folderDialogIds(const ChatFolder& folder) const = 0;
    // These fail with the service's refusal (or any other failure).
    virtual QCoro::Task<void> saveFolder(ChatFolder folder) = 0;
    virtual QCoro::Task<void> pinInFolder(ChatFolder folder, QString dialogId, bool pin) = 0;
    virtual QCoro::Task<void> deleteFolder(ChatFolder folder) = 0;

    // Message search for the chat list; empty when the account has no database.
    virtual MessageSearchFn messageSearch() const = 0;
};

} // namespace tovik
