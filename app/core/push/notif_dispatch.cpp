/*
 * Applies what arrives on the account's connection to the people, group, preference, message and
 * dialog services. registerCallbacks fills the handler with lambdas; short cases are done inside
 * them and longer ones go to the private methods. Where names, groups or the dialog list may
 * change, the account's rebuild comes after the changes, so its listeners read the finished state.
 * The lambdas hold `this` or references into the services, so these must outlive the registration.
 */
#include "app/core/push/notif_dispatch.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/notif_handler.h"
#include "shared/proto/messages/notif.h"
#include "vexo/src/core/detach.h"

#include <QSet>

namespace tovik {
namespace {

std::optional<std::int64_t> targetGroupIdOf(const proto::Dialog& dialog) {
    if (const auto* gid = std::get_if<proto::DialogTargetGid>(&dialog.target())) {
        return gid->gid;
    }
    return std::nullopt;
}

} // namespace

NotifDispatch::NotifDispatch(DialogServices& services) : _services(services) {}

void NotifDispatch::registerCallbacks() {
    NotifHandler& handler = _services.account.notifications();
    AccountSession& account = _services.account;
    // Shared by two slots, so a logout notification and a duplicate session end the same way.
    // Nobody awaits the logout task here, hence the detach.
    const auto logout = [&account] { vexo::detach(account.logout()); };
    auto& peers = _services.peers;
    handler.onLogout = logout;
    handler.onUserUpdated = [this](const proto::UserUpdatedNotif& n) { onUserUpdated(n); };
    handler.onContactUpdated = [&account, &peers](const proto::ContactUpdatedNotif& n) {
        if (!n.hasContact()) {
            return;
        }
        peers.users.applyContact(n.contact());
        account.rebuild();
    };
    handler.onGroupUpdated = [&account, &peers](const proto::GroupUpdatedNotif& n) {
        if (!n.hasGroup()) {
            return;
        }
        // Teardown needs both a true result from applyGroup and the deleted mark, so an update
        // that applyGroup turns down cannot remove a group.
        const bool taken = peers.groups.applyGroup(n.group());
        if (taken && n.group().deleted()) {
            peers.groups.tearDownDisbandedGroup(n.group().gid());
        }
        account.rebuild();
    };
    handler.onGroupMemberUpdated = [this](const proto::GroupMemberUpdatedNotif& n) {
        onGroupMembersUpdated(n);
    };
    handler.onDialogUpdated = [this](const proto::DialogUpdatedNotif& n) { onDialogsUpdated(n); };
    handler.onMessageCreated = [this](const proto::MessageCreatedNotif& n) {
        onMessagesCreated(n);
    };
    handler.onSharedPreferenceUpdated = [&peers](const proto::SharedPreferenceUpdatedNotif& n) {
        if (n.hasPref()) {
            peers.preferences.writePreference(n.pref());
        }
    };
    handler.onEventCreated = [this](const proto::EventCreatedNotif& n) {
        _services.messages.applyEvents(n.events());
    };
    handler.onConnectionEstablished = [](const proto::ConnectionEstablishedNotif&) {};
    handler.onDuplicateSession = [logout](const proto::DuplicateSessionNotif&) { logout(); };
    auto& dialogs = _services.dialogs;
    handler.onMessageDelivered = [&dialogs](const proto::MessageDeliveredNotif& n) {
        // Delivery marks reach only a dialog whose bloc already exists; for others they are
        // dropped instead of creating one. The read and checked slots follow the same rule.
        if (auto* bloc = dialogs.existingBloc(n.dialogId())) {
            bloc->applyMessageDelivered(n.maxDeliveredMessageId());
        }
    };
    handler.onMessageRead = [&dialogs](const proto::MessageReadNotif& n) {
        if (auto* bloc = dialogs.existingBloc(n.dialogId())) {
            bloc->applyMessageRead(n.maxReadMessageId());
        }
    };
    handler.onMessageChecked = [&dialogs](const proto::MessageCheckedNotif& n) {
        if (auto* bloc = dialogs.existingBloc(n.dialogId())) {
            bloc->applyMessageChecked(n.maxCheckedMessageId());
        }
    };
}

void NotifDispatch::unregisterCallbacks() {
    // Replaces the whole handler, so callbacks that others have chained onto these slots go with
    // it.
    _services.account.notifications() = NotifHandler();
}

void NotifDispatch::onUserUpdated(const proto::UserUpdatedNotif& notif) {
    if (!notif.hasUser()) {
        return;
    }
    const proto::User& user = notif.user();
    // Memory, database and session all take the new record before the rebuild, so none of them is
    // behind when listeners run.
    _services.peers.users.applyUser(user);
    _services.account.db().upsertUser(user);
    _services.account.auth().refreshUser(user);
    _services.account.rebuild();
}

void NotifDispatch::onGroupMembersUpdated(const proto::GroupMemberUpdatedNotif& notif) {
    auto& peers = _services.peers;
    auto& db = _services.account.db();
    QSet<std::int64_t> touched;
    std::vector<std::int64_t> uids;
    for (const auto& member : notif.members()) {
        // Collected before the gid test: in a batch with gids 0 and 7 both users are hydrated,
        // while a batch with only gid 0 returns early and hydrates nobody.
        uids.push_back(member.uid());
        const std::int64_t gid = member.gid();
        if (gid == 0) {
            continue;
        }
        peers.groups.applyMemberDelta(gid, member);
        if (member.deleted()) {
            db.deleteGroupMembers(gid, {member.uid()});
        } else {
            db.upsertGroupMembers(gid, {member});
        }
        touched.insert(gid);
        // A membership change can name a group that is not held yet; its record is then fetched.
        if (!peers.groups.holdsGroup(gid)) {
            peers.groups.fetchGroup(gid);
        }
    }
    if (touched.isEmpty()) {
        return;
    }
    vexo::detach(peers.users.hydrateUsers(std::move(uids)));
    _services.account.rebuild();
}

void NotifDispatch::onDialogsUpdated(const proto::DialogUpdatedNotif& notif) {
    auto& dialogs = _services.dialogs;
    AccountSession& account = _services.account;
    for (const auto& incoming : notif.dialogs()) {
        // A false result ends the work for this dialog: no sync, no group fetch and no removal.
        if (!dialogs.applyDialog(incoming)) {
            continue;
        }
        if (!incoming.deleted()) {
            DialogBloc& bloc = dialogs.blocFor(incoming.dialogId());
            vexo::detach(bloc.sync());
            ensureGroup(bloc.dialog());
            continue;
        }
        const auto listed = dialogs.listed(incoming.dialogId());
        // The listed entry is preferred over the incoming one. If it has no group target, the next
        // call derives it from the dialog id, so "G-42" leads to group 42.
        proto::Dialog gone = listed ? *listed : incoming;
        proto::resolveGroupId(gone);
        const auto gid = targetGroupIdOf(gone);
        // Without a valid group that is held there is nothing to purge, so dropping the dialog is
        // enough.
        if (!gid || *gid < 1 || !_services.peers.groups.holdsGroup(*gid)) {
            dialogs.drop(incoming.dialogId());
            continue;
        }
        // The account's hook is asked first; when it returns true, the purge and drop below are
        // skipped.
        if (account.onRemovedFromGroup && account.onRemovedFromGroup(*gid, incoming, false)) {
            continue;
        }
        // Tested after the hook has run, so a retirement it caused is seen here.
        if (!account.retired()) {
            _services.peers.groups.purgeGroup(*gid);
            dialogs.drop(incoming.dialogId());
            account.rebuild();
        }
    }
    dialogs.sortDialogs();
    account.rebuild();
}

void NotifDispatch::onMessagesCreated(const proto::MessageCreatedNotif& notif) {
    auto& dialogs = _services.dialogs;
    bool resort = false;
    for (const auto& message : notif.messages()) {
        auto dialog = dialogs.listed(message.dialogId());
        if (!dialog) {
            // A message may name a dialog that is not listed yet. A bare entry gives it a place,
            // and resolving the id first lets ensureGroup fetch the group.
            proto::Dialog bare;
            bare.setDialogId(message.dialogId());
            proto::resolveGroupId(bare);
            dialogs.appendUnstored(std::move(bare));
            // Looked up again because `bare` has been moved away.
            dialog = dialogs.listed(message.dialogId());
        }
        ensureGroup(*dialog);
        // One true result is enough to ask for a sort, which runs once after the batch instead of
        // once per message.
        if (dialogs.blocFor(message.dialogId()).applyMessageCreated(message)) {
            resort = true;
        }
    }
    if (resort) {
        dialogs.sortDialogs();
    }
    _services.account.rebuild();
}

void NotifDispatch::ensureGroup(proto::Dialog& dialog) {
    // Writes the target into the caller's dialog, then fetches only for a positive gid whose group
    // is not held.
    proto::resolveGroupId(dialog);
    const auto gid = targetGroupIdOf(dialog);
    auto& groups = _services.peers.groups;
    if (gid && *gid > 0 && !groups.holdsGroup(*gid)) {
        groups.fetchGroup(*gid);
    }
}

} // namespace tovik
