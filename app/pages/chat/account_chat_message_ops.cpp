/*
 * Carries out the message actions of a chat screen on top of an AccountChatDialog. Each call
 * fetches the dialog state from that dialog again, because the state can vanish while the screen
 * stays open. Questions then answer with an empty value, whereas deleting, pinning, unpinning and
 * forwarding throw so that the failure can be shown. Menu facts and pins are read from the state,
 * the session and the local database, and pinned records are mapped to display messages on the way
 * out.
 */
#include "app/pages/chat/account_chat_message_ops.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/pin_store.h"
#include "app/core/groups/account_people.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/models/message_mapper.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/services/outgoing_sends.h"
#include "app/services/pending_edit_manager.h"
#include "vexo/src/core/detach.h"

#include <stdexcept>

namespace tovik {
namespace {

// Builds the error without throwing it. The coroutines below throw it inside their bodies, so a
// caller meets it when it awaits the task.
std::runtime_error chatOpsGone() {
    return std::runtime_error("the chat's dialog is gone");
}

// Whether the stored member list names the user an admin (or the owner) of the group.
bool storedAsGroupAdmin(AccountSession& account, std::int64_t gid, std::int64_t uid) {
    // An unreadable database is logged and counts as not an admin, so the menu still opens with
    // fewer rights.
    try {
        for (const proto::GroupMember& member : account.db().getGroupMembers(gid)) {
            // Rows marked deleted are passed over, so a former admin gets no rights from an old
            // row. The first live row of the user decides.
            if (member.uid() == uid && !member.deleted()) {
                return member.role() == proto::GroupMemberRole::admin ||
                       member.role() == proto::GroupMemberRole::owner;
            }
        }
    } catch (const std::exception& error) {
        qDebug("[chat] member roles unreadable: %s", error.what());
    }
    return false;
}

} // namespace

// Keeps a reference, so the dialog has to outlive this object.
AccountChatMessageOps::AccountChatMessageOps(AccountChatDialog& dialog) : _dialog(dialog) {}

// The cast picks out dialogs backed by an account; another kind gives null, which callers must
// test for.
std::unique_ptr<ChatMessageOps> AccountChatMessageOps::of(ChatDialog& dialog) {
    if (auto* account = dynamic_cast<AccountChatDialog*>(&dialog)) {
        return std::make_unique<AccountChatMessageOps>(*account);
    }
    return nullptr;
}

// Collects what decides the entries of a message menu. With the state gone, only myUid is filled
// and the rest keeps its defaults.
MessageMenuContext AccountChatMessageOps::menuContext() {
    MessageMenuContext context;
    context.myUid = _dialog.ownUid();
    DialogBloc* bloc = _dialog.bloc();
    AccountSession& account = _dialog.account();
    if (!bloc || account.gone()) {
        return context;
    }
    const proto::Dialog& dialog = bloc->dialog();
    context.isGroup = proto::isGroup(dialog);
    MatrixRole role;
    if (context.isGroup) {
        const std::int64_t gid = proto::avatarId(dialog).value_or(0);
        const AccountPeople people = AccountPeople::of(account);
        if (const proto::Group* group = people.knownGroup(gid)) {
            role.ownsGroup = group->ownerUid() == context.myUid;
        }
        // An owner is not marked as admin as well, and the database is then not read. For example,
        // owner 7 asking as user 7 gives ownsGroup true and isGroupAdmin false.
        role.isGroupAdmin = !role.ownsGroup && storedAsGroupAdmin(account, gid, context.myUid);
    }
    const auto& me = account.auth().user();
    // Staff standing comes from the user record, apart from any group role, so it is set outside
    // groups too.
    role.isStaffUser = me && proto::isAdmin(&*me);
    context.column = matrixColumnOf(role);
    // The menu may keep this callback after the state has gone, so it holds a weak handle and then
    // answers false. isPinned asks the pins at each call, while pinsFull is fixed when the context
    // is built.
    const vexo::Weak<DialogBloc> held = vexo::weak(bloc);
    context.isPinned = [held](std::int64_t messageId) {
        DialogBloc* now = held.get();
        return now && now->pins().isPinned(messageId);
    };
    context.pinsFull = bloc->pins().full();
    return context;
}

std::optional<ChatPinnedMessage> AccountChatMessageOps::newestPin() {
    DialogBloc* bloc = _dialog.bloc();
    // Pins are offered for group dialogs only; other kinds give an empty answer here and in
    // livePins.
    if (!bloc || _dialog.account().gone() || !proto::isGroup(bloc->dialog())) {
        return std::nullopt;
    }
    const std::optional<proto::Message> newest = bloc->pins().newest();
    if (!newest) {
        return std::nullopt;
    }
    const MessageMapper mapper(bloc->messageSource(), l10n());
    // Returns the id beside the mapped message, so the caller can act on the pin without reading
    // the id back out of the display form.
    return ChatPinnedMessage{newest->messageId(), mapper.toMessage(*newest)};
}

std::vector<ChatPinnedMessage> AccountChatMessageOps::livePins() {
    std::vector<ChatPinnedMessage> pins;
    DialogBloc* bloc = _dialog.bloc();
    if (!bloc || _dialog.account().gone() || !proto::isGroup(bloc->dialog())) {
        return pins;
    }
    const MessageMapper mapper(bloc->messageSource(), l10n());
    // Keeps the order in which the pin store lists its live pins.
    for (const proto::Message& pinned : bloc->pins().live()) {
        pins.push_back(ChatPinnedMessage{pinned.messageId(), mapper.toMessage(pinned)});
    }
    return pins;
}

int AccountChatMessageOps::pinCount() {
    DialogBloc* bloc = _dialog.bloc();
    return bloc ? bloc->pins().count() : 0;
}

// True while the state knows a pending state for this client id, whatever that state is.
bool AccountChatMessageOps::queued(const QString& clientMessageId) {
    DialogBloc* bloc = _dialog.bloc();
    return bloc && bloc->pendingStateFor(clientMessageId).has_value();
}

bool AccountChatMessageOps::withdraw(const QString& clientMessageId) {
    DialogBloc* bloc = _dialog.bloc();
    // False means nothing was withdrawn, either because the state is gone or because cancelSend
    // declined.
    return bloc && bloc->cancelSend(clientMessageId);
}

QCoro::Task<void> AccountChatMessageOps::deleteSent(std::vector<std::int64_t> ids,
                                                    bool forEveryone) {
    DialogBloc* bloc = _dialog.bloc();
    if (!bloc) {
        throw chatOpsGone();
    }
    co_await bloc->deleteMessages(std::move(ids), forEveryone);
}

QCoro::Task<void> AccountChatMessageOps::pin(std::int64_t messageId, bool notifyAll) {
    DialogBloc* bloc = _dialog.bloc();
    if (!bloc) {
        throw chatOpsGone();
    }
    co_await bloc->pin(messageId, notifyAll);
}

QCoro::Task<void> AccountChatMessageOps::unpin(std::int64_t messageId) {
    DialogBloc* bloc = _dialog.bloc();
    if (!bloc) {
        throw chatOpsGone();
    }
    co_await bloc->unpin(messageId);
}

// Finds the stored record behind a displayed message and returns a copy of it.
std::optional<proto::Message> AccountChatMessageOps::heldWire(const Message& message) {
    DialogBloc* bloc = _dialog.bloc();
    if (!bloc) {
        return std::nullopt;
    }
    // A message id settles the search: if no record is held under it, the client id is not tried.
    if (message.id) {
        return bloc->held(*message.id);
    }
    if (message.clientMessageId) {
        // Without a message id the held messages are walked in order, and the first one with the
        // same client id is taken.
        for (const proto::Message& held : bloc->messages()) {
            if (held.clientMessageId() == *message.clientMessageId) {
                return held;
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<void> AccountChatMessageOps::forwardTo(QString dialogId,
                                                   std::vector<proto::Message> messages) {
    // Needs the account but not this dialog's state, because the messages are passed in and go to
    // another dialog.
    if (_dialog.account().gone()) {
        throw chatOpsGone();
    }
    // Lives in the coroutine's own frame, so it stays valid until the forward has finished.
    OutgoingSends sends(_dialog.account());
    co_await sends.forward(std::move(dialogId), std::move(messages));
}

} // namespace tovik
