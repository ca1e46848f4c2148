// Rebuilding the queue from its stored rows at start-up.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/services/pending_message_manager.h"

#include <algorithm>

namespace tovik {

void PendingMessageManager::seedFromDb(const QString& dialogId, const std::vector<Row>& rows) {
    if (rows.empty()) {
        return;
    }
    auto& services = dialogServices();
    auto& list = services.messages.listFor(dialogId);
    for (const auto& row : rows) {
        if (row.enqueueSeq >= _seq) {
            _seq = row.enqueueSeq + 1;
        }
        auto context = std::make_shared<PendingMessageContext>();
        context->clientMessageId = row.clientMessageId;
        context->seq = row.enqueueSeq;
        context->dialogId = row.dialogId;
        // A restored video remakes its thumbnail from the poster it was stored with.
        context->poster = vexo::Promise<std::optional<QByteArray>>();
        context->poster->complete(row.poster);
        // Only a parked row goes out again by itself; one that may have reached the wire
        // waits for the user, who sees it failed.
        context->state = row.state == PendingSendState::WaitingForNetwork
                             ? PendingSendState::WaitingForNetwork
                             : PendingSendState::FailedSend;
        _contexts.insert(row.clientMessageId, context);
        const bool shown = std::any_of(list.begin(), list.end(), [&](const proto::Message& m) {
            return m.clientMessageId() == row.clientMessageId;
        });
        if (!shown) {
            list.push_back(placeholderOf(*context, row.createdAt, row.content));
        }
    }
    services.messages.sortDialog(dialogId);
    notifyListeners();
}

void PendingMessageManager::restoreFromDb() {
    auto& dialogs = dialogServices().dialogs;
    for (const auto& queue : _account.db().getAllPendingMessages()) {
        if (!dialogs.listed(queue.dialogId)) {
            continue;
        }
        dialogs.blocFor(queue.dialogId);
        seedFromDb(queue.dialogId, queue.messages);
    }
    // Read during a sign-in on a link that is already authenticated: no change of the flag will
    // come to send the parked messages, so they go now.
    if (authenticated() && _wasAuthenticated) {
        flushWaitingForNetwork();
    }
}

} // namespace tovik
