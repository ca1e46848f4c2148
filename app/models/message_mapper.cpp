/*
 * Turns wire records into display messages and stream sections. Building a section starts from the
 * record type: a system record becomes a line or nothing, and other records get a status, a bubble
 * key and a message assembled from sender, newest content, stamp and reply. Encoded content is
 * decoded in one place, which picks the text or attachment form and falls back to the corrupt
 * form. The mapper holds only references to its source and localizations, so both must outlive it,
 * and a section does not follow later changes in the source.
 */
#include "app/models/message_mapper.h"

#include "app/core/design/design_colors.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/app_localizations.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/x_url.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QUuid>

#include <type_traits>
#include <utility>

namespace tovik {
namespace {

// Empty bytes become an absent preview, so a caller has one test for "no preview".
std::optional<QByteArray> inlinePreviewOf(const proto::Thumbnail& thumbnail) {
    if (thumbnail.thumbData().isEmpty()) {
        return std::nullopt;
    }
    return thumbnail.thumbData().toByteArray();
}

// The file id decides whether there is a thumbnail; without one the other fields are ignored.
std::optional<AssetThumb> thumbOf(const proto::Thumbnail& thumbnail) {
    const proto::FileInfo& file = thumbnail.thumbFile().file();
    if (file.fileId().isEmpty()) {
        return std::nullopt;
    }
    return AssetThumb{file.fileId(),
                      file.key().toByteArray(),
                      file.iv().toByteArray(),
                      file.checksum().toByteArray(),
                      file.name(),
                      file.size()};
}

// Fills only what the attachment kinds have in common. Size, name, MIME type and duration are left
// to the callers, because not every kind takes them.
Asset assetOfFile(AssetType type, const proto::FileInfo& file) {
    Asset asset;
    asset.type = type;
    asset.fileId = file.fileId();
    asset.key = file.key().toByteArray();
    asset.iv = file.iv().toByteArray();
    asset.checksum = file.checksum().toByteArray();
    return asset;
}

// Photos and videos show a preview and their pixel size before the file arrives.
Asset visualAsset(AssetType type, const proto::MediaFile& media,
                  const proto::Thumbnail& thumbnail) {
    Asset asset = assetOfFile(type, media.file());
    asset.inlinePreview = inlinePreviewOf(thumbnail);
    asset.thumb = thumbOf(thumbnail);
    asset.width = media.width();
    asset.height = media.height();
    return asset;
}

void describeFile(Asset& asset, const proto::FileInfo& file) {
    asset.size = file.size();
    asset.name = file.name();
}

// A photo takes over the size alone, not the file name or MIME type that videos and files carry.
Asset assetOf(const proto::Image& image) {
    Asset asset = visualAsset(AssetType::photo, image.file(), image.thumbnail());
    asset.size = image.file().file().size();
    return asset;
}

Asset assetOf(const proto::Video& video) {
    Asset asset = visualAsset(AssetType::video, video.file(), video.thumbnail());
    asset.duration = std::chrono::milliseconds(video.duration());
    asset.mimeType = video.file().fileType();
    describeFile(asset, video.file().file());
    return asset;
}

Asset assetOf(const proto::File& file) {
    Asset asset = assetOfFile(AssetType::file, file.file().file());
    asset.mimeType = file.file().fileType();
    describeFile(asset, file.file().file());
    return asset;
}

Asset assetOf(const proto::Voice& voice) {
    Asset asset = assetOfFile(AssetType::sound, voice.file());
    asset.duration = std::chrono::milliseconds(voice.duration());
    describeFile(asset, voice.file());
    return asset;
}

// An empty caption gives no text at all instead of an empty one, and its entities and link spans
// are dropped with it. Copying is then not offered for the attachment.
std::optional<Rich> captionOf(const proto::Text& caption,
                              const std::optional<QList<UrlMatch>>& linkSpans) {
    if (caption.text().isEmpty()) {
        return std::nullopt;
    }
    return Rich(caption.text(), TextEntities::fromWire(caption), linkSpans);
}

// The link list is empty, not absent: absent stands for text that has not been searched yet. The
// final false clears `intact`, which turns off both copy and forward.
MessageContent corruptContent() {
    return MessageContent{Rich(kCorruptMessageText, {}, QList<UrlMatch>{}), {}, {}, false};
}

// The envelope stays `intact`; copy is off because there is no text, and forward is off because an
// envelope is set.
MessageContent envelopeContent(const proto::Message& record) {
    return MessageContent{{}, {}, MessageEnvelope{record.dialogId(), record.messageId()}, true};
}

std::int64_t nowMs() {
    return vexo::clock().now().toMSecsSinceEpoch();
}

QString mapperFreshBubbleKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The member-joined event with which the user's visible history of a group begins.
bool mapperJoinedHere(const proto::Message& record, const proto::SystemMessage& system,
                      const proto::Dialog& dialog, std::int64_t ownUid) {
    const std::int64_t first = dialog.firstMessageId();
    // A first id of 0 or 1 means that no earlier messages are hidden, so no join line is singled
    // out. With a first id of 40, only record 40 can qualify.
    if (record.messageId() != first || first <= 1) {
        return false;
    }
    if (!std::holds_alternative<proto::SystemMessageEventMemberJoined>(system.event())) {
        return false;
    }
    // One join event can name several members, so the user may stand anywhere among the targets.
    for (const std::int32_t target : system.targets()) {
        if (target == ownUid) {
            return true;
        }
    }
    return false;
}

} // namespace

Member::Member(std::int64_t uid, QString name, MemberOptions options)
    : uid(uid)
    , name(std::move(name))
    , nickname(std::move(options.nickname))
    , avatarFile(std::move(options.avatarFile))
    , isBot(options.isBot)
    , isOfficial(options.isOfficial)
    , color(options.color) {}

MessageStamp MessageStamp::now() {
    return MessageStamp{nowMs(), std::nullopt, false};
}

MessageContent MessageMapper::contentOf(const QByteArray& bytes,
                                        const std::optional<QList<UrlMatch>>& linkSpans,
                                        bool parseBotMarkup) {
    // Bytes that do not decode still yield a bubble, so the message keeps its place in the stream.
    const auto content = proto::contentOf(bytes);
    if (!content) {
        return corruptContent();
    }
    return std::visit(
        [&](const auto& item) -> MessageContent {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, proto::ContentContentText>) {
                // Markup is parsed only when the text brings no entities of its own; explicit
                // entities take precedence.
                const bool markup = parseBotMarkup && item.text.entities().empty();
                return MessageContent{
                    Rich(item.text.text(), TextEntities::fromWire(item.text), linkSpans, markup),
                    {},
                    {},
                    true};
            } else if constexpr (std::is_same_v<Item, proto::ContentContentImage>) {
                return {captionOf(item.image.caption(), linkSpans), assetOf(item.image), {}, true};
            } else if constexpr (std::is_same_v<Item, proto::ContentContentVideo>) {
                return {captionOf(item.video.caption(), linkSpans), assetOf(item.video), {}, true};
            } else if constexpr (std::is_same_v<Item, proto::ContentContentFile>) {
                return {captionOf(item.file.caption(), linkSpans), assetOf(item.file), {}, true};
            } else if constexpr (std::is_same_v<Item, proto::ContentContentVoice>) {
                return {captionOf(item.voice.caption(), linkSpans), assetOf(item.voice), {}, true};
            } else {
                // Content that decodes but has no display form here becomes empty text and stays
                // `intact`: it cannot be copied but can be forwarded, unlike corrupt content.
                return MessageContent{Rich(QString(), {}, QList<UrlMatch>{}), {}, {}, true};
            }
        },
        content->content());
}

