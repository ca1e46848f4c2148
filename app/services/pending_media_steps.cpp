// The media steps of photos, videos and documents: staging, the upload of the file and its
// thumbnail, and the send that carries them.

#include "app/core/db/local_db.h"
#include "app/core/files/file_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/services/media_encoding.h"
#include "app/services/outgoing_media.h"
#include "app/services/pending_content_files.h"
#include "app/services/pending_message_manager.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"

#include <QFile>

#include <stdexcept>
#include <string>

namespace tovik {

namespace {

// Gives the upload's type for the three kinds that carry a file of their own; text and forwards
// throw, which runMediaUpload catches and reports.
proto::FileType fileTypeFor(PendingMessageType type) {
    switch (type) {
    case PendingMessageType::image:
        return proto::FileType::image;
    case PendingMessageType::video:
        return proto::FileType::video;
    case PendingMessageType::file:
        return proto::FileType::document;
    default:
        throw std::logic_error("non-media pending message has no FileType");
    }
}

// Milliseconds scaled to microseconds, with the last three digits taken from the monotonic
// counter: 123 ms and a count of 4567 give 123567. Those digits help tell apart values made within
// one millisecond, but do not grow steadily.
std::int64_t queueNowMicros() {
    const auto& clock = vexo::clock();
    return clock.now().toMSecsSinceEpoch() * 1000 + clock.monotonic().count() % 1000;
}

} // namespace

// The liveness test comes first, so a withdrawn message does not take the dialog's upload slot.
void PendingMessageManager::maybeBeginMedia(const Context& context) {
    if (!live(context) || !acquireSlot(context)) {
        return; // started later by kickWaiting
    }
    // The row is left alone here, because nothing is staged yet that a restart could resume;
    // runMediaUpload writes it once the upload is registered.
    setLiveOnly(*context, PendingSendState::Uploading);
    vexo::detach(runMediaUpload(context));
}

void PendingMessageManager::maybeBeginUpload(const Context& context) {
    if (!live(context) || !acquireSlot(context)) {
        return;
    }
    if (!_account.db().getPendingMessage(context->dialogId, context->clientMessageId)) {
        markFailed(context);
        return;
    }
    setUploadPhase(*context, PendingSendState::Uploading);
    startThumbUpload(context);
    vexo::detach(runStagedUpload(context, QStringLiteral("upload")));
}

// Stages a photo or video: gets the file, registers its upload under the client message id, then
// joins runStagedUpload, the path shared with uploads staged earlier.
QCoro::Task<void> PendingMessageManager::runMediaUpload(Context context) {
    const auto self = vexo::weak(this);
    std::exception_ptr failure;
    try {
        const auto row =
            _account.db().getPendingMessage(context->dialogId, context->clientMessageId);
        if (!row) {
            markFailed(context);
            co_return;
        }
        // Started before the file is resolved, so a long export and the thumbnail can progress
        // side by side.
        startThumbUpload(context);
        const auto media = std::get<EnqueueMedia>(context->request->kind).media;
        auto resolving = media->resolveFile(files().uploadsFolder());
        const QString file = co_await std::move(resolving);
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            // A file made for a withdrawn send (an export that ended just before) goes with it.
            if (self && !disposed() && isCancelled(*context) && media->uploadIsTemporaryCopy() &&
                file.startsWith(files().uploadsFolder() + QLatin1Char('/'))) {
                // Two conditions guard the user's own files: the media must call the file a
                // temporary copy, and its path must lie in the uploads folder. The added slash
                // keeps a sibling out: with a folder /a/up, /a/up2/x does not match.
                QFile::remove(file);
            }
            co_return;
        }
        const auto info = firstFileInfo(row->content);
        if (!info) {
            throw std::logic_error("non-media key extraction");
        }
        UploadRegistration registration;
        // The client message id doubles as the upload id; retryUpload and getPendingUpload later
        // look the upload up by it.
        registration.uploadId = context->clientMessageId;
        registration.source = file;
        registration.fileType = fileTypeFor(row->type);
        registration.name = info->name();
        registration.key = info->key().toByteArray();
        registration.iv = info->iv().toByteArray();
        registration.bookmark = media->bookmark();
        registration.isTemporaryCopy = media->uploadIsTemporaryCopy();
        // A vanished manager counts as cancelled. The weak handle does not keep the manager alive,
        // while the context is held strongly.
        registration.isCancelled = [self, context] { return !self || self->isCancelled(*context); };
        co_await files().persistUploadRow(std::move(registration));
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        // Follows persistUploadRow, since from here the row says a restart may resume the upload,
        // and that needs the registration on record.
        setUploadPhase(*context, PendingSendState::Uploading);
        // The upload has its own copy now: the recording, drop or drawing it was made from goes.
        vexo::detach(discardSourceOnceRead(media));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && !disposed() && !_account.retired()) {
            reportFailure(context, QStringLiteral("media"), failure);
        }
        co_return;
    }
    auto finishing = runStagedUpload(context, QStringLiteral("media"));
    co_await std::move(finishing);
}

