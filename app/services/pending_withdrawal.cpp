// Withdrawing queued messages (a cancel, a cleared dialog) and the echo of one that went out.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/services/outgoing_media.h"
#include "app/services/pending_message_manager.h"
#include "app/services/pending_queue_internal.h"
#include "vexo/src/core/detach.h"

namespace tovik {

PendingMessageManager::Context PendingMessageManager::take(const QString& clientMessageId) {
    return _contexts.take(clientMessageId);
}

// Ends the live context and the stored row separately, as either may exist without the other. The
// row is read before it is deleted, because its upload id and source are needed for the clean-up.
void PendingMessageManager::withdraw(const QString& dialogId, const QString& clientMessageId) {
    if (const auto context = take(clientMessageId)) {
        // Set before anything is completed, so that a send still under way finds it: finalize and
        // markFailed then leave the message alone.
        context->cancelled = true;
        cancelMediaWork(*context);
        context->completer.complete(std::nullopt);
        if (context->wireSlot) {
            context->wireSlot->complete(std::nullopt);
        }
        if (context->thumbUploadId) {
            vexo::detach(files().cancelUpload(*context->thumbUploadId));
        }
    }
    if (const auto row = _account.db().getPendingMessage(dialogId, clientMessageId)) {
        if (row->uploadId) {
            vexo::detach(files().cancelUpload(*row->uploadId));
        }
        // Nothing will make the send again: the program's own files it was made from go.
        if (row->source) {
            discardSource(*row->source);
        }
    }
    _account.db().deletePendingMessage(dialogId, clientMessageId);
}

// Refuses once the request is on its way, as the service may already have the message. The context
// is held here because withdraw() takes it out of `_contexts`, and the slot is released with it
// afterwards.
bool PendingMessageManager::cancel(const QString& dialogId, const QString& clientMessageId) {
    const auto found = _contexts.find(clientMessageId);
    const Context context = found == _contexts.end() ? nullptr : *found;
    if (context && context->state == PendingSendState::Sending) {
        return false;
    }
    withdraw(dialogId, clientMessageId);
    if (context) {
        releaseSlotAndKick(context);
    }
    notifyListeners();
    return true;
}

void PendingMessageManager::clearForDialog(const QString& dialogId) {
    _cancelledDialogs.insert(dialogId);
    // The ids are collected first, since withdraw() changes `_contexts` and must not run inside a
    // loop over it. Contexts a and b with rows b and c give a, b, c. Unlike cancel(), this also
    // withdraws messages that are being sent.
    QStringList ids;
    for (const auto& context : std::as_const(_contexts)) {
        if (context->dialogId == dialogId) {
            ids.push_back(context->clientMessageId);
        }
    }
    for (const auto& row : _account.db().getPendingMessages(dialogId)) {
        if (!ids.contains(row.clientMessageId)) {
            ids.push_back(row.clientMessageId);
        }
    }
    for (const auto& id : std::as_const(ids)) {
        withdraw(dialogId, id);
    }
    _enqueueChains.drop(dialogId);
    _wireChains.drop(dialogId);
    _uploadSlots.remove(dialogId);
    notifyListeners();
}

void PendingMessageManager::unCancelDialog(const QString& dialogId) {
    _cancelledDialogs.remove(dialogId);
}

// Taking the context decides who ends the send: if finalize came first there is none, and nothing
// is completed twice.
void PendingMessageManager::onEcho(const QString& dialogId, const QString& clientMessageId) {
    const auto context = take(clientMessageId);
    if (!context) {
        return;
    }
    // The echo is the stored message: whoever waits for the send hears that it went out.
    std::optional<proto::Message> stored;
    if (const auto* list = dialogServices().messages.find(dialogId)) {
        for (const auto& held : *list) {
            // A held message whose messageId is still 0 is not the service's stored one and is
            // passed over.
            if (held.clientMessageId() == clientMessageId && held.messageId() != 0) {
                stored = held;
            }
        }
    }
    context->completer.complete(stored);
    _account.db().deletePendingMessage(dialogId, clientMessageId);
    releaseSlotAndKick(context);
    notifyListeners();
}

} // namespace tovik
