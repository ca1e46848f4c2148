/*
 * Turns each kind of send into a request for the account's PendingMessageManager and returns that
 * queue's task. Photos and videos from disk are first wrapped in media objects, which begin
 * measuring the file as soon as they are constructed, before the request is queued. Prepared media
 * goes in as it is, documents take the queue's separate document path, and forwards are queued as
 * one batch. The class keeps only a plain pointer to the queue, so the queue must outlive it.
 */
#include "app/services/outgoing_sends.h"

#include "app/core/session/account_session.h"
#include "app/services/outgoing_media.h"
#include "app/services/pending_message_manager.h"

namespace tovik {

OutgoingSends::OutgoingSends(AccountSession& account)
    : _queue(&account.services().get<PendingMessageManager>()) {}

// Only options that are set produce an attribute, the caption ahead of the reply; with neither the
// list is empty.
MessageAttributes OutgoingSends::attributesOf(const Options& options) {
    MessageAttributes attributes;
    if (options.caption) {
        attributes.emplace_back(CaptionAttribute{*options.caption});
    }
    if (options.replyTo) {
        attributes.emplace_back(ReplyAttribute{*options.replyTo});
    }
    return attributes;
}

QCoro::Task<QString> OutgoingSends::sendPhoto(QString dialogId, QString path, Options options) {
    // With no name given an empty string is passed, which the media object reads as "use the
    // file's last path segment".
    auto media = std::make_shared<const OutgoingImageFromFile>(
        std::move(path), options.name.value_or(QString()), options.isTemporaryCopy);
    return _queue->enqueue(std::move(dialogId),
                           EnqueueMessage::media(std::move(media), attributesOf(options)));
}

QCoro::Task<QString> OutgoingSends::sendVideo(QString dialogId, QString path, Options options) {
    auto media = std::make_shared<const OutgoingVideoFromFile>(
        std::move(path), options.name.value_or(QString()), options.isTemporaryCopy);
    return _queue->enqueue(std::move(dialogId),
                           EnqueueMessage::media(std::move(media), attributesOf(options)));
}

QCoro::Task<QString> OutgoingSends::sendPrepared(QString dialogId,
                                                 std::shared_ptr<const OutgoingMedia> media,
                                                 Options options) {
    return _queue->enqueue(std::move(dialogId),
                           EnqueueMessage::media(std::move(media), attributesOf(options)));
}

QCoro::Task<std::optional<proto::Message>>
OutgoingSends::sendDocument(QString dialogId, QString path, Options options) {
    return _queue->enqueueDocument(std::move(dialogId), std::move(path), std::nullopt,
                                   options.isTemporaryCopy, std::move(options.name));
}

QCoro::Task<std::vector<QString>> OutgoingSends::forward(QString targetDialogId,
                                                         std::vector<proto::Message> messages) {
    std::vector<EnqueueMessage> requests;
    requests.reserve(messages.size());
    // One request per message in the given order; the messages are moved from, as the vector
    // belongs to this call.
    for (auto& message : messages) {
        requests.push_back(EnqueueMessage::forward(std::move(message)));
    }
    return _queue->enqueueAll(std::move(targetDialogId), std::move(requests));
}

} // namespace tovik
