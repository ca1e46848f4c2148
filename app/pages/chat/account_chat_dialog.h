#pragma once

#include "app/models/chat/chat_dialog.h"
#include "app/pages/chat/chat_search.h"
#include "vexo/src/async/weak.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class AccountSession;
class DialogBloc;

// The chat screen's dialog over an account graph: its `DialogBloc`, the users and groups the
// account holds, and the outgoing queue. The graph is shared so that a screen left open across a
// sign-out reads a graph that still exists (and is no longer current).
class AccountChatDialog final : public ChatDialog {
public:
    AccountChatDialog(std::shared_ptr<AccountSession> account, QString dialogId);
    ~AccountChatDialog() override;

    // Whether the account holds the dialog (listed or already with a state).
    static bool holds(AccountSession& account, const QString& dialogId);

    AccountSession& account() const { return *_account; }
    // Null once the account's dialog states are gone (signed out).
    DialogBloc* bloc() const { return _bloc.get(); }

    const MessageSource& source() override;
    const std::vector<proto::Message>& messages() override;
    std::int64_t ownUid() const override;
    std::vector<vexo::Emitter*> changeSources() override;
    const std::vector<proto::Message>& hydrate() override;
    QCoro::Task<void> refresh() override;
    void bindViewer(ChatViewer& viewer) override;
    void unbindViewer(ChatViewer& viewer) override;
    void readShown() override;
    QCoro::Task<void> markRead(std::int64_t messageId) override;
    bool removedFromGroup() const override;
    ChatHeaderInfo header() const override;
    void sendText(const QString& text) override;
    void retrySend(const QString& clientMessageId) override;
    std::int64_t unreadCount() const override;
    int unreadChats() const override;
    std::int64_t memberStamp() const override;
    QCoro::Task<void> loadMembers() override;
    void forgetIfRemoved() override;

    // Whether the signed-in user is the group's owner or one of its admins. An admin of a
    // group that hides its members is recognised only once this screen loaded the list.
    bool isGroupAdmin() const;

private:
    std::optional<std::int64_t> groupId() const;

    std::shared_ptr<AccountSession> _account;
    QString _dialogId;
    vexo::Weak<DialogBloc> _bloc;
    // Set by a completed member load; shared with a load that may end after the screen went.
    std::shared_ptr<bool> _membersLoaded = std::make_shared<bool>(false);
};

// What the in-chat search of a dialog reads in the account: its database, through a read-only
// connection of its own for each page, and its users.
ChatSearchServices accountChatSearch(std::shared_ptr<AccountSession> account, QString dialogId);

// The group whose details the chat of `dialogId` opens: held, or loaded with the group list
// when it is not; none when the dialog is no group's or the group cannot be found.
QCoro::Task<std::optional<std::int64_t>> chatGroupToOpen(std::shared_ptr<AccountSession> account,
                                                         QString dialogId);

// Whether the signed-in user may open the profile of `uid` from a chat: staff may open any,
// others only official accounts.
bool chatMayOpenProfile(AccountSession& account, std::int64_t uid);

} // namespace tovik
