#pragma once

#include "app/core/dialogs/outgoing_records.h"
#include "app/models/chat_actions/message_menu_matrix.h"
#include "app/models/message.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/message_content.h"
#include "vexo/src/navi/screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class ChatDialog;
class ChatMessageOps;

// The newest pinned message a group chat can show, with its one-line summary.
struct ChatPinnedMessage {
    std::int64_t messageId = 0;
    Message message;
};

// What the message menu, the selection and the pins ask of the account behind one chat: the
// user's role there, the pins, the outgoing queue and the requests to the service. The account
// gives the real one; tests may give a fake.
class ChatMessageOps {
public:
    virtual ~ChatMessageOps() = default;

    // Who the user is in the dialog and what is pinned.
    virtual MessageMenuContext menuContext() = 0;
    // The newest pin the chat can show; none in a one-to-one chat.
    virtual std::optional<ChatPinnedMessage> newestPin() = 0;
    // The number of pinned ids the dialog carries (also those that are not shown).
    virtual int pinCount() = 0;
    // The pins the chat can show, newest pin first.
    virtual std::vector<ChatPinnedMessage> livePins() = 0;

    virtual bool queued(const QString& clientMessageId) = 0;
    // Withdraws a queued message; false while it is on the wire.
    virtual bool withdraw(const QString& clientMessageId) = 0;
    virtual QCoro::Task<void> deleteSent(std::vector<std::int64_t> ids, bool forEveryone) = 0;
    virtual QCoro::Task<void> pin(std::int64_t messageId, bool notifyAll) = 0;
    virtual QCoro::Task<void> unpin(std::int64_t messageId) = 0;
    // The stored wire message of a shown one: by message id, else by client id.
    virtual std::optional<proto::Message> heldWire(const Message& message) = 0;
    // Copies of the messages into another dialog, in order, through the outgoing queue.
    virtual QCoro::Task<void> forwardTo(QString dialogId, std::vector<proto::Message> messages) = 0;
};

// What the chat's message actions are given by the application: where screens are pushed (the
// message menu, the pin confirmation, the forward picker), the operations on the dialog, the
// forward picker, opening another chat, a lasting toast and the web host of message links.
// Without `push` or `ops` the chat offers no message menu.
struct ChatMenuHooks {
    std::function<vexo::ScreenResult(vexo::ScreenPtr)> push;
    std::function<std::unique_ptr<ChatMessageOps>(ChatDialog& dialog)> ops;
    // The dialog id the user picked; none when the picker was dismissed.
    std::function<QCoro::Task<std::optional<QString>>()> pickForwardTarget;
    std::function<void(const QString& dialogId)> openChat;
    std::function<void(const QString& text)> holdToast;
    QString webHost;
};

} // namespace tovik
