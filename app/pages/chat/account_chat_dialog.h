#pragma once

#include "app/models/chat/chat_dialog.h"
#include "vexo/src/async/weak.h"

#include <QString>

#include <functional>
#include <memory>

namespace tovik {

class AccountSession;
class DialogBloc;

// The chat screen's dialog over an account graph: its `DialogBloc`, the users and groups the
// account holds, and the outgoing queue. The graph is shared so that a screen left open across a
// sign-out reads a graph that still exists (and is no longer current).
class AccountChatDialog final : public ChatDialog {
public:
    // Whether the user was removed from the dialog's group (the application keeps the marks).
    using RemovalTest = std::function<bool(const QString& dialogId)>;

    AccountChatDialog(std::shared_ptr<AccountSession> account, QString dialogId,
                      RemovalTest removed = {});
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

private:
    std::shared_ptr<AccountSession> _account;
    QString _dialogId;
    RemovalTest _removed;
    vexo::Weak<DialogBloc> _bloc;
};

} // namespace tovik
