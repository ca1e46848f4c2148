/*
 * Gives the contacts pages their contacts, groups and dialogs from the account that was current
 * when the object was created. That account is pinned, and each call first checks that it is still
 * the live one. After a switch or sign-out the lists come back empty and counts unknown, while
 * asking for a dialog throws.
 */
#include "app/pages/contacts/account_contacts_session.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"

#include <stdexcept>

namespace tovik {
namespace {

// The first listed dialog of the group, in chat-list order.
std::optional<QString> listedGroupDialog(const DialogsService& dialogs, std::int64_t gid) {
    // Targets that are not groups yield null here and are skipped.
    for (const auto& dialog : dialogs.dialogs()) {
        const auto* target = std::get_if<proto::DialogTargetGid>(&dialog->target());
        if (target && target->gid == gid) {
            return dialog->dialogId();
        }
    }
    return std::nullopt;
}

// The reference belongs to the account, so a caller that suspends while using it needs the account
// kept alive.
DialogsService& contactsDialogsOf(AccountSession* graph) {
    if (!graph) {
        throw std::logic_error("the account is no longer signed in");
    }
    return graph->dialogServices().dialogs;
}

} // namespace

AccountContactsSession::AccountContactsSession(AppSession& session)
    : _session(session), _graph(session.accountPtr()) {}

vexo::Emitter& AccountContactsSession::changes() {
    return _session;
}

AccountSession* AccountContactsSession::graph() const {
    // The pinned account must still be the session's current one, be bound and not be gone.
    // Comparing pointers also rules out a new sign-in that made another account object.
    if (_session.accountPtr() != _graph || !_graph->bound() || _graph->gone()) {
        return nullptr;
    }
    return _graph.get();
}

bool AccountContactsSession::current() const {
    return graph() != nullptr;
}

bool AccountContactsSession::staff() const {
    const AccountSession* account = graph();
    return account && account->isBEnd();
}

std::vector<ContactEntry> AccountContactsSession::contacts() const {
    std::vector<ContactEntry> entries;
    AccountSession* account = graph();
    // Null either because the account is no longer usable or because it has no such service; both
    // give an empty list.
    const UserService* users = account ? account->services().find<UserService>() : nullptr;
    if (!users) {
        return entries;
    }
    entries.reserve(users->contactsById().size());
    for (const auto& [uid, contact] : users->contactsById()) {
        const proto::User* user = users->user(uid);
        // The user service's record is preferred, and the copy carried by the contact is the
        // fallback. With neither, the entry still goes into the list with its uid alone.
        if (!user && contact.hasUser()) {
            user = &contact.user();
        }
        ContactEntry entry;
        entry.uid = uid;
        if (user) {
            entry.nickname = user->nickname();
            entry.username = user->username();
            entry.official = proto::isAdmin(user);
            entry.bot = proto::isBot(user);
            entry.avatarFile = proto::avatarFile(*user);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<GroupEntry> AccountContactsSession::groups() const {
    std::vector<GroupEntry> entries;
    AccountSession* account = graph();
    const GroupsService* groups = account ? account->services().find<GroupsService>() : nullptr;
    if (!groups) {
        return entries;
    }
    entries.reserve(groups->groupsById().values().size());
    for (const proto::Group& group : groups->groupsById()) {
        entries.push_back(
            {group.gid(), group.name(), group.memberUpdated(), proto::avatarFile(group)});
    }
    return entries;
}

std::optional<int> AccountContactsSession::cachedMemberCount(std::int64_t gid) {
    AccountSession* account = graph();
    GroupMembersService* members =
        account ? account->services().find<GroupMembersService>() : nullptr;
    if (!members) {
        return std::nullopt;
    }
    const GroupMembersService::MembersPtr cached = members->cached(gid);
    // An empty cached list is reported as unknown, not as a group of 0 members.
    if (!cached || cached->empty()) {
        return std::nullopt;
    }
    return static_cast<int>(cached->size());
}

QCoro::Task<void> AccountContactsSession::loadMembers(std::int64_t gid) {
    AccountSession* account = graph();
    GroupMembersService* members =
        account ? account->services().find<GroupMembersService>() : nullptr;
    // Unlike the dialog lookups, this finishes quietly when the account or service is unavailable.
    if (!members) {
        co_return;
    }
    co_await members->list(gid);
}

QCoro::Task<QString> AccountContactsSession::dialogWithUser(std::int64_t uid) {
    DialogsService& dialogs = contactsDialogsOf(graph());
    const proto::Dialog dialog = co_await dialogs.getOrCreateDialog(uid);
    co_return dialog.dialogId();
}

QCoro::Task<std::optional<QString>> AccountContactsSession::dialogOfGroup(std::int64_t gid) {
    // Keeps the account, and with it the dialogs service, alive across the wait below. After the
    // wait only locals are used, so this object may be gone by then.
    const std::shared_ptr<AccountSession> graphHeld = _graph;
    DialogsService& dialogs = contactsDialogsOf(graph());
    // A group that is already listed is answered without loading.
    if (auto found = listedGroupDialog(dialogs, gid)) {
        co_return found;
    }
    co_await dialogs.loadDialogs();
    // The account may have gone during the load; its dialogs are then no longer consulted.
    if (graphHeld->gone()) {
        co_return std::nullopt;
    }
    // Still empty when the loaded list has no dialog for the group; none is created here.
    co_return listedGroupDialog(dialogs, gid);
}

} // namespace tovik
