#pragma once

#include "app/models/asset.h"
#include "app/models/rich.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovik {

// The display form of messages: what the chat stream, bubbles, reply strips, quoted content and
// pinned banners show. It is built in memory from the stored wire records and never stored or
// sent. The records carry no behaviour and no value equality.

// What undecodable content shows, in every language.
inline const QString kCorruptMessageText = QStringLiteral("[corrupt message]");

// Who sent a message, as shown.
struct MemberOptions {
    std::optional<proto::FileInfo> avatarFile;
    std::optional<QColor> color; // of the sender's name; set for bots
    bool isBot = false;
    bool isOfficial = false;
    std::optional<QString> nickname; // the user record's, absent for an unknown user
};

class Member : public vexo::Emitter {
public:
    Member(std::int64_t uid, QString name, MemberOptions options = {});

    const std::int64_t uid;
    const QString name;
    const std::optional<QString> nickname;
    const std::optional<proto::FileInfo> avatarFile;
    const bool isBot;
    const bool isOfficial;
    const std::optional<QColor> color;
};

// The red envelope of a message; its state is looked up by these ids.
struct MessageEnvelope {
    QString dialogId;
    std::int64_t messageId = 0;
};

// What a message shows: a text, an attachment with an optional caption, an envelope, a quoted
// system line, or "[corrupt message]" (the only shape that is not `intact`).
struct MessageContent {
    std::optional<Rich> rich;
    std::optional<Asset> asset;
    std::optional<MessageEnvelope> envelope;
    bool intact = true;

    // The message menu offers copy only for intact content with text, and forward only for
    // intact content that is no envelope.
    bool canCopy() const { return intact && rich && !rich->text().isEmpty(); }
    bool canForward() const { return intact && !envelope; }
};

struct MessageReply {
    std::optional<std::int64_t> id;
    std::shared_ptr<Member> sender;
    MessageContent content;
};

struct MessageStamp {
    std::int64_t timestamp = 0; // milliseconds since the epoch, the service's time
    std::optional<std::int64_t> editedAt;
    bool beforeHistory = false; // before the first message the user may see

    // Now on the process clock, for bubbles that have no service time yet.
    static MessageStamp now();
};

// Shown beside an own message.
enum class MessageStatus { made, sent, delivered, seen, failed };

struct Message {
    std::optional<std::int64_t> id; // absent until the service accepted the message
    std::optional<QString> clientMessageId;
    std::shared_ptr<Member> sender;
    std::optional<MessageReply> reply;
    MessageContent content;
    MessageStamp stamp;
};

} // namespace tovik
