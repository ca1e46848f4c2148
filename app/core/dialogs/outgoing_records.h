#pragma once

// The value types the outgoing queue is built from: the enqueue requests that screens hand to it,
// the attributes they carry, the live record of one queued message, the client message id and
// the content builders of outgoing text.

#include "app/core/db/pending_records.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/message_content.h"
#include "vexo/src/async/promise.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tovik {

struct CaptionAttribute {
    proto::Text caption;
};

struct ReplyAttribute {
    std::int64_t messageId = 0; // the message replied to
};

using MessageAttribute = std::variant<CaptionAttribute, ReplyAttribute>;
using MessageAttributes = std::vector<MessageAttribute>;

// The first attribute of kind T, or none.
template <class T> std::optional<T> attributeOf(const MessageAttributes& attributes) {
    for (const auto& attribute : attributes) {
        if (const auto* found = std::get_if<T>(&attribute)) {
            return *found;
        }
    }
    return std::nullopt;
}

// A prepared photo or video; built by the media preparation, consumed by media sends.
class OutgoingMedia;

struct EnqueueText {
    QString text;
    // The id under which the caller already shows the message; none lets the queue draw one.
    std::optional<QString> clientMessageId;
    std::vector<proto::TextEntity> entities;
};

struct EnqueueMedia {
    std::shared_ptr<const OutgoingMedia> media;
};

struct EnqueueForward {
    proto::Message message; // as held in its own dialog
};

// A request to send one message.
struct EnqueueMessage {
    std::variant<EnqueueText, EnqueueMedia, EnqueueForward> kind;
    MessageAttributes attributes;

    static EnqueueMessage media(std::shared_ptr<const OutgoingMedia> media,
                                MessageAttributes attributes = {}) {
        return {EnqueueMedia{std::move(media)}, std::move(attributes)};
    }
    static EnqueueMessage forward(proto::Message message) {
        return {EnqueueForward{std::move(message)}, {}};
    }
    static EnqueueMessage text(QString text, std::vector<proto::TextEntity> entities = {},
                               MessageAttributes attributes = {},
                               std::optional<QString> clientMessageId = std::nullopt) {
        return {EnqueueText{std::move(text), std::move(clientMessageId), std::move(entities)},
                std::move(attributes)};
    }
};

// The live record of one queued message, owned by the queue while the message is live.
struct PendingMessageContext {
    QString clientMessageId;
    std::int64_t seq = 0; // smaller: enqueued earlier
    QString dialogId;
    // The request it was enqueued with; none for a record rebuilt from its row after a restart.
    std::optional<EnqueueMessage> request;
    PendingSendState state = PendingSendState::CollectingInfo;
    bool cancelled = false;
    // Automatic re-drives after reconnecting since the record was made or last retried by hand.
    std::int64_t attempts = 0;
    // The stored message once the send is final; none when it failed, was withdrawn or echoed.
    vexo::Promise<std::optional<proto::Message>> completer;

    // The uploaded file (checksum, file id) of a message that holds a place in its dialog's wire
    // chain; settled with none to give the place up. None until the place is reserved.
    using WireHandoff = std::optional<std::pair<QByteArray, QString>>;
    std::optional<vexo::Promise<WireHandoff>> wireSlot;
    // The PNG bytes the thumbnail of a photo or video is made from.
    std::optional<vexo::Promise<std::optional<QByteArray>>> poster;
    // The uploaded thumbnail, started once per drive; forgotten when it failed.
    std::optional<vexo::Promise<std::optional<proto::MediaFile>>> thumbUpload;
    std::optional<QString> thumbUploadId;
    std::optional<proto::MediaFile> thumbFile;
};

// A fresh client message id: the base-36 time in microseconds, "-", a base-36 random number
// below 0xffffff.
QString newClientMessageId();
// The base-36 form (0-9, a-z, no leading zeros) of a non-negative number.
QString toBase36(std::uint64_t value);

// The encoded-ready content of a text message.
proto::Content textContent(const QString& text,
                           const std::vector<proto::TextEntity>& entities = {});
QString mimeFromFileName(const QString& name);
QString thumbnailFileName(const QString& clientMessageId);

// What the media preparation tells about a photo or video to send.
struct OutgoingMediaPreview {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<std::int64_t> size;
    QByteArray inlinePreview;
    std::optional<std::int32_t> durationMs; // set for a video
};

// The content of a photo, or of a video when the preview has a duration.
proto::Content mediaContent(const std::optional<proto::Text>& caption, const QString& name,
                            const QByteArray& iv, const QByteArray& key,
                            const OutgoingMediaPreview& preview,
                            const std::optional<QByteArray>& checksum = std::nullopt,
                            const QString& fileId = {},
                            const std::optional<proto::MediaFile>& thumbFile = std::nullopt);
// The content of a document.
proto::Content fileContent(const std::optional<proto::Text>& caption, const QString& name,
                           std::int64_t size, const QByteArray& iv, const QByteArray& key,
                           const std::optional<QByteArray>& checksum = std::nullopt,
                           const QString& fileId = {});
// The description of an uploaded WebP thumbnail.
proto::MediaFile thumbnailFile(const QByteArray& checksum, const QString& clientMessageId,
                               const QString& fileId, std::int32_t height, const QByteArray& iv,
                               const QByteArray& key, std::int64_t size, std::int32_t width);

} // namespace tovik
