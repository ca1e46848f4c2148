#pragma once

#include "app/core/db/pending_records.h"
#include "app/core/records/url_match.h"
#include "app/models/message.h"
#include "app/models/system_lines.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovik {

class AppLocalizations;
class StreamSection;

// What the display mapping reads of one dialog and its account: the signed-in user, the users
// held in memory, the dialog record, the held messages with the links found in them, and the
// outgoing queues.
class MessageSource {
public:
    virtual ~MessageSource() = default;

    virtual std::int64_t ownUid() const = 0; // 0 when nobody is signed in
    virtual const proto::User* knownUser(std::int64_t uid) const = 0;
    virtual const proto::Dialog& dialog() const = 0;
    // The held message with this id, if any.
    virtual const proto::Message* heldMessage(std::int64_t messageId) const = 0;
    // The links found in the message's shown text when it was stored; absent when none were
    // looked for yet.
    virtual std::optional<QList<UrlMatch>> linkSpansOf(const proto::Message& message) const = 0;
    // Whether the message shows in the stream at all.
    virtual bool draws(const proto::Message& message) const = 0;
    // The state of a queued own message; absent when the queue does not hold it.
    virtual std::optional<PendingSendState>
    pendingStateFor(const QString& clientMessageId) const = 0;
    // The encoded new content of an edit of this message still on its way to the service.
    virtual std::optional<QByteArray> editInFlight(std::int64_t messageId) const = 0;
    // The one-line preview of a message, in the language of `l10n`.
    virtual std::optional<QString> previewOf(const proto::Message& message,
                                             const AppLocalizations& l10n) const = 0;
    // The stream line of a system message, in the language of `l10n`; absent when the message
    // does not decode or no line applies to it.
    virtual std::optional<SystemLine> systemLine(const proto::Message& message,
                                                 const AppLocalizations& l10n) const {
        (void)message;
        (void)l10n;
        return std::nullopt;
    }
};

// Builds the display form of a dialog's messages: the stream sections of the chat screen, the
// quoted form of a message and the delivery marks of the user's own; the texts it makes (system
// lines, quoted system lines) are in the language of `l10n`. It keeps nothing: every call reads
// the source as it is now.
class MessageMapper {
public:
    MessageMapper(const MessageSource& source, const AppLocalizations& l10n)
        : _source(source), _l10n(l10n) {}

    // The shown message, with the newest content (an edit in flight, else the latest edit).
    Message toMessage(const proto::Message& record) const;
    // The quoted message when it is held and shows.
    std::optional<MessageReply> replyOf(const proto::Message& record) const;
    // A held message as a reply quotes it.
    MessageContent quotedContentOf(const proto::Message& record) const;
    MessageStatus statusOf(const proto::Message& record) const;
    std::shared_ptr<Member> senderOf(std::int64_t uid, bool quoted = false) const;

    // Whether the stream shows the message at all: not deleted, no edit or delete record.
    static bool renders(const proto::Message& record);
    // The message's stream section: a `MessageSection`, a `SystemSection`, or none for a system
    // message without a line. `inheritBubbleKey` carries the bubble of the section it replaces;
    // otherwise envelopes and unconfirmed own messages get a fresh key.
    std::shared_ptr<StreamSection>
    toSection(const proto::Message& record,
              std::optional<QString> inheritBubbleKey = std::nullopt) const;

    // The content of encoded wire content; "[corrupt message]" when it does not decode.
    static MessageContent contentOf(const QByteArray& bytes,
                                    const std::optional<QList<UrlMatch>>& linkSpans,
                                    bool parseBotMarkup);

private:
    const MessageSource& _source;
    const AppLocalizations& _l10n;
};

// The bubble of a message the user has just submitted, before the service knows it.
Message submittedMessage(const QString& clientMessageId, std::int64_t ownUid,
                         const proto::User* ownUser, const EntityText& trimmed,
                         std::optional<MessageReply> reply);

} // namespace tovik