// A quoted sender loses the official mark and the bot colour but keeps the bot flag.
std::shared_ptr<Member> MessageMapper::senderOf(std::int64_t uid, bool quoted) const {
    const proto::User* user = _source.knownUser(uid);
    MemberOptions options;
    options.isBot = proto::isBot(user);
    options.isOfficial = !quoted && proto::isAdmin(user);
    if (!quoted && options.isBot) {
        options.color = designColors().palette().brand;
    }
    // For an unknown user the nickname and avatar stay absent, while the display name is still
    // derived from the uid.
    if (user != nullptr) {
        options.nickname = user->nickname();
        options.avatarFile = proto::avatarFile(*user);
    }
    return std::make_shared<Member>(uid, proto::displayName(user, uid), std::move(options));
}

Message MessageMapper::toMessage(const proto::Message& record) const {
    Message message;
    message.sender = senderOf(record.senderUid());

    // The newest content: an edit on its way, else the latest edit the service stored.
    QByteArray bytes;
    std::optional<QList<UrlMatch>> linkSpans;
    std::optional<std::int64_t> editedAt;
    // The record names its latest edit by id. If that edit is not held, the pointer is null and
    // the record's own content is shown.
    const proto::Message* edit =
        record.editMessageId() > 0 ? _source.heldMessage(record.editMessageId()) : nullptr;
    // An edit on its way wins over a stored one, being newer. It has no service time, so the
    // process clock stands in, and its link spans stay absent because those held belong to the
    // older text.
    if (auto pending =
            record.messageId() > 0 ? _source.editInFlight(record.messageId()) : std::nullopt) {
        bytes = std::move(*pending);
        editedAt = nowMs();
    } else if (edit != nullptr) {
        // Content, link spans and time all come from the edit record; spans of the original would
        // point at the wrong places in the edited text.
        bytes = edit->content().toByteArray();
        linkSpans = _source.linkSpansOf(*edit);
        editedAt = edit->timestamp();
    } else {
        bytes = record.content().toByteArray();
        linkSpans = _source.linkSpansOf(record);
    }

    // An envelope is built from the ids alone, so the bytes chosen above go unused. For the rest,
    // the sender's bot flag permits markup parsing, which is why the sender is resolved first.
    message.content = record.type() == proto::MessageType::lottery
                          ? envelopeContent(record)
                          : contentOf(bytes, linkSpans, message.sender->isBot);
    const std::int64_t id = record.messageId();
    // With a first visible id of 50, message 49 is before the history and 50 is not. A message
    // without an id is never before it.
    message.stamp = MessageStamp{record.timestamp(), editedAt,
                                 id > 0 && id < _source.dialog().firstMessageId()};
    // An id of 0 marks a message the service has not accepted, shown as an absent id.
    if (id != 0) {
        message.id = id;
    }
    if (!record.clientMessageId().isEmpty()) {
        message.clientMessageId = record.clientMessageId();
    }
    message.reply = replyOf(record);
    return message;
}

