#pragma once

#include "app/core/dialogs/outgoing_records.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class AccountSession;
class OutgoingMedia;
class PendingMessageManager;

// How a file is sent.
struct OutgoingSendOptions {
    std::optional<proto::Text> caption;
    std::optional<std::int64_t> replyTo; // the id of the message replied to
    // The file is the program's own temporary copy (a drop, a paste) and may be removed
    // once it is no longer needed.
    bool isTemporaryCopy = false;
    std::optional<QString> name; // the name to send under; the file's own when none
};

// What the chat screen, the forward picker and dropped files call to send files and forwards to
// one dialog of the signed-in account. Every send goes through the account's outgoing queue: it
// is shown at once, stored before anything goes on the wire and survives a restart. The caller
// decides what a file is (app/models' isImageFile / isVideoFile) and shows the answers; failures
// of registration (an unreadable photo, a video without a picture) fail the returned task.
class OutgoingSends {
public:
    explicit OutgoingSends(AccountSession& account);
    explicit OutgoingSends(PendingMessageManager& queue) : _queue(&queue) {}

    using Options = OutgoingSendOptions;

    // A photo from disk: the client message id once its placeholder and row exist.
    QCoro::Task<QString> sendPhoto(QString dialogId, QString path, Options options = {});
    // A video from disk, sent as it is.
    QCoro::Task<QString> sendVideo(QString dialogId, QString path, Options options = {});
    // A photo or video already prepared (a rendered photo, an edited video).
    QCoro::Task<QString> sendPrepared(QString dialogId, std::shared_ptr<const OutgoingMedia> media,
                                      Options options = {});
    // Any file as a document: the stored message once it was sent, none when it was not.
    QCoro::Task<std::optional<proto::Message>> sendDocument(QString dialogId, QString path,
                                                            Options options = {});
    // Copies of `messages` (as held in their own dialogs) into `targetDialogId`, in that order:
    // the client message ids of the copies.
    QCoro::Task<std::vector<QString>> forward(QString targetDialogId,
                                              std::vector<proto::Message> messages);

private:
    static MessageAttributes attributesOf(const Options& options);

    PendingMessageManager* _queue;
};

} // namespace tovik
