// Queuing a document: any file, sent under its name.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/services/pending_content_files.h"
#include "app/services/pending_message_manager.h"
#include "app/services/pending_queue_internal.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"

#include <QFileInfo>

#include <stdexcept>

namespace tovik {

// Queues the document in its dialog's chain and waits for the final answer. The chain step only
// reserves the message's place and starts driveDocument, so a long upload does not hold up the
// next send to the same dialog. A session that has already ended throws instead of answering none.
QCoro::Task<std::optional<proto::Message>>
PendingMessageManager::enqueueDocument(QString dialogId, QString file,
                                       std::optional<QByteArray> bookmark, bool isTemporaryCopy,
                                       std::optional<QString> name) {
    if (disposed()) {
        throw std::logic_error("PendingMessageManager: the account session has ended");
    }
    vexo::Promise<std::optional<proto::Message>> result;
    _enqueueChains.append(
        dialogId,
        [this, self = vexo::weak(this), dialogId, file, bookmark, isTemporaryCopy, name,
         result]() -> QCoro::Task<void> {
            auto answer = result;
            // The step may run long after it was appended, so the queue may be gone, the session
            // over or the dialog cancelled by then. The caller is still answered, with none, as
            // the promise would otherwise stay open.
            if (!self || disposed() || _cancelledDialogs.contains(dialogId)) {
                answer.complete(std::nullopt);
                return []() -> QCoro::Task<void> { co_return; }();
            }
            auto context = std::make_shared<PendingMessageContext>();
            context->clientMessageId = cidFor(EnqueueMessage::text({}));
            // Taken inside the chain step, not at the call, so sequence numbers within a dialog
            // follow the order of the chain.
            context->seq = nextSeq();
            context->dialogId = dialogId;
            _contexts.insert(context->clientMessageId, context);
            // The slot is asked for at once: whoever gets it is already Uploading, and the others
            // wait. driveDocument looks at this state later to decide whether to start the upload
            // itself.
            setLiveOnly(*context, acquireSlot(context) ? PendingSendState::Uploading
                                                       : PendingSendState::WaitingForUploadToStart);
            reserveMediaWire(context);
            // The promises are passed as parameters because a coroutine copies its parameters into
            // its own frame, while captures would vanish with this temporary lambda.
            vexo::detach([](vexo::Promise<std::optional<proto::Message>> from,
                            vexo::Promise<std::optional<proto::Message>> to) -> QCoro::Task<void> {
                to.complete(co_await from.result());
            }(context->completer, answer));
            vexo::detach(driveDocument(context, file, bookmark, isTemporaryCopy, name));
            return []() -> QCoro::Task<void> { co_return; }();
        });
    co_return co_await result.result();
}

// Takes a reserved document to a stored row and a registered upload. Until the row is stored,
// giving up means releaseReservation; after that, errors go to classifyFailure.
QCoro::Task<void> PendingMessageManager::driveDocument(Context context, QString file,
                                                       std::optional<QByteArray> bookmark,
                                                       bool isTemporaryCopy,
                                                       std::optional<QString> name) {
    const auto self = vexo::weak(this);
    const QFileInfo info(file);
    // Checked before anything is stored, so an absent or unreadable file, or a directory, leaves
    // no row behind and the caller gets none.
    if (!info.isFile() || !info.isReadable()) {
        _debug.print(
            QStringLiteral("enqueueDocument(%1) pre-upload stat failed: not a readable file")
                .arg(context->clientMessageId));
        releaseReservation(context);
        co_return;
    }
    if (isCancelled(*context)) {
        releaseReservation(context);
        co_return;
    }
    // An empty name counts as no name, and the file's own is used.
    const QString fileName = name && !name->isEmpty() ? *name : info.fileName();
    // One key and IV are made for this document and used twice, in the message content and in the
    // upload registration. They must be the same values, or the content would describe a different
    // encryption than the uploaded bytes have.
    const QByteArray key = crypto::randomBytes(kMediaKeyBytes);
    const QByteArray iv = crypto::randomBytes(kMediaIvBytes);
    const QByteArray content = fileContent(std::nullopt, fileName, info.size(), iv, key).toBytes();
    const std::int64_t createdAt = pendingNowMillis();
    PendingMessage row;
    row.dialogId = context->dialogId;
    row.clientMessageId = context->clientMessageId;
    row.type = PendingMessageType::file;
    row.content = content;
    // The upload shares the message's id, which ties the row to the registration made below under
    // the same id.
    row.uploadId = context->clientMessageId;
    row.createdAt = createdAt;
    row.enqueueSeq = context->seq;
    row.source = PendingSource{file, isTemporaryCopy, bookmark, std::nullopt};
    std::exception_ptr failure;
    try {
        // The row and placeholder come before the upload is registered, so a registered upload has
        // a message it belongs to.
        storeAndShow(context, placeholderOf(*context, createdAt, content), row);
        UploadRegistration registration;
        registration.uploadId = context->clientMessageId;
        registration.source = file;
        registration.fileType = proto::FileType::document;
        registration.name = fileName;
        registration.key = key;
        registration.iv = iv;
        registration.bookmark = bookmark;
        registration.isTemporaryCopy = isTemporaryCopy;
        // Holds the queue weakly and the context strongly: the callback can outlive the queue, and
        // a queue that is gone counts as cancelled.
        registration.isCancelled = [self, context] { return !self || self->isCancelled(*context); };
        co_await files().persistUploadRow(std::move(registration));
        // Much can change during the wait. `self` is tested first because the other checks read
        // members of the queue, which may have been destroyed.
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        setUploadPhase(*context, context->state);
        if (context->state == PendingSendState::Uploading) {
            // It holds the slot already: the upload starts now.
            startThumbUpload(context);
            vexo::detach(runStagedUpload(context, QStringLiteral("upload")));
        } else {
            maybeBeginUpload(context);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The same order of tests applies to a failure: with the queue gone or the session over there
    // is nothing left to report to.
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    _debug.print(QStringLiteral("enqueueDocument(%1) persist failed: %2")
                     .arg(context->clientMessageId, vexo::errorText(failure)));
    classifyFailure(context, failure);
}

// Puts a document that already has a stored row back in line: it waits for a slot again, even if
// it was uploading before, and its upload is registered anew from the row.
void PendingMessageManager::restageDocument(const Context& context, const Row& row) {
    setUploadPhase(*context, PendingSendState::WaitingForUploadToStart);
    reserveMediaWire(context);
    vexo::detach(registerDocumentUpload(context, row));
}

// Rebuilds the registration from what was stored instead of making new values. Name, key and IV
// come from the content bytes, and path, bookmark and ownership from the row's source, so the
// upload still matches the message content written earlier.
QCoro::Task<void> PendingMessageManager::registerDocumentUpload(Context context, Row row) {
    const auto self = vexo::weak(this);
    std::exception_ptr failure;
    try {
        const auto info = firstFileInfo(row.content);
        // Both halves are needed: content without a file gives no key, and a row without a source
        // gives no path. Either gap is raised as an error and ends in reportFailure.
        if (!info || !row.source) {
            throw std::logic_error("non-media key extraction");
        }
        UploadRegistration registration;
        registration.uploadId = context->clientMessageId;
        registration.source = row.source->path;
        registration.fileType = proto::FileType::document;
        registration.name = info->name();
        registration.key = info->key().toByteArray();
        registration.iv = info->iv().toByteArray();
        registration.bookmark = row.source->bookmark;
        registration.isTemporaryCopy = row.source->isTemporaryCopy;
        registration.isCancelled = [self, context] { return !self || self->isCancelled(*context); };
        co_await files().persistUploadRow(std::move(registration));
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        // Unlike in driveDocument, no slot is held here, so the start is left to maybeBeginUpload.
        maybeBeginUpload(context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    reportFailure(context, QStringLiteral("enqueueDocument"), failure);
}

// Undoes what the chain step in enqueueDocument set up, for a document that stops before its row
// exists. Completing with none is what ends the caller's wait, and the freed slot can go to
// another upload.
void PendingMessageManager::releaseReservation(const Context& context) {
    // The entry is removed only if it is this very context, so another context registered under
    // the same id is left alone.
    if (const auto found = _contexts.find(context->clientMessageId);
        found != _contexts.end() && *found == context) {
        _contexts.erase(found);
    }
    context->completer.complete(std::nullopt);
    releaseSlotAndKick(context);
    notifyListeners();
}

} // namespace tovik
