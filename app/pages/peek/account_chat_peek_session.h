#pragma once

#include "app/pages/peek/chat_peek_session.h"

#include <QString>

#include <memory>

namespace tovik {

class AccountSession;
class AppSession;
class DialogBloc;

// The peek's view of one listed dialog of the account that was current when it was made: the
// dialog's state, loaded from the database on creation, and its text sends.
class AccountChatPeekSession final : public ChatPeekSession {
public:
    // Throws std::logic_error when the dialog is not listed.
    AccountChatPeekSession(AppSession& session, QString dialogId);

    vexo::Emitter& changes() override;
    bool current() const override;
    std::int64_t ownUid() const override;
    std::vector<PeekEntry> entries(const AppLocalizations& texts) override;
    void send(const QString& text, std::vector<proto::TextEntity> entities) override;

private:
    AppSession& _session;
    std::shared_ptr<AccountSession> _graph;
    QString _dialogId;
    DialogBloc* _bloc = nullptr;
};

} // namespace tovik