// Runs detached or at the end of a detached step, so an exception from finishUpload is caught and
// reported rather than lost. A withdrawn send returns from finishUpload without one and ends
// quietly.
QCoro::Task<void> PendingMessageManager::runStagedUpload(Context context, QString origin) {
    const auto self = vexo::weak(this);
    std::exception_ptr failure;
    try {
        auto finishing = finishUpload(context);
        co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    reportFailure(context, origin, failure);
}

// The staged file's upload, then the thumbnail's, then the hand-off to the wire place.
QCoro::Task<void> PendingMessageManager::finishUpload(Context context) {
    const auto self = vexo::weak(this);
    auto uploading = files().retryUpload(context->clientMessageId);
    const UploadResult uploaded = co_await std::move(uploading);
    if (!self || disposed() || _account.retired() || isCancelled(*context)) {
        co_return;
    }
    if (context->thumbUpload) {
        // Taken before the wait, because a failing uploadThumb resets context->thumbUpload
        // meanwhile.
        const auto thumb = context->thumbUpload->result();
        context->thumbFile = co_await thumb;
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
    }
    // Listeners see WaitingToBeSent, while the row gets WaitingForNetwork, so a restart takes the
    // upload up again.
    setUploadPhase(*context, PendingSendState::WaitingToBeSent);
    handOff(context, uploaded.checksum, uploaded.fileId);
}

void PendingMessageManager::startThumbUpload(const Context& context) {
    if (context->thumbUpload) {
        return;
    }
    vexo::Promise<std::optional<proto::MediaFile>> done;
    // Stored before the coroutine starts: uploadThumb may fail before its first suspension and
    // compares this promise with its own.
    context->thumbUpload = done;
    vexo::detach(uploadThumb(context, done));
}

// Makes a WebP from the poster and uploads it. Each way out completes the promise, with none on a
// missing poster, a withdrawal or an error, because finishUpload waits on it and the message must
// not hang on its thumbnail.
QCoro::Task<void>
PendingMessageManager::uploadThumb(Context context,
                                   vexo::Promise<std::optional<proto::MediaFile>> done) {
    const auto self = vexo::weak(this);
    try {
        std::optional<QByteArray> poster;
        if (context->poster) {
            poster = co_await context->poster->result();
        }
        if (!poster || !self || disposed() || isCancelled(*context)) {
            done.complete(std::nullopt);
            co_return;
        }
        auto encoding = thumbnailWebP(*poster);
        const ThumbnailWebP thumb = co_await std::move(encoding);
        if (!self || disposed() || isCancelled(*context)) {
            done.complete(std::nullopt);
            co_return;
        }
        // The time suffix gives a new attempt its own id, as in thumb:abc:123567, apart from one
        // being cancelled.
        const QString uploadId =
            QStringLiteral("thumb:%1:%2").arg(context->clientMessageId).arg(queueNowMicros());
        context->thumbUploadId = uploadId;
        auto uploading = files().uploadBytes(
            thumb.webp, proto::FileType::image, thumbnailFileName(context->clientMessageId),
            uploadId, [self, context] { return !self || self->isCancelled(*context); });
        const UploadBytesResult uploaded = co_await std::move(uploading);
        done.complete(thumbnailFile(uploaded.checksum, context->clientMessageId, uploaded.fileId,
                                    thumb.height, uploaded.iv, uploaded.key, thumb.webp.size(),
                                    thumb.width));
    } catch (...) {
        const auto failure = std::current_exception();
        if (self && !disposed()) {
            _debug.print(QStringLiteral("thumbFile upload(%1) failed: %2")
                             .arg(context->clientMessageId, vexo::errorText(failure)));
            if (context->thumbUploadId) {
                vexo::detach(files().cancelUpload(*context->thumbUploadId));
            }
        }
        // A later drive tries again; the message goes without a thumbnail file.
        if (context->thumbUpload && context->thumbUpload->sameAs(done)) {
            context->thumbUpload.reset();
        }
        done.complete(std::nullopt);
    }
}

// Runs once the file is uploaded and builds the message from the row, with the new file id and
// checksum filled in. Failures while building are reported here; sendToService classifies those of
// the send itself.
QCoro::Task<void> PendingMessageManager::wireSendMedia(Context context, QByteArray checksum,
                                                       QString fileId) {
    const auto self = vexo::weak(this);
    const auto row = _account.db().getPendingMessage(context->dialogId, context->clientMessageId);
    if (!row) {
        markFailed(context);
        co_return;
    }
    if (!live(context)) {
        co_return;
    }
    // The upload is done, but the connection may have dropped meanwhile; giving up the place keeps
    // others in the dialog from waiting on this one.
    if (!authenticated()) {
        setState(*context, PendingSendState::WaitingForNetwork);
        releaseSlotAndKick(context);
        co_return;
    }
    setState(*context, PendingSendState::Sending);
    std::exception_ptr failure;
    std::optional<proto::Message> prepared;
    try {
        const auto decoded = proto::contentOf(row->content);
        if (!decoded || row->type == PendingMessageType::text ||
            row->type == PendingMessageType::forward) {
            throw std::logic_error("_wireSendMedia called with non-media type " +
                                   std::to_string(static_cast<int>(row->type)));
        }
        const auto staged = _account.db().getPendingUpload(context->clientMessageId);
        const bool media = row->type != PendingMessageType::file;
        proto::Content content = withMediaFile(*decoded, [&](proto::MediaFile& file) {
            proto::FileInfo info = file.file();
            info.setFileId(fileId);
            info.setChecksum(checksum);
            // A photo or video may have been exported anew for the upload, so the staged file's
            // size counts. Documents, and sends without an upload row, keep the size already
            // stored.
            if (media && staged) {
                info.setSize(staged->fileSize);
            }
            file.setFile(info);
        });
        if (media && context->thumbFile) {
            auto kind = content.content();
            if (auto* image = std::get_if<proto::ContentContentImage>(&kind)) {
                proto::Thumbnail thumbnail = image->image.thumbnail();
                thumbnail.setThumbFile(*context->thumbFile);
                image->image.setThumbnail(thumbnail);
            } else if (auto* video = std::get_if<proto::ContentContentVideo>(&kind)) {
                proto::Thumbnail thumbnail = video->video.thumbnail();
                thumbnail.setThumbFile(*context->thumbFile);
                video->video.setThumbnail(thumbnail);
            }
            content.setContent(std::move(kind));
        }
        proto::Message message;
        message.setDialogId(context->dialogId);
        message.setContent(content.toBytes());
        // The reply reference is read from the placeholder; without one the message goes out as no
        // reply.
        if (const auto placeholder = placeholderFor(*context);
            placeholder && placeholder->hasRepliedMessageId()) {
            message.setRepliedMessageId(placeholder->repliedMessageId());
        }
        message.setClientMessageId(context->clientMessageId);
        // Set as the last step, so past the failure check below it holds a message.
        prepared = std::move(message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed() || _account.retired()) {
        co_return;
    }
    if (failure) {
        reportFailure(context, QStringLiteral("wireSendMedia"), failure);
        co_return;
    }
    co_await sendToService(context, std::move(*prepared), QStringLiteral("wireSendMedia"));
}

} // namespace tovik
