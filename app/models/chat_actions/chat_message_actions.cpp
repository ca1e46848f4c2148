/*
 * Runs delete, forward, pin and unpin as coroutines that reach the queue, the stream and the
 * toasts through the callbacks in `_host`. Those callbacks live in this object, so each action
 * takes a weak reference first and checks it before using `_host` after a wait. Deletion sorts
 * messages by how far they got: queued ones are withdrawn, ones with an id go to the service, the
 * rest are collapsed locally.
 */
#include "app/models/chat_actions/chat_message_actions.h"

#include "app/core/dialogs/pin_store.h"
#include "app/l10n/current_l10n.h"

namespace tovik {

ChatMessageActions::ChatMessageActions(QString dialogId, ChatActionsHost host)
    : _dialogId(std::move(dialogId)), _host(std::move(host)) {}

QCoro::Task<void> ChatMessageActions::deleteMessages(std::vector<Message> messages,
                                                     bool forEveryone) {
    const auto self = vexo::weak(this);
    _host.clearSelection();
    std::vector<Message> sent;
    std::vector<std::int64_t> ids;
    for (const Message& message : messages) {
        // The queue is asked before the id is looked at. A queued message whose withdrawal is
        // refused stays in the stream and isn't added to the request either.
        if (message.clientMessageId && _host.queued(*message.clientMessageId)) {
            if (_host.withdraw(*message.clientMessageId)) {
                _host.collapse(message);
            }
        } else if (message.id) {
            // The messages are kept beside their ids because the ids are moved into the request,
            // while the messages are needed later to collapse their sections.
            sent.push_back(message);
            ids.push_back(*message.id);
        } else {
            _host.collapse(message);
        }
    }
    // When only queued or local messages were given, the work is done here and no toast appears.
    if (ids.empty()) {
        co_return;
    }
    _host.holdToast(l10n().deletingMessages());
    bool failed = false;
    try {
        co_await _host.deleteSent(std::move(ids), forEveryone);
    } catch (const std::exception& error) {
        qDebug("[chat] delete failed: %s", error.what());
        // The failure is only noted here, so that success and failure both pass the same `self`
        // check before a toast is shown.
        failed = true;
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        _host.toast(l10n().failedToDeleteMessage());
        co_return;
    }
    // Sent messages leave the stream only after the request succeeded, so a failed delete leaves
    // them visible.
    for (const Message& message : sent) {
        _host.collapse(message);
    }
    _host.toast(l10n().messageDeletedToast());
}

QCoro::Task<void> ChatMessageActions::forward(std::vector<Message> messages) {
    const auto self = vexo::weak(this);
    const std::optional<QString> target = co_await _host.pickForwardTarget();
    if (!self || !target) {
        co_return;
    }
    // Cleared only once a target is picked, so dismissing the picker keeps the selection.
    _host.clearSelection();
    std::vector<EnqueueMessage> requests;
    for (const Message& message : messages) {
        // A message the dialog no longer holds is skipped, and the others keep their order.
        if (std::optional<proto::Message> wire = _host.heldWire(message)) {
            requests.push_back(EnqueueMessage{EnqueueForward{std::move(*wire)}, {}});
        }
    }
    if (!requests.empty()) {
        co_await _host.enqueueOn(*target, std::move(requests));
    }
    // The object may have gone while the queue was awaited. Forwarding into the same dialog opens
    // nothing.
    if (self && *target != _dialogId) {
        _host.openChat(*target);
    }
}

QCoro::Task<void> ChatMessageActions::pin(std::int64_t messageId, bool notifyAll) {
    const auto self = vexo::weak(this);
    try {
        co_await _host.pin(messageId, notifyAll);
    } catch (const std::exception& error) {
        qDebug("[chat] pin failed: %s", error.what());
        if (self) {
            _host.toast(l10n().couldntPin());
        }
    }
}

QCoro::Task<void> ChatMessageActions::unpin(std::int64_t messageId) {
    const auto self = vexo::weak(this);
    try {
        co_await _host.unpin(messageId);
    } catch (const std::exception& error) {
        qDebug("[chat] unpin failed: %s", error.what());
        if (self) {
            _host.toast(l10n().couldntUnpin());
        }
    }
}

QString pinCounterText(int pinnedIds) {
    return QStringLiteral("%1 / %2").arg(pinnedIds).arg(PinStore::kLimit);
}

std::vector<PinMenuEntry> pinMenuEntries(bool pinsMessages) {
    if (pinsMessages) {
        return {PinMenuEntry::reply, PinMenuEntry::unpin};
    }
    return {PinMenuEntry::reply};
}

} // namespace tovik
