#pragma once

#include "app/core/db/pending_records.h"
#include "app/core/records/url_match.h"
#include "app/models/message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovik {

class AppLocalizations;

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
};

// Builds the display form of the non-system messages of a dialog; the texts it makes (quoted
// system lines) are in the language of `l10n`.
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
