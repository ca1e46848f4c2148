#pragma once

#include "app/core/dialogs/outgoing_records.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace tovik {

// The outgoing queue as a dialog hands messages to it. The queue (app/services) implements it;
// the account wiring gives it to the dialog services.
class OutgoingQueue {
public:
    virtual ~OutgoingQueue() = default;

    // The client message id once the placeholder and the row exist; the send goes on after.
    virtual QCoro::Task<QString> enqueue(QString dialogId, EnqueueMessage request) = 0;
    virtual QCoro::Task<std::vector<QString>> enqueueAll(QString dialogId,
                                                         std::vector<EnqueueMessage> requests) = 0;
    // Sends a FailedSend message again: the stored message, or none when it fails again, is
    // withdrawn or echoed, or was not in FailedSend.
    virtual QCoro::Task<std::optional<proto::Message>> retrySend(QString dialogId,
                                                                 QString clientMessageId) = 0;
    // False (and nothing changes) while the message is on the wire; else it is withdrawn. The
    // caller removes the placeholder.
    virtual bool cancel(const QString& dialogId, const QString& clientMessageId) = 0;
    // The live state, or none when the message is not live.
    virtual std::optional<PendingSendState> stateFor(const QString& clientMessageId) const = 0;
};

} // namespace tovik
