#pragma once

#include "app/models/message.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

class AppLocalizations;

// One row of the peek: a message bubble, or a system line.
struct PeekEntry {
    // Unique within the dialog (the message id, or the client id's hash before the service
    // knows the message).
    std::int64_t key = 0;
    std::int64_t timeMs = 0;
    std::optional<Message> message;
    MessageStatus status = MessageStatus::sent;
    QString systemText;
};

// What the chat peek reads of one dialog and asks of it: its newest messages and a text send.
// The application answers it from the dialog's state, tests from a fake.
class ChatPeekSession {
public:
    virtual ~ChatPeekSession() = default;

    // Notifies after the messages changed.
    virtual vexo::Emitter& changes() = 0;
    // False once the account it was made for is no longer signed in.
    virtual bool current() const = 0;
    virtual std::int64_t ownUid() const = 0;
    // The shown messages, newest first, in the language of `texts`.
    virtual std::vector<PeekEntry> entries(const AppLocalizations& texts) = 0;
    // Queues a text message; it then shows through `changes`.
    virtual void send(const QString& text, std::vector<proto::TextEntity> entities) = 0;
};

} // namespace tovik
