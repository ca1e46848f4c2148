#pragma once

#include "app/models/chat_actions/chat_send_controller.h"
#include "app/models/composer/composer_suggestions.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class Emitter;
}

namespace tovik {

class AccountSession;

// What the chat screen's composer sends through and suggests from: the dialog's outgoing queue
// and held messages, the edit queue, the users the account knows and the dialog's bot commands.
// The account gives the real one; tests and pictures give their own.
struct ChatComposing {
    // Sending; `showLocal` is left to the screen.
    ChatSendHost send;
    std::unique_ptr<ComposerSuggestionSource> suggestions;
    // Notifies when an edit failed; `takeEditFailure` answers the message id of the failure
    // nobody took yet (taking it).
    vexo::Emitter* editFailures = nullptr;
    std::function<std::optional<std::int64_t>()> takeEditFailure;
    // Whether the dialog still holds a message.
    std::function<bool(std::int64_t messageId)> holds;
    // Keeps what the members above reach alive as long as the screen uses them.
    std::shared_ptr<void> keepAlive;
};

// Over the account's dialog bloc, pending edits, users and bot commands.
std::unique_ptr<ChatComposing> accountChatComposing(std::shared_ptr<AccountSession> account,
                                                    const QString& dialogId);

} // namespace tovik
