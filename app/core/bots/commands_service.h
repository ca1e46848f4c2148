#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace tovik {

class AccountSession;
class UserService;

// The commands of the bot on the other side of a one-to-one dialog, for the composer's
// suggestions. The service is asked once per dialog in this graph and the answer is kept; any
// other dialog gets an empty list without a request.
class CommandsService : public vexo::HasWeak {
public:
    using Commands = std::vector<proto::BotCommand>;

    CommandsService(AccountSession& account, const UserService& users);

    // A failure reaches every caller waiting for that fetch, and the next call asks again.
    QCoro::Task<Commands> list(QString dialogId);

private:
    QCoro::Task<void> fetch(QString dialogId, vexo::Promise<Commands> result);
    QCoro::Task<Commands> ask(const QString& dialogId);

    AccountSession& _account;
    const UserService& _users;
    QHash<QString, Commands> _commandsByDialog;
    QHash<QString, vexo::Promise<Commands>> _commandsInFlight;
};

} // namespace tovik
