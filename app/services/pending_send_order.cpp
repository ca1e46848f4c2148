// The order of a dialog's sends: its single upload slot and the places its media sends hold in
// the wire chain.

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/services/pending_message_manager.h"

#include <algorithm>

namespace tovik {

// Refuses while another message holds the dialog's slot or an earlier one is waiting or uploading.
// With seq 4 uploading, seq 5 is refused; with seq 4 in FailedSend and the slot free, it may
// begin. Holding the slot oneself is no obstacle, so asking again is harmless.
bool PendingMessageManager::canBeginUpload(const QString& clientMessageId) const {
    const auto found = _contexts.find(clientMessageId);
    if (found == _contexts.end()) {
        return false;
    }
    const auto& context = **found;
    if (const auto holder = _uploadSlots.find(context.dialogId);
        holder != _uploadSlots.end() && *holder != clientMessageId) {
        return false;
    }
    return std::none_of(_contexts.begin(), _contexts.end(), [&](const Context& other) {
        return other->dialogId == context.dialogId && other->seq < context.seq &&
               (other->state == PendingSendState::WaitingForUploadToStart ||
                other->state == PendingSendState::Uploading);
    });
}

bool PendingMessageManager::acquireSlot(const Context& context) {
    if (!canBeginUpload(context->clientMessageId)) {
        return false;
    }
    _uploadSlots.insert(context->dialogId, context->clientMessageId);
    return true;
}

// Picks the waiting message with the lowest seq, as the walk over _contexts need not follow it.
// The slot is not taken here.
void PendingMessageManager::kickWaiting(const QString& dialogId) {
    if (_uploadSlots.contains(dialogId)) {
        return;
    }
    Context next;
    for (const auto& context : std::as_const(_contexts)) {
        if (context->dialogId == dialogId &&
            context->state == PendingSendState::WaitingForUploadToStart &&
            (!next || context->seq < next->seq)) {
            next = context;
        }
    }
    if (!next) {
        return;
    }
    const auto row = _account.db().getPendingMessage(dialogId, next->clientMessageId);
    if (!row || !row->uploadId) {
        return;
    }
    // A staged upload is continued from its record; without one, the media must still be in the
    // request to be prepared again. With neither, nothing is started.
    if (_account.db().getPendingUpload(*row->uploadId)) {
        failOnThrow(next, [&] { maybeBeginUpload(next); });
    } else if (next->request && std::holds_alternative<EnqueueMedia>(next->request->kind)) {
        failOnThrow(next, [&] { maybeBeginMedia(next); });
    }
}

void PendingMessageManager::releaseSlotAndKick(const Context& context) {
    // The empty handoff lets this message's step in the wire chain finish; otherwise it would wait
    // on and hold back the dialog's later media.
    if (context->wireSlot) {
        context->wireSlot->complete(std::nullopt);
    }
    // Only the message's own slot is freed, and before the kick, because kickWaiting returns at
    // once while the dialog has a holder.
    if (const auto holder = _uploadSlots.find(context->dialogId);
        holder != _uploadSlots.end() && *holder == context->clientMessageId) {
        _uploadSlots.erase(holder);
    }
    if (!disposed()) {
        kickWaiting(context->dialogId);
    }
}

// Takes the place in the dialog's wire order now and fills it later: the chained step sleeps until
// handOff brings the checksum and file id or releaseSlotAndKick gives it up. A result that arrives
// early waits in the promise until the steps ahead have ended.
void PendingMessageManager::reserveWireSlot(
    const Context& context, std::function<QCoro::Task<void>(Context, QByteArray, QString)> send) {
    vexo::Promise<PendingMessageContext::WireHandoff> slot;
    context->wireSlot = slot;
    _wireChains.append(
        context->dialogId,
        [this, self = vexo::weak(this), context, slot,
         send = std::move(send)]() -> QCoro::Task<void> {
            return [](vexo::Weak<PendingMessageManager> owner, PendingMessageManager* manager,
                      Context record, vexo::Promise<PendingMessageContext::WireHandoff> place,
                      std::function<QCoro::Task<void>(Context, QByteArray, QString)> sending)
                       -> QCoro::Task<void> {
                const auto handoff = co_await place.result();
                // The weak owner is tested before the raw manager pointer is used, as the wait may
                // outlast the manager.
                if (!owner || manager->disposed() || !handoff || manager->isCancelled(*record)) {
                    co_return;
                }
                auto send = sending(record, handoff->first, handoff->second);
                co_await std::move(send);
            }(self, this, context, slot, send);
        });
}

void PendingMessageManager::reserveMediaWire(const Context& context) {
    reserveWireSlot(context, [this](Context record, QByteArray checksum, QString fileId) {
        return wireSendMedia(std::move(record), std::move(checksum), std::move(fileId));
    });
}

void PendingMessageManager::handOff(const Context& context, const QByteArray& checksum,
                                    const QString& fileId) {
    // Without a reserved place the result is dropped, so the reservation must come before the
    // upload.
    if (context->wireSlot) {
        context->wireSlot->complete(std::make_pair(checksum, fileId));
    }
}

} // namespace tovik
