#pragma once

#include "app/core/folders/chat_folder.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace tovik {

class PreferencesService;

// The account's chat folders, read from the shared preferences of category "folder", and the
// folder chosen on the chat list. It notifies whenever the preferences change (the folder list
// may have changed with them) and when another folder is chosen.
class FolderStore final : public vexo::Emitter {
public:
    static inline const QString kCategory = QStringLiteral("folder");

    explicit FolderStore(PreferencesService& preferences);
    ~FolderStore() override;

    // The folders that decode, oldest first, ties by key. Folders that do not decode are left
    // out; their preferences stay untouched.
    const std::vector<ChatFolder>& folders();
    // The chosen folder while it exists.
    std::optional<ChatFolder> selected();
    // Whether the preferences were swept from the service at least once.
    bool loaded() const;

    // Chooses `folder` (nothing for all chats); kept in memory only.
    void select(const ChatFolder* folder);
    // The folder list changes once the service answered; failures propagate.
    QCoro::Task<void> save(ChatFolder folder);
    QCoro::Task<void> remove(ChatFolder folder);
    // Puts `dialogId` on top of the folder's pinned list, adding it to the included ids.
    QCoro::Task<void> pin(ChatFolder folder, QString dialogId);
    QCoro::Task<void> unpin(ChatFolder folder, QString dialogId);

private:
    PreferencesService& _preferences;
    std::optional<std::vector<ChatFolder>> _folders;
    std::optional<QString> _selectedKey;
};

} // namespace tovik
