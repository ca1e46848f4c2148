#pragma once

#include "app/core/dialogs/outgoing_records.h"
#include "app/models/message.h"
#include "vexo/src/async/weak.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// What the chat screen lends to the actions on its messages: the dialog's bloc and queue, the
// stream, the selection, the toasts and the forward picker.
struct ChatActionsHost {
    // Whether the outgoing queue still holds the message with this client id.
    std::function<bool(const QString& clientMessageId)> queued;
    // Withdraws a queued message and drops its placeholder; false while it is being sent.
    std::function<bool(const QString& clientMessageId)> withdraw;
    // Collapses the message's section out of the stream.
    std::function<void(const Message& message)> collapse;
    // Deletes sent messages with one request.
    std::function<QCoro::Task<void>(std::vector<std::int64_t> ids, bool forEveryone)> deleteSent;
    std::function<QCoro::Task<void>(std::int64_t messageId, bool notifyAll)> pin;
    std::function<QCoro::Task<void>(std::int64_t messageId)> unpin;
    // The wire message this dialog holds: by message id, else by client id.
    std::function<std::optional<proto::Message>(const Message& message)> heldWire;
    // Asks the user for a forward target; none when the picker was dismissed.
    std::function<QCoro::Task<std::optional<QString>>()> pickForwardTarget;
    // Enqueues on the target dialog's bloc and waits for the queue.
    std::function<QCoro::Task<void>(QString dialogId, std::vector<EnqueueMessage> requests)>
        enqueueOn;
    // Opens the chat of another dialog.
    std::function<void(const QString& dialogId)> openChat;
    std::function<void()> clearSelection;
    std::function<void(const QString& text)> toast;
    // A toast that stays until the next one.
    std::function<void(const QString& text)> holdToast;
};

// The message menu's and the selection bar's actions on messages, without widgets. Every
// failure ends in a toast; nothing is retried.
class ChatMessageActions final : public vexo::HasWeak {
public:
    ChatMessageActions(QString dialogId, ChatActionsHost host);

    // Deletes in order: a message still queued is withdrawn (and stays when it is being sent
    // right now), sent ones go in one request (with "Deleting…" while it runs, then "Message
    // deleted" or "Failed to delete message"), anything else just leaves the stream.
    QCoro::Task<void> deleteMessages(std::vector<Message> messages, bool forEveryone);
    // Forwards in the given (display) order to a picked dialog; opens it when it is another.
    QCoro::Task<void> forward(std::vector<Message> messages);
    // After the user confirmed the pin dialog.
    QCoro::Task<void> pin(std::int64_t messageId, bool notifyAll);
    QCoro::Task<void> unpin(std::int64_t messageId);

private:
    QString _dialogId;
    ChatActionsHost _host;
};

// The counter under the pinned messages list: "3 / 100".
QString pinCounterText(int pinnedIds);

// The entries of the pin banner's menu: Reply always, Unpin for owners and admins.
enum class PinMenuEntry { reply, unpin };
std::vector<PinMenuEntry> pinMenuEntries(bool pinsMessages);

} // namespace tovik
