/*
 * Feeds a chat screen from one account: messages, header facts, unread counts, sends, member loads
 * and group removal. The dialog's state is looked up once, at construction, and kept through a
 * weak handle, while the account itself is held by a shared pointer. When the state is gone, reads
 * fall back to empty values and actions do nothing. Group questions go through groupId, which the
 * member stamp, the admin test and the member load build on. The free functions at the end work
 * from an account without a dialog object: they supply in-chat search, find the group to open and
 * decide on profile access.
 */
#include "app/pages/chat/account_chat_dialog.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/models/chat_actions/in_chat_search_model.h"
#include "app/models/message_mapper.h"
#include "app/net/rpc_exceptions.h"
#include "app/services/pending_edit_manager.h"
#include "app/services/pending_message_manager.h"
#include "vexo/src/core/detach.h"

namespace tovik {
namespace {

// What a screen reads once the account's dialog states are gone: an empty dialog.
class GoneChatSource final : public MessageSource {
public:
    // Zero stands for nobody signed in, the same answer AccountChatDialog::ownUid gives when the
    // session has no user.
    std::int64_t ownUid() const override { return 0; }
    const proto::User* knownUser(std::int64_t) const override { return nullptr; }
    const proto::Dialog& dialog() const override { return _dialog; }
    const proto::Message* heldMessage(std::int64_t) const override { return nullptr; }
    std::optional<QList<UrlMatch>> linkSpansOf(const proto::Message&) const override {
        return std::nullopt;
    }
    bool draws(const proto::Message&) const override { return false; }
    std::optional<PendingSendState> pendingStateFor(const QString&) const override {
        return std::nullopt;
    }
    std::optional<QByteArray> editInFlight(std::int64_t) const override { return std::nullopt; }
    std::optional<QString> previewOf(const proto::Message&,
                                     const AppLocalizations&) const override {
        return std::nullopt;
    }

private:
    // Stays default-constructed; dialog() hands out a reference to it, so it has to live as long
    // as the source does.
    proto::Dialog _dialog;
};

// One shared instance for the whole process. Callers keep a reference to it, which a temporary
// could not support; the same goes for the empty list below.
const GoneChatSource& goneChatSource() {
    static const GoneChatSource source;
    return source;
}

const std::vector<proto::Message>& noChatMessages() {
    static const std::vector<proto::Message> none;
    return none;
}

// Finds the dialog's state for the constructor, for holds and for chatGroupToOpen. An existing
// state wins; otherwise blocFor is asked only when the dialog is listed, so an unknown id gives
// null.
DialogBloc* chatBlocOf(AccountSession& account, const QString& dialogId) {
    // These tests come before dialogServices() is touched. The catch below covers just the case of
    // an account that passes them while its dialog services cannot be reached yet.
    if (account.gone() || !account.bound()) {
        return nullptr;
    }
    try {
        DialogsService& dialogs = account.dialogServices().dialogs;
        if (DialogBloc* existing = dialogs.existingBloc(dialogId)) {
            return existing;
        }
        return dialogs.listed(dialogId) ? &dialogs.blocFor(dialogId) : nullptr;
    } catch (const std::logic_error&) {
        return nullptr; // the dialog services are not wired yet
    }
}

} // namespace

// An object built while the lookup gives null stays without a state, even if the dialog is listed
// later. Build a new one to pick that state up.
AccountChatDialog::AccountChatDialog(std::shared_ptr<AccountSession> account, QString dialogId)
    : _account(std::move(account)), _dialogId(std::move(dialogId)) {
    // Reads the members, because both parameters were moved from in the initialiser list. The weak
    // handle does not keep the state alive, so methods that need it fetch and test it at each
    // call.
    _bloc = vexo::weak(chatBlocOf(*_account, _dialogId));
}

AccountChatDialog::~AccountChatDialog() = default;

// Runs the same lookup as the constructor, so true means that an AccountChatDialog built at this
// moment would find a state. It may ask for the state of a listed dialog that has none yet.
bool AccountChatDialog::holds(AccountSession& account, const QString& dialogId) {
    return chatBlocOf(account, dialogId) != nullptr;
}

// The reference belongs to the dialog state or to the shared empty source. Ask again after a wait
// instead of keeping it, since the state can go in between.
const MessageSource& AccountChatDialog::source() {
    DialogBloc* bloc = _bloc.get();
    return bloc ? bloc->messageSource() : goneChatSource();
}

const std::vector<proto::Message>& AccountChatDialog::messages() {
    DialogBloc* bloc = _bloc.get();
    return bloc ? bloc->messages() : noChatMessages();
}

// Comes from the session, not from the dialog state, so it can still answer after that state has
// gone. Without a signed-in user it is 0.
std::int64_t AccountChatDialog::ownUid() const {
    const auto& user = _account->auth().user();
    return user ? user->uid() : 0;
}

// The pointers are borrowed. The account comes first and is present in every result; the dialog
// state and the two managers are added when they exist at the time of the call.
std::vector<vexo::Emitter*> AccountChatDialog::changeSources() {
    std::vector<vexo::Emitter*> sources{_account.get()};
    if (DialogBloc* bloc = _bloc.get()) {
        sources.push_back(bloc);
    }
    if (auto* edits = _account->services().find<PendingEditManager>()) {
        sources.push_back(edits);
    }
    // A queued message failing or going out again changes no held record, only its state.
    if (auto* queue = _account->services().find<PendingMessageManager>()) {
        sources.push_back(queue);
    }
    return sources;
}

const std::vector<proto::Message>& AccountChatDialog::hydrate() {
    DialogBloc* bloc = _bloc.get();
    return bloc ? bloc->hydrateFromDb() : noChatMessages();
}

// Without a state the task ends at once and without an error, so a caller cannot tell a skipped
// refresh from a finished one. markRead behaves the same way.
QCoro::Task<void> AccountChatDialog::refresh() {
    if (DialogBloc* bloc = _bloc.get()) {
        co_await bloc->refreshMessages();
    }
}

void AccountChatDialog::bindViewer(ChatViewer& viewer) {
    if (DialogBloc* bloc = _bloc.get()) {
        bloc->bindViewer(viewer);
    }
}

void AccountChatDialog::unbindViewer(ChatViewer& viewer) {
    if (DialogBloc* bloc = _bloc.get()) {
        bloc->unbindViewer(viewer);
    }
}

void AccountChatDialog::readShown() {
    if (DialogBloc* bloc = _bloc.get()) {
        bloc->readShown();
    }
}

QCoro::Task<void> AccountChatDialog::markRead(std::int64_t messageId) {
    if (DialogBloc* bloc = _bloc.get()) {
        co_await bloc->markRead(messageId);
    }
}

bool AccountChatDialog::removedFromGroup() const {
    const DialogBloc* bloc = _bloc.get();
    return bloc && bloc->removal().has_value();
}

// Fills a snapshot from the dialog record and from the groups and users the account holds; it
// loads nothing. A field whose source is missing keeps its default.
ChatHeaderInfo AccountChatDialog::header() const {
    ChatHeaderInfo info;
    DialogBloc* bloc = _bloc.get();
    if (!bloc || _account->gone()) {
        return info;
    }
    const proto::Dialog& dialog = bloc->dialog();
    const AccountPeople people = AccountPeople::of(*_account);
    info.title = dialogTitle(people, dialog);
    info.avatarId = proto::avatarId(dialog);
    info.avatarFile = proto::dialogAvatarFile(people, dialog);
    info.group = proto::isGroup(dialog);
    if (info.group) {
        // For a group dialog the avatar id serves as the group id. With no id, 0 is looked up, and
        // groupHeld is set only if a group comes back.
        const auto gid = info.avatarId.value_or(0);
        if (const proto::Group* group = people.knownGroup(gid)) {
            info.groupHeld = true;
            info.memberCount = group->memberCount();
            info.muted = group->muteAll();
            // The group-wide mute spares admins and the owner. With muteAll on, an ordinary member
            // gets muted and mutedForMe both true, while an admin gets muted true and mutedForMe
            // false.
            info.mutedForMe = info.muted && !isGroupAdmin();
        }
    } else if (proto::isP2p(dialog) && info.avatarId) {
        info.peerUid = *info.avatarId;
        if (const auto* users = _account->services().find<UserService>()) {
            info.bot = users->isBotUser(info.peerUid);
            // A bot is not reported as official: the second lookup runs only when the first said
            // no, so the two flags are never both true here.
            info.official = !info.bot && users->isOfficialUser(info.peerUid);
        }
    }
    return info;
}

void AccountChatDialog::sendText(const QString& text) {
    if (DialogBloc* bloc = _bloc.get()) {
        // Returns before the send has finished, so the caller learns nothing of the result from
        // this call.
        vexo::detach(bloc->enqueueMessage(EnqueueMessage::text(text)));
    }
}

std::int64_t AccountChatDialog::unreadCount() const {
    DialogBloc* bloc = _bloc.get();
    return bloc && !_account->gone() ? bloc->dialog().unreadCount() : 0;
}

int AccountChatDialog::unreadChats() const {
    // A dialog state exists only while the account's dialog services do.
    if (!_bloc.get() || _account->gone()) {
        return 0;
    }
    // Counts over the account's whole dialog list, whereas unreadCount reads the number of this
    // one dialog.
    return unreadDialogsCount(_account->dialogServices().dialogs.dialogs());
}

void AccountChatDialog::retrySend(const QString& clientMessageId) {
    if (DialogBloc* bloc = _bloc.get(); bloc && !_account->gone()) {
        vexo::detach(bloc->retrySend(clientMessageId));
    }
}

// Answers with a positive id or nothing, so callers can dereference it without a range test. A
// dialog that is no group, has no id, or has id 0 or below gives nothing.
std::optional<std::int64_t> AccountChatDialog::groupId() const {
    DialogBloc* bloc = _bloc.get();
    if (!bloc || _account->gone()) {
        return std::nullopt;
    }
    // Works on a copy, because resolveGroupId may change the record it is given and the state's
    // own dialog must stay as it is. The kind is tested after that step, on the resolved record.
    proto::Dialog dialog = bloc->dialog();
    proto::resolveGroupId(dialog);
    if (!proto::isGroup(dialog)) {
        return std::nullopt;
    }
    const auto gid = proto::avatarId(dialog);
    return gid && *gid > 0 ? gid : std::nullopt;
}

// Gives the held group's memberUpdated value, or 0 when there is no group id, no groups service or
// no held group. A caller can compare two stamps to notice a change of members.
std::int64_t AccountChatDialog::memberStamp() const {
    const auto gid = groupId();
    const auto* groups = gid ? _account->services().find<GroupsService>() : nullptr;
    const proto::Group* group = groups ? groups->group(*gid) : nullptr;
    return group ? group->memberUpdated() : 0;
}

// Decides from held data without loading, cheapest test first: the group's owner field, then the
// cached member list. Missing data gives false, so the answer can turn true after loadMembers.
bool AccountChatDialog::isGroupAdmin() const {
    const auto gid = groupId();
    const auto* groups = gid ? _account->services().find<GroupsService>() : nullptr;
    const proto::Group* group = groups ? groups->group(*gid) : nullptr;
    if (!group) {
        return false;
    }
    const std::int64_t me = ownUid();
    // The owner is known from the group record itself and needs no member list, so this stands
    // ahead of the hidden-members test.
    if (group->ownerUid() == me) {
        return true;
    }
    // When members are hidden, a cached list counts only after this screen's own load succeeded.
    // Without this test a list cached earlier could still name the user an admin.
    if (group->hideMembers() && !*_membersLoaded) {
        return false;
    }
    auto* members = _account->services().find<GroupMembersService>();
    const auto list = members ? members->cached(*gid) : nullptr;
    if (!list) {
        return false;
    }
    for (const proto::GroupMember& member : *list) {
        if (member.uid() == me) {
            return member.role() == proto::GroupMemberRole::admin ||
                   member.role() == proto::GroupMemberRole::owner;
        }
    }
    return false;
}

// Fetches the member list into the members service and records success in the shared flag that
// isGroupAdmin reads. Failures do not reach the caller.
QCoro::Task<void> AccountChatDialog::loadMembers() {
    const auto gid = groupId();
    if (!gid || !_account->services().find<GroupsService>() ||
        !_account->services().find<GroupsService>()->group(*gid)) {
        co_return; // only a group the account holds
    }
    // The load may end after this screen went: it holds what it writes.
    const std::shared_ptr<AccountSession> account = _account;
    // Copies the pointer, not the value: a write after the wait reaches the same flag the screen
    // reads, and has a valid target if the screen is gone.
    const std::shared_ptr<bool> loaded = _membersLoaded;
    auto* members = account->services().find<GroupMembersService>();
    if (!members) {
        co_return;
    }
    // The service may go away during the wait even though the account object is held, so it is
    // tested through this handle before it is used again.
    const vexo::Weak<GroupMembersService> guard = vexo::weak(members);
    try {
        co_await members->list(*gid);
        *loaded = true;
    } catch (const RpcServerException& refusal) {
        // The group is looked up anew, since the one found before the wait may have been replaced
        // or dropped.
        const auto* groups = account->gone() ? nullptr : account->services().find<GroupsService>();
        const proto::Group* group = groups ? groups->group(*gid) : nullptr;
        // A 403 counts as a refusal only while the group hides its members. The cached list is
        // then dropped together with the flag, so a role read from it earlier no longer applies.
        // Other server errors change nothing.
        if (refusal.code() == 403 && group && group->hideMembers()) {
            *loaded = false;
            if (guard) {
                guard->forget(*gid);
            }
        }
    } catch (...) {
        // Other failures leave what was known.
    }
}

// Drops the dialog and its group from the account once the state carries a removal mark. Without
// such a mark it changes nothing.
void AccountChatDialog::forgetIfRemoved() {
    // Falls back to the id inside the dialog id when the record gives no group. If neither yields
    // one, the value is 0 and the test below stops the work.
    const auto gid = groupId().value_or(proto::gidFromDialogId(_dialogId).value_or(0));
    if (!removedFromGroup() || gid <= 0 || _account->gone() || !_account->bound()) {
        return;
    }
    // The removal mark stands until the user is back in the group; it goes with the dialog.
    DialogsService& dialogs = _account->dialogServices().dialogs;
    if (auto* groups = _account->services().find<GroupsService>()) {
        groups->purge(gid);
    }
    // The group id and the removal mark are read above, since the dialog state may not outlive
    // this call. The rebuild comes last, when both the group and the dialog are out.
    dialogs.drop(_dialogId);
    _account->rebuild();
}

// Bundles the callbacks in-chat search needs. An account that is gone or not bound yields an empty
// bundle, so callers must test a member before using it.
ChatSearchServices accountChatSearch(std::shared_ptr<AccountSession> account, QString dialogId) {
    ChatSearchServices services;
    if (account->gone() || !account->bound()) {
        return services;
    }
    // Without an open database file the search member stays unset, while the sender callbacks are
    // still supplied.
    if (const auto& file = account->db().file()) {
        services.search = storedInChatSearch(file->dataRoot, file->uid, dialogId);
    }
    // The callbacks hold the account weakly: a bundle that a search page keeps does not prolong
    // the session. Each call locks it and tests that it is still current.
    const std::weak_ptr<AccountSession> weakAccount = account;
    services.sender = [weakAccount](std::int64_t uid) {
        ChatSearchSender sender;
        const auto held = weakAccount.lock();
        const UserService* users =
            held && !held->gone() ? held->services().find<UserService>() : nullptr;
        const proto::User* user = users ? users->user(uid) : nullptr;
        // Runs with a null user too, so the name then has to come from the uid alone.
        sender.name = proto::displayName(user, uid);
        if (users) {
            sender.bot = users->isBotUser(uid);
            sender.official = !sender.bot && users->isOfficialUser(uid);
        }
        if (user) {
            sender.avatarFile = proto::avatarFile(*user);
        }
        return sender;
    };
    // Looks up the named users in bulk. False is the answer when the account is gone or has no
    // user service; the local shared pointer keeps the account alive until hydrate ends.
    services.nameSenders = [weakAccount](std::vector<std::int64_t> uids) -> QCoro::Task<bool> {
        const auto held = weakAccount.lock();
        UserService* users = held && !held->gone() ? held->services().find<UserService>() : nullptr;
        if (!users) {
            co_return false;
        }
        co_return co_await users->hydrate(std::move(uids));
    };
    return services;
}

// Both parameters are taken by value so that they live in the coroutine across the wait. The id
// comes from the dialog id first and is replaced by the record's own when that resolves to a
// group.
QCoro::Task<std::optional<std::int64_t>> chatGroupToOpen(std::shared_ptr<AccountSession> account,
                                                         QString dialogId) {
    std::optional<std::int64_t> gid = proto::gidFromDialogId(dialogId);
    if (DialogBloc* bloc = chatBlocOf(*account, dialogId)) {
        proto::Dialog dialog = bloc->dialog();
        proto::resolveGroupId(dialog);
        if (const auto resolved = proto::avatarId(dialog); resolved && proto::isGroup(dialog)) {
            gid = resolved;
        }
    }
    if (!gid || *gid <= 0 || account->gone()) {
        co_return std::nullopt;
    }
    auto* groups = account->services().find<GroupsService>();
    if (!groups) {
        co_return std::nullopt;
    }
    // A group already held is answered without waiting for the group list.
    if (groups->group(*gid)) {
        co_return gid;
    }
    try {
        co_await groups->ensureGroup(*gid);
    } catch (...) {
        co_return std::nullopt; // the group list could not be loaded: nothing opens
    }
    // The account is held by this coroutine; a retired one answers nothing.
    if (account->gone()) {
        co_return std::nullopt;
    }
    // Fetched again because the pointer from before the wait may be stale. Loading without an
    // error is not enough: the group must now be held.
    groups = account->services().find<GroupsService>();
    if (groups && groups->group(*gid)) {
        co_return gid;
    }
    co_return std::nullopt;
}

bool chatMayOpenProfile(AccountSession& account, std::int64_t uid) {
    if (account.gone()) {
        return false;
    }
    if (account.isBEnd()) {
        return true;
    }
    const auto* users = account.services().find<UserService>();
    // Users who fail the isBEnd test get through only for a uid whose held record passes isAdmin.
    // Without a user service the answer is no.
    return users && proto::isAdmin(users->user(uid));
}

} // namespace tovik
