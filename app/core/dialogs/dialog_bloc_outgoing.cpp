// The dialog's entry points into the outgoing queue.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/services/pending_message_manager.h"

#include <algorithm>

namespace tovik {
namespace {

PendingMessageManager& queueOf(DialogServices& services) {
    return services.account.services().get<PendingMessageManager>();
}

} // namespace

QCoro::Task<QString> DialogBloc::enqueueMessage(EnqueueMessage request) {
    return queueOf(_services).enqueue(dialogId(), std::move(request));
}

QCoro::Task<std::vector<QString>>
DialogBloc::enqueueMessages(std::vector<EnqueueMessage> requests) {
    return queueOf(_services).enqueueAll(dialogId(), std::move(requests));
}

QCoro::Task<std::optional<proto::Message>> DialogBloc::retrySend(QString clientMessageId) {
    return queueOf(_services).retrySend(dialogId(), std::move(clientMessageId));
}

bool DialogBloc::cancelSend(const QString& clientMessageId) {
    if (!queueOf(_services).cancel(dialogId(), clientMessageId)) {
        return false;
    }
    std::erase_if(messages(), [&](const proto::Message& m) {
        return m.messageId() == 0 && m.clientMessageId() == clientMessageId;
    });
    notify();
    return true;
}

std::optional<PendingSendState> DialogBloc::pendingStateFor(const QString& clientMessageId) const {
    const auto* queue = _services.account.services().find<PendingMessageManager>();
    return queue ? queue->stateFor(clientMessageId) : std::nullopt;
}

} // namespace tovik
