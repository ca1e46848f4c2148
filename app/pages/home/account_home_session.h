#pragma once

#include "app/pages/home/home_session.h"

namespace tovik {

class AppSession;
class DialogServices;
class FolderStore;

// The home screen's view of the application's current account graph: the dialog list and its
// states, the chat folders, the users and groups for titles and marks. It follows the current
// graph, so it stays valid across logouts.
class AccountHomeSession final : public HomeSession {
public:
    explicit AccountHomeSession(AppSession& session) : _session(session) {}

    vexo::Emitter& changes() override;
    vexo::Emitter* rowChanges(const QString& dialogId) override;
    std::optional<OwnUser> ownUser() const override;
    std::vector<ListedDialog> listedDialogs() const override;
    DialogRow row(const QString& dialogId, const AppLocalizations& texts) override;
    std::vector<ChatFolder> folders() const override;
    std::optional<QString> selectedFolderKey() const override;
    void selectFolder(const std::optional<QString>& key) override;
    std::vector<QString> folderDialogIds(const ChatFolder& folder) const override;
    QCoro::Task<void> saveFolder(ChatFolder folder) override;
    QCoro::Task<void> pinInFolder(ChatFolder folder, QString dialogId, bool pin) override;
    QCoro::Task<void> deleteFolder(ChatFolder folder) override;
    MessageSearchFn messageSearch() const override;

private:
    // The dialog services of the current graph once it is bound and wired; else null.
    DialogServices* dialogServices() const;
    FolderStore* folderStore() const;

    AppSession& _session;
};

// Searches the account database of `uid` under `dataRoot` through a read-only connection of its
// own, so that it may run on any thread.
MessageSearchFn storedMessageSearch(QString dataRoot, std::int64_t uid);

} // namespace tovik
