#include "app/pages/chat/account_chat_dialog.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/groups/groups_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/models/message_mapper.h"
#include "app/services/pending_edit_manager.h"
#include "vexo/src/core/detach.h"

namespace tovik {
namespace {

// What a screen reads once the account's dialog states are gone: an empty dialog.
class GoneChatSource final : public MessageSource {
public:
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
    proto::Dialog _dialog;
};

const GoneChatSource& goneChatSource() {
    static const GoneChatSource source;
    return source;
}

const std::vector<proto::Message>& noChatMessages() {
    static const std::vector<proto::Message> none;
    return none;
}

DialogBloc* chatBlocOf(AccountSession& account, const QString& dialogId) {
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

AccountChatDialog::AccountChatDialog(std::shared_ptr<AccountSession> account, QString dialogId,
                                     RemovalTest removed)
    : _account(std::move(account)), _dialogId(std::move(dialogId)), _removed(std::move(removed)) {
    _bloc = vexo::weak(chatBlocOf(*_account, _dialogId));
}

AccountChatDialog::~AccountChatDialog() = default;

bool AccountChatDialog::holds(AccountSession& account, const QString& dialogId) {
    return chatBlocOf(account, dialogId) != nullptr;
}

const MessageSource& AccountChatDialog::source() {
    DialogBloc* bloc = _bloc.get();
    return bloc ? bloc->messageSource() : goneChatSource();
}

const std::vector<proto::Message>& AccountChatDialog::messages() {
    DialogBloc* bloc = _bloc.get();
    return bloc ? bloc->messages() : noChatMessages();
}

std::int64_t AccountChatDialog::ownUid() const {
    const auto& user = _account->auth().user();
    return user ? user->uid() : 0;
}

std::vector<vexo::Emitter*> AccountChatDialog::changeSources() {
    std::vector<vexo::Emitter*> sources{_account.get()};
    if (DialogBloc* bloc = _bloc.get()) {
        sources.push_back(bloc);
    }
    if (auto* edits = _account->services().find<PendingEditManager>()) {
        sources.push_back(edits);
    }
    return sources;
}

const std::vector<proto::Message>& AccountChatDialog::hydrate() {
    DialogBloc* bloc = _bloc.get();
    return bloc ? bloc->hydrateFromDb() : noChatMessages();
}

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
    return _removed && _removed(_dialogId);
}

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
        const auto gid = info.avatarId.value_or(0);
        if (const proto::Group* group = people.knownGroup(gid)) {
            info.groupHeld = true;
            info.memberCount = group->memberCount();
            info.muted = group->muteAll();
            info.mutedForMe = info.muted && group->ownerUid() != ownUid();
        }
    } else if (proto::isP2p(dialog) && info.avatarId) {
        info.peerUid = *info.avatarId;
        if (const auto* users = _account->services().find<UserService>()) {
            info.bot = users->isBotUser(info.peerUid);
            info.official = !info.bot && users->isOfficialUser(info.peerUid);
        }
    }
    return info;
}

void AccountChatDialog::sendText(const QString& text) {
    if (DialogBloc* bloc = _bloc.get()) {
        vexo::detach(bloc->enqueueMessage(EnqueueMessage::text(text)));
    }
}

} // namespace tovik
