#pragma once

#include "app/pages/chat/chat_message_ops.h"

#include <memory>

namespace tovik {

class AccountChatDialog;
class ChatDialog;

// The chat actions over the account graph that a chat screen's dialog reads: the dialog's bloc,
// its pins, the outgoing queue and the edit manager.
class AccountChatMessageOps final : public ChatMessageOps {
public:
    explicit AccountChatMessageOps(AccountChatDialog& dialog);

    // The operations of a dialog of the account; null for any other kind of dialog.
    static std::unique_ptr<ChatMessageOps> of(ChatDialog& dialog);

    MessageMenuContext menuContext() override;
    std::optional<ChatPinnedMessage> newestPin() override;
    int pinCount() override;
    std::vector<ChatPinnedMessage> livePins() override;
    bool queued(const QString& clientMessageId) override;
    bool withdraw(const QString& clientMessageId) override;
    QCoro::Task<void> deleteSent(std::vector<std::int64_t> ids, bool forEveryone) override;
    QCoro::Task<void> pin(std::int64_t messageId, bool notifyAll) override;
    QCoro::Task<void> unpin(std::int64_t messageId) override;
    std::optional<proto::Message> heldWire(const Message& message) override;
    QCoro::Task<void> forwardTo(QString dialogId, std::vector<proto::Message> messages) override;

private:
    AccountChatDialog& _dialog;
};

} // namespace tovik
