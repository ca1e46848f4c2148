// The dialog's entry points into the outgoing queue.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/outgoing_queue.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

OutgoingQueue& queueOf(const DialogServices& services) {
    if (!services.outgoing) {
        throw std::logic_error("DialogBloc: no outgoing queue is wired");
    }
    return *services.outgoing;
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
    const OutgoingQueue* queue = _services.outgoing;
    return queue ? queue->stateFor(clientMessageId) : std::nullopt;
}

} // namespace tovik
