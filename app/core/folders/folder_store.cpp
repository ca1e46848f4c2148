/*
 * Keeps a decoded, sorted copy of the stored folders and the key of the chosen one. A preferences
 * change drops the copy and notifies; the next call to folders() builds it again. save, remove,
 * pin and unpin write only to the preferences and leave the copy alone, so a change shows up here
 * once the preferences report it.
 */
#include "app/core/folders/folder_store.h"

#include "app/core/prefs/preferences_service.h"

#include <algorithm>

namespace tovik {

FolderStore::FolderStore(PreferencesService& preferences) : _preferences(preferences) {
    addDispose(vexo::subscribe(preferences, [this] {
        _folders.reset();
        notifyListeners();
    }));
}

FolderStore::~FolderStore() {
    dispose();
}

// The reference stays good until the next preferences change resets the cached list, so do not
// hold it across a co_await.
const std::vector<ChatFolder>& FolderStore::folders() {
    if (!_folders) {
        std::vector<ChatFolder> decoded;
        for (const auto& [key, value] : _preferences.category(kCategory)) {
            if (auto folder = ChatFolder::decode(key, value)) {
                decoded.push_back(std::move(*folder));
            }
        }
        std::sort(decoded.begin(), decoded.end(), [](const ChatFolder& a, const ChatFolder& b) {
            if (a.created != b.created) {
                return a.created < b.created;
            }
            return a.key < b.key;
        });
        _folders = std::move(decoded);
    }
    return *_folders;
}

// Looks the key up afresh and returns a copy. The key outlives its folder, so a folder stored
// again under that key is selected again.
std::optional<ChatFolder> FolderStore::selected() {
    if (!_selectedKey) {
        return std::nullopt;
    }
    for (const auto& folder : folders()) {
        if (folder.key == *_selectedKey) {
            return folder;
        }
    }
    return std::nullopt;
}

bool FolderStore::loaded() const {
    return _preferences.loaded();
}

void FolderStore::select(const ChatFolder* folder) {
    _selectedKey = folder ? std::optional<QString>(folder->key) : std::nullopt;
    notifyListeners();
}

QCoro::Task<void> FolderStore::save(ChatFolder folder) {
    QString value = folder.encode();
    auto setting = _preferences.set(kCategory, folder.key, std::move(value));
    co_await std::move(setting);
}

QCoro::Task<void> FolderStore::remove(ChatFolder folder) {
    auto removing = _preferences.remove(kCategory, folder.key);
    co_await std::move(removing);
}

QCoro::Task<void> FolderStore::pin(ChatFolder folder, QString dialogId) {
    FolderRule include = folder.include.copy();
    if (!include.dialogIds.contains(dialogId)) {
        include.dialogIds << dialogId;
    }
    // Starting from the new id and skipping it in the old list moves it to the top without a
    // repeat: pinning b in a, b, c gives b, a, c.
    QStringList pinned{dialogId};
    for (const QString& id : folder.pinned) {
        if (id != dialogId) {
            pinned << id;
        }
    }
    ChatFolder changed = folder.copyWith(std::move(pinned), std::nullopt, std::move(include));
    auto saving = save(std::move(changed));
    co_await std::move(saving);
}

QCoro::Task<void> FolderStore::unpin(ChatFolder folder, QString dialogId) {
    QStringList pinned = folder.pinned;
    // The include rule is left as it was, so an id that pin added there stays included.
    pinned.removeAll(dialogId);
    ChatFolder changed = folder.copyWith(std::move(pinned));
    auto saving = save(std::move(changed));
    co_await std::move(saving);
}

} // namespace tovik
