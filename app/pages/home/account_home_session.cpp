/*
 * Answers the home page's questions about dialogs, folders, the signed-in user and stored messages
 * from the account the session holds at that moment. The account is looked up anew on each call,
 * and `dialogServices` and `folderStore` return null while it is unbound, gone or not ready. Reads
 * then give empty results, while folder writes throw. Message search is the exception: it keeps
 * the uid it was made with and opens that account's database itself.
 */
#include "app/pages/home/account_home_session.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/folders/folder_chats.h"
#include "app/core/folders/folder_store.h"
#include "app/core/groups/account_people.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"

#include <qcoro/qcorotask.h>

namespace tovik {

vexo::Emitter& AccountHomeSession::changes() {
    // The session is the emitter, not the account inside it, so a listener need not subscribe
    // again when `account()` returns another one.
    return _session;
}

DialogServices* AccountHomeSession::dialogServices() const {
    AccountSession& graph = _session.account();
    if (!graph.bound() || graph.gone()) {
        return nullptr;
    }
    // A bound account can still lack its dialog services. The exception is turned into null here
    // so that callers have a single case to test.
    try {
        return &graph.dialogServices();
    } catch (const std::logic_error&) {
        return nullptr; // bound, not wired yet
    }
}

FolderStore* AccountHomeSession::folderStore() const {
    AccountSession& graph = _session.account();
    return graph.bound() && !graph.gone() ? graph.services().find<FolderStore>() : nullptr;
}

vexo::Emitter* AccountHomeSession::rowChanges(const QString& dialogId) {
    DialogServices* services = dialogServices();
    // Tested before `blocFor`, so no bloc is requested for a dialog that has left the list.
    if (!services || !services->dialogs.listed(dialogId)) {
        return nullptr;
    }
    return &services->dialogs.blocFor(dialogId);
}

std::optional<OwnUser> AccountHomeSession::ownUser() const {
    AccountSession& graph = _session.account();
    const auto uid = graph.boundUid();
    if (!uid || !graph.auth().signedIn()) {
        return std::nullopt;
    }
    // The uid alone is enough for an answer. Nickname and avatar stay empty until the user's
    // record is known, so a caller must cope with an empty name.
    OwnUser own{*uid, {}, {}};
    if (const proto::User* user = AccountPeople::of(graph).knownUser(*uid)) {
        own.nickname = user->nickname();
        own.avatarFile = proto::avatarFile(*user);
    }
    return own;
}

std::vector<ListedDialog> AccountHomeSession::listedDialogs() const {
    std::vector<ListedDialog> listed;
    if (DialogServices* services = dialogServices()) {
        const AccountPeople people = AccountPeople::of(_session.account());
        const auto& dialogs = services->dialogs.dialogs();
        listed.reserve(dialogs.size());
        for (const auto& dialog : dialogs) {
            listed.push_back(
                {dialog->dialogId(), dialog->unreadCount(), dialogTitle(people, *dialog)});
        }
    }
    return listed;
}

DialogRow AccountHomeSession::row(const QString& dialogId, const AppLocalizations& texts) {
    // An unlisted dialog yields a row with only its id filled in. The caller gets no error and
    // must allow for a row without title or preview.
    DialogRow row;
    row.dialogId = dialogId;
    DialogServices* services = dialogServices();
    if (!services || !services->dialogs.listed(dialogId)) {
        return row;
    }
    AccountSession& graph = _session.account();
    const AccountPeople people = AccountPeople::of(graph);
    DialogBloc& bloc = services->dialogs.blocFor(dialogId);
    const proto::Dialog& dialog = bloc.dialog();
    row.title = dialogTitle(people, dialog);
    row.preview = bloc.previewText(texts);
    row.avatarId = proto::avatarId(dialog);
    row.avatarFile = proto::dialogAvatarFile(people, dialog);
    row.group = proto::isGroup(dialog);
    row.lastUpdated = dialog.lastUpdated();
    row.unread = dialog.unreadCount();
    row.removed = bloc.removal().has_value();
    const UserService* users = graph.services().find<UserService>();
    // Only a one-to-one dialog is checked for these marks, and `avatarId` is then read as the
    // other person's uid. The dereference relies on `proto::avatarId` giving a value for every
    // such dialog.
    if (proto::isP2p(dialog) && users) {
        row.bot = users->isBotUser(*row.avatarId);
        // The bot mark wins: a user who is both a bot and official gets `bot` only.
        row.official = !row.bot && users->isOfficialUser(*row.avatarId);
    }
    if (row.group) {
        // The sender may have no value, in which case the name stays unset too. An unknown sender
        // still gets a name, since `displayName` is given the uid beside the null record.
        row.previewSenderUid = bloc.previewSenderUid(texts);
        if (row.previewSenderUid) {
            row.previewSenderName =
                proto::displayName(people.knownUser(*row.previewSenderUid), *row.previewSenderUid);
        }
    }
    return row;
}

std::vector<ChatFolder> AccountHomeSession::folders() const {
    FolderStore* store = folderStore();
    return store ? store->folders() : std::vector<ChatFolder>{};
}

std::optional<QString> AccountHomeSession::selectedFolderKey() const {
    FolderStore* store = folderStore();
    if (!store) {
        return std::nullopt;
    }
    const auto selected = store->selected();
    // No value stands for two cases, no store and no folder selected; the caller cannot tell them
    // apart.
    return selected ? std::optional<QString>(selected->key) : std::nullopt;
}

void AccountHomeSession::selectFolder(const std::optional<QString>& key) {
    FolderStore* store = folderStore();
    if (!store) {
        return;
    }
    if (!key) {
        // A missing key clears the selection, whereas a key that matches no folder leaves the
        // selection as it was.
        store->select(nullptr);
        return;
    }
    for (const ChatFolder& folder : store->folders()) {
        if (folder.key == *key) {
            // `select` gets the address of a copy, so the pointer does not lead into the list
            // being walked while the selection changes. The return right after it also ends the
            // walk.
            const ChatFolder chosen = folder;
            store->select(&chosen);
            return;
        }
    }
}

std::vector<QString> AccountHomeSession::folderDialogIds(const ChatFolder& folder) const {
    std::vector<QString> ids;
    if (DialogServices* services = dialogServices()) {
        for (const auto& dialog : folderChats(folder, services->dialogs.dialogs())) {
            ids.push_back(dialog->dialogId());
        }
    }
    return ids;
}

// The folder is taken by value because the coroutine may suspend while saving, when a caller's
// reference could already be dead.
QCoro::Task<void> AccountHomeSession::saveFolder(ChatFolder folder) {
    FolderStore* store = folderStore();
    if (!store) {
        // Thrown inside a coroutine, so it reaches the caller when the task is awaited, not at the
        // call itself.
        throw std::logic_error("no account to save the folder in");
    }
    co_await store->save(std::move(folder));
}

QCoro::Task<void> AccountHomeSession::deleteFolder(ChatFolder folder) {
    FolderStore* store = folderStore();
    if (!store) {
        throw std::logic_error("no account to delete the folder from");
    }
    co_await store->remove(std::move(folder));
}

QCoro::Task<void> AccountHomeSession::pinInFolder(ChatFolder folder, QString dialogId, bool pin) {
    FolderStore* store = folderStore();
    if (!store) {
        throw std::logic_error("no account to pin in");
    }
    if (pin) {
        co_await store->pin(std::move(folder), std::move(dialogId));
    } else {
        co_await store->unpin(std::move(folder), std::move(dialogId));
    }
}

MessageSearchFn AccountHomeSession::messageSearch() const {
    AccountSession& graph = _session.account();
    // Only a bound uid is needed, not a wired account, because the search reads the database by
    // uid and data root. Without one the returned function is empty.
    const auto uid = graph.boundUid();
    if (!uid) {
        return {};
    }
    return storedMessageSearch(_session.dataRoot(), *uid);
}

MessageSearchFn storedMessageSearch(QString dataRoot, std::int64_t uid) {
    // Both values are captured by copy, so the function does not depend on the session and may
    // outlive it. It goes on searching the same uid after an account switch and should be fetched
    // again then.
    return [dataRoot = std::move(dataRoot), uid](const QString& term) {
        std::vector<MessageHit> hits;
        // The open completes without suspending; waiting spins no loop.
        const std::unique_ptr<db::LocalDb> db =
            QCoro::waitFor(db::LocalDb::openReadOnly(uid, dataRoot));
        // The database is opened for this one search and released when the function returns. Each
        // hit is therefore built from the message's own fields and keeps no tie to the connection.
        for (const db::MessageSearchHit& found : db->searchMessages(term)) {
            const proto::Message& message = found.message.message;
            hits.push_back(MessageHit{message.dialogId(), message.messageId(), message.senderUid(),
                                      message.timestamp(), found.preview});
        }
        return hits;
    };
}

} // namespace tovik