std::optional<MessageReply> MessageMapper::replyOf(const proto::Message& record) const {
    if (record.repliedMessageId() <= 0) {
        return std::nullopt;
    }
    // A reply whose quoted message is not held, or does not show in the stream, is displayed
    // without a quote.
    const proto::Message* quoted = _source.heldMessage(record.repliedMessageId());
    if (quoted == nullptr || !_source.draws(*quoted)) {
        return std::nullopt;
    }
    return MessageReply{quoted->messageId(), senderOf(quoted->senderUid(), true),
                        quotedContentOf(*quoted)};
}

MessageContent MessageMapper::quotedContentOf(const proto::Message& record) const {
    switch (record.type()) {
    case proto::MessageType::lottery:
        return envelopeContent(record);
    case proto::MessageType::system:
        // A system message without a preview is quoted as empty text, not as corrupt.
        return MessageContent{
            Rich(_source.previewOf(record, _l10n).value_or(QString()), {}, QList<UrlMatch>{}),
            {},
            {},
            true};
    default:
        // Bot markup is not parsed in a quote, whoever sent the message.
        return contentOf(record.content().toByteArray(), _source.linkSpansOf(record), false);
    }
}

// Checks run from the most local knowledge to the service's: the send queue, then an edit in
// flight, then the dialog's read and delivery marks. Messages of others get a fixed value.
MessageStatus MessageMapper::statusOf(const proto::Message& record) const {
    if (record.senderUid() != _source.ownUid()) {
        return MessageStatus::delivered;
    }
    // The queue is asked by client id, since a queued message may have no service id yet. Any
    // queued state other than a failed send shows as `made`.
    if (!record.clientMessageId().isEmpty()) {
        if (const auto state = _source.pendingStateFor(record.clientMessageId())) {
            return *state == PendingSendState::FailedSend ? MessageStatus::failed
                                                          : MessageStatus::made;
        }
    }
    const std::int64_t id = record.messageId();
    // An edit under way puts an already delivered or seen message back to `made` until it leaves
    // the queue.
    if (id > 0 && _source.editInFlight(id)) {
        return MessageStatus::made;
    }
    const proto::Dialog& dialog = _source.dialog();
    // The seen mark is tested first because it outranks delivery. With 10 checked and 15
    // delivered, message 9 is seen, 12 is delivered and 16 is sent.
    if (dialog.maxCheckedMessageId() >= id) {
        return MessageStatus::seen;
    }
    if (dialog.maxDeliveredMessageId() < id) {
        return MessageStatus::sent;
    }
    return MessageStatus::delivered;
}

