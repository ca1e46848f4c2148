#pragma once

#include "app/models/composer/composer_suggestions.h"
#include "vexo/src/async/weak.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace tovik {

class AccountSession;

// The chat screen's mention and command candidates: every user the account knows (as mention
// candidates named by their username and carrying their uid), and the dialog's bot commands,
// loaded once per page through the account's shared, cached request. A failed load keeps the
// previous list (empty at first), writes a debug line and is asked again at the next "/".
class ChatSuggestionSource final : public ComposerSuggestionSource, public vexo::HasWeak {
public:
    using KnownUsers = std::function<std::vector<proto::User>()>;
    using ListCommands =
        std::function<QCoro::Task<std::vector<proto::BotCommand>>(QString dialogId)>;

    ChatSuggestionSource(QString dialogId, KnownUsers users, ListCommands commands);
    ~ChatSuggestionSource() override;

    std::vector<std::shared_ptr<Member>> knownMembers() const override;
    std::vector<proto::BotCommand> commands() const override { return _commands; }
    void loadCommands() override;

private:
    QCoro::Task<void> load();

    QString _dialogId;
    KnownUsers _users;
    ListCommands _listCommands;
    std::vector<proto::BotCommand> _commands;
    bool _loading = false;
    bool _loaded = false;
};

// Over the account's user service and bot commands service; the account must outlive it.
std::unique_ptr<ChatSuggestionSource> accountSuggestionSource(AccountSession& account,
                                                              QString dialogId);

} // namespace tovik
