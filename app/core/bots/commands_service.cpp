/*
 * Answers which commands a one-to-one dialog's bot offers, with a cache and a table of running
 * fetches between the callers and the network. A call to `list` returns the kept answer, joins the
 * running fetch through its promise, or starts a detached `fetch`, which runs `ask` and settles
 * that promise for its waiters. The empty answer for a dialog without a bot is kept as well.
 */
#include "app/core/bots/commands_service.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/core/users/user_service.h"
#include "app/net/client.h"
#include "shared/proto/messages/user_service.h"
#include "vexo/src/core/detach.h"

namespace tovik {

CommandsService::CommandsService(AccountSession& account, const UserService& users)
    : _account(account), _users(users) {}

QCoro::Task<CommandsService::Commands> CommandsService::list(QString dialogId) {
    if (const auto kept = _commandsByDialog.constFind(dialogId);
        kept != _commandsByDialog.constEnd()) {
        co_return Commands(*kept);
    }
    vexo::Promise<Commands> result;
    if (const auto running = _commandsInFlight.constFind(dialogId);
        running != _commandsInFlight.constEnd()) {
        result = *running;
    } else {
        // The fetch may settle at once (no bot on the other side) and forget its entry.
        _commandsInFlight.insert(dialogId, result);
        vexo::detach(fetch(dialogId, result));
    }
    co_return co_await result.result();
}

QCoro::Task<void> CommandsService::fetch(QString dialogId, vexo::Promise<Commands> result) {
    const auto self = vexo::weak(this);
    try {
        auto asking = ask(dialogId);
        Commands commands = co_await std::move(asking);
        if (self) {
            // Both tables are updated before the promise settles, so a caller that resumes and
            // calls `list` again finds the kept answer.
            _commandsInFlight.remove(dialogId);
            _commandsByDialog.insert(dialogId, commands);
        }
        // Settled even when the service is gone, or the waiters would hang; the promise lives in
        // this coroutine.
        result.complete(std::move(commands));
    } catch (...) {
        if (self) {
            _commandsInFlight.remove(dialogId);
        }
        result.fail(std::current_exception());
    }
}

// `dialogId` refers into the frame of `fetch`, which waits for this call. After the request's
// await no member is touched, so no weak check is needed.
QCoro::Task<CommandsService::Commands> CommandsService::ask(const QString& dialogId) {
    const auto dialog = _account.dialogServices().dialogs.listed(dialogId);
    const auto* peer = dialog ? std::get_if<proto::DialogTargetUid>(&dialog->target()) : nullptr;
    if (!peer || !_users.isBotUser(peer->uid)) {
        co_return Commands{};
    }
    proto::ListBotCommandsReq request;
    request.setUid(peer->uid);
    auto listing = _account.client().listBotCommands(request);
    const proto::ListBotCommandsResp answer = co_await std::move(listing);
    Commands commands = answer.botCommands();
    for (auto& command : commands) {
        // One leading slash goes: "/start" becomes "start".
        if (command.cmd().startsWith(u'/')) {
            command.setCmd(command.cmd().mid(1));
        }
    }
    co_return commands;
}

} // namespace tovik