// Edit and delete records act on other messages and have no bubble of their own.
bool MessageMapper::renders(const proto::Message& record) {
    return !record.deleted() && record.type() != proto::MessageType::edit &&
           record.type() != proto::MessageType::delete_;
}

std::shared_ptr<StreamSection>
MessageMapper::toSection(const proto::Message& record,
                         std::optional<QString> inheritBubbleKey) const {
    if (record.type() == proto::MessageType::system) {
        const auto system = systemMessageOf(record);
        // The line is requested only when the record decodes, so a present line also guarantees
        // that `system` can be dereferenced below. Callers must handle the null result.
        const auto line = system ? _source.systemLine(record, _l10n) : std::nullopt;
        if (!line) {
            return nullptr;
        }
        // The user's own join replaces only the text; the pinned id still comes from the line, and
        // without a line there is no section even for a join.
        const bool joined = mapperJoinedHere(record, *system, _source.dialog(), _source.ownUid());
        return std::make_shared<SystemSection>(record.messageId(),
                                               joined ? _l10n.youJoinedTheGroup() : line->text,
                                               line->pinnedMessageId, joined, record.timestamp());
    }
    std::optional<QString> bubbleKey = std::move(inheritBubbleKey);
    // An inherited key wins, so a replaced section keeps its bubble. Otherwise an envelope, or a
    // message with a client id but no service id, gets a random key; other messages go without
    // one.
    if (!bubbleKey && (record.type() == proto::MessageType::lottery ||
                       (record.messageId() == 0 && !record.clientMessageId().isEmpty()))) {
        bubbleKey = mapperFreshBubbleKey();
    }
    const MessageStatus status = statusOf(record);
    return std::make_shared<MessageSection>(toMessage(record), status, std::move(bubbleKey));
}

// Builds the bubble from local data alone, without a `MessageSource`. The service id stays absent,
// and the client id is what ties the bubble to the queued message.
Message submittedMessage(const QString& clientMessageId, std::int64_t ownUid,
                         const proto::User* ownUser, const EntityText& trimmed,
                         std::optional<MessageReply> reply) {
    // Without a user record the nickname is present but empty, whereas `senderOf` leaves it absent
    // for an unknown user.
    const QString nickname = ownUser ? ownUser->nickname() : QString();
    MemberOptions options;
    options.nickname = nickname;
    Message message;
    message.clientMessageId = clientMessageId;
    message.sender = std::make_shared<Member>(ownUid, nickname, std::move(options));
    message.reply = std::move(reply);
    // Links are searched for here, because a message not yet stored has no link spans to look up.
    message.content = MessageContent{
        Rich(trimmed.text, trimmed.entities, XUrl::match(trimmed.text)), {}, {}, true};
    message.stamp = MessageStamp::now();
    return message;
}

} // namespace tovik
