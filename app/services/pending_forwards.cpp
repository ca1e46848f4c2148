// Forwards: a message's content sent anew into a dialog, its file duplicated first.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "app/services/pending_content_files.h"
#include "app/services/pending_message_manager.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"

#include <algorithm>

namespace tovik {

namespace {

// A file entry with an empty id has not been uploaded yet, so it counts as not sent.
bool hasSentFile(const QByteArray& bytes) {
    const auto info = firstFileInfo(bytes);
    return info && !info->fileId().isEmpty();
}

} // namespace

// A forward without a file goes straight to the wire; one with a file needs a copy made by the
// service first. The request must be present and hold an EnqueueForward.
void PendingMessageManager::driveForward(const Context& context) {
    const auto& forward = std::get<EnqueueForward>(context->request->kind);
    if (firstFileInfo(forward.message.content().toByteArray())) {
        resolveForwardThenSend(context);
        return;
    }
    setState(*context, PendingSendState::WaitingToBeSent);
    wireSend(context, "wireSend");
}

void PendingMessageManager::resolveForwardThenSend(const Context& context) {
    // The place is taken before the duplication, so forwards go out in the order they were
    // chosen even when their duplications finish out of order.
    reserveWireSlot(context, [this](Context record, QByteArray, QString) {
        // The checksum and file id handed over are ignored here: stampForwardFile has already
        // written them into the placeholder.
        return wireSendNow(std::move(record), "wireSend");
    });
    vexo::detach(duplicateAndHandOff(context));
}

// Finds the source content, has its file duplicated, stamps the new id on the placeholder and then
// hands the reserved place over. Each await is followed by the same check, since the manager, the
// session or the send may have ended meanwhile.
QCoro::Task<void> PendingMessageManager::duplicateAndHandOff(Context context) {
    const auto self = vexo::weak(this);
    std::exception_ptr failure;
    try {
        auto resolving = forwardSource(context);
        const auto source = co_await std::move(resolving);
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        const proto::MediaFile* media = source ? mediaFileOf(*source) : nullptr;
        if (!media) {
            markFailed(context);
            co_return;
        }
        const proto::FileInfo info = media->file();
        // Without authentication the request cannot go out, so the forward is parked and its place
        // given up, letting later messages of the dialog pass.
        if (!authenticated()) {
            setState(*context, PendingSendState::WaitingForNetwork);
            releaseSlotAndKick(context);
            co_return;
        }
        proto::DuplicateFileReq request;
        request.setFileIds({info.fileId()});
        auto duplicating = _account.client().duplicateFile(request);
        const auto response = co_await std::move(duplicating);
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        // The answer maps old ids to new ones: asked for a, a reply of {a: b} gives b. An id
        // absent from it gives an empty string, which fails the forward.
        const QString copy = response.newFileIds().value(info.fileId());
        if (copy.isEmpty()) {
            markFailed(context);
            co_return;
        }
        // The stamp comes before handOff, which lets the waiting send run; the other way round it
        // could go out with the old file.
        stampForwardFile(context, copy, *source);
        setState(*context, PendingSendState::WaitingToBeSent);
        handOff(context, info.checksum().toByteArray(), copy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    _debug.print(QStringLiteral("forward(%1) duplicate failed: %2")
                     .arg(context->clientMessageId, vexo::errorText(failure)));
    classifyFailure(context, failure);
}

// Looks in three places in turn: the forward's own row, the queue when the source is itself
// unsent, and the held list of the source's dialog. Finding none makes the caller mark the forward
// failed.
QCoro::Task<std::optional<proto::Content>> PendingMessageManager::forwardSource(Context context) {
    const auto self = vexo::weak(this);
    if (const auto row =
            _account.db().getPendingMessage(context->dialogId, context->clientMessageId);
        row && hasSentFile(row->content)) {
        co_return proto::contentOf(row->content);
    }
    if (!context->request || !std::holds_alternative<EnqueueForward>(context->request->kind)) {
        co_return std::nullopt; // rebuilt from its row: only a sent file can be forwarded
    }
    const proto::Message source = std::get<EnqueueForward>(context->request->kind).message;
    const QString sourceCid = source.clientMessageId();
    if (sourceCid.isEmpty()) {
        co_return std::nullopt;
    }
    // An own message still on its way: its file exists once it was sent.
    if (const auto queued = _contexts.find(sourceCid); queued != _contexts.end()) {
        // A copy of the completer is held, as the source's record may leave _contexts during the
        // wait. Its result is not used: the held list below shows whether a file id came of it.
        const auto sent = (*queued)->completer;
        co_await sent.result();
        if (!self || disposed() || isCancelled(*context)) {
            co_return std::nullopt;
        }
    }
    if (const auto* list = dialogServices().messages.find(source.dialogId())) {
        for (const auto& held : *list) {
            // The client id alone is not enough, since an unsent placeholder carries it too
            // without a file id.
            if (held.clientMessageId() == sourceCid && hasSentFile(held.content().toByteArray())) {
                co_return proto::contentOf(held.content().toByteArray());
            }
        }
    }
    co_return std::nullopt;
}

void PendingMessageManager::stampForwardFile(const Context& context, const QString& fileId,
                                             const proto::Content& source) {
    auto& list = dialogServices().messages.listFor(context->dialogId);
    const auto held = std::find_if(list.begin(), list.end(), [&](const proto::Message& m) {
        return m.clientMessageId() == context->clientMessageId;
    });
    if (held == list.end()) {
        return; // the send then fails for want of its placeholder
    }
    const auto content = proto::contentOf(held->content().toByteArray());
    if (!content) {
        return;
    }
    const proto::MediaFile* sourceMedia = mediaFileOf(source);
    const QByteArray checksum =
        sourceMedia ? sourceMedia->file().checksum().toByteArray() : QByteArray();
    // Replaces the id and checksum and leaves the placeholder's other file fields, such as its
    // name, as they are.
    proto::Content stamped = withMediaFile(*content, [&](proto::MediaFile& file) {
        proto::FileInfo info = file.file();
        info.setFileId(fileId);
        info.setChecksum(checksum);
        file.setFile(info);
    });
    auto kind = stamped.content();
    if (auto* image = std::get_if<proto::ContentContentImage>(&kind)) {
        // The thumbnail is taken from a source of the same kind; a photo stamped from a video
        // source gets an empty one.
        const auto* from = std::get_if<proto::ContentContentImage>(&source.content());
        image->image.setThumbnail(from ? from->image.thumbnail() : proto::Thumbnail());
    } else if (auto* video = std::get_if<proto::ContentContentVideo>(&kind)) {
        const auto* from = std::get_if<proto::ContentContentVideo>(&source.content());
        video->video.setThumbnail(from ? from->video.thumbnail() : proto::Thumbnail());
    }
    stamped.setContent(std::move(kind));
    held->setContent(stamped.toBytes());
    notifyListeners();
}

} // namespace tovik
