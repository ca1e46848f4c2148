// Sending parked messages again after reconnecting, and failed ones when the user asks.

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/services/outgoing_media.h"
#include "app/services/pending_content_files.h"
#include "app/services/pending_message_manager.h"

#include <algorithm>

namespace tovik {

void PendingMessageManager::onSessionChanged() {
    if (disposed()) {
        return;
    }
    const bool now = authenticated();
    // The new value is stored before deciding, so only a change from signed out to authenticated
    // flushes; a repeated signal with the flag still true does nothing.
    const bool before = std::exchange(_wasAuthenticated, now);
    if (now && !before && !_account.retired()) {
        flushWaitingForNetwork();
    }
}

void PendingMessageManager::flushWaitingForNetwork() {
    // Collected first because driving a message changes its state, then sorted by seq so that the
    // oldest goes first.
    std::vector<Context> parked;
    for (const auto& context : std::as_const(_contexts)) {
        if (context->state == PendingSendState::WaitingForNetwork) {
            parked.push_back(context);
        }
    }
    std::sort(parked.begin(), parked.end(),
              [](const Context& a, const Context& b) { return a->seq < b->seq; });
    for (const auto& context : parked) {
        const auto row =
            _account.db().getPendingMessage(context->dialogId, context->clientMessageId);
        if (!row) {
            continue; // stays parked until withdrawn
        }
        ++context->attempts;
        failOnThrow(context, [&] { driveRetry(context, *row); });
    }
}

// Answers with no message unless the context is in FailedSend and its row still exists, so a
// second request during a running retry starts nothing.
QCoro::Task<std::optional<proto::Message>>
PendingMessageManager::retrySend(QString dialogId, QString clientMessageId) {
    const auto found = _contexts.find(clientMessageId);
    if (found == _contexts.end() || (*found)->state != PendingSendState::FailedSend) {
        co_return std::nullopt;
    }
    Context context = *found;
    const auto row = _account.db().getPendingMessage(dialogId, clientMessageId);
    if (!row) {
        co_return std::nullopt;
    }
    context->attempts = 0;
    // This attempt gets a promise of its own, and the copy is taken before driving so that the
    // wait stays on it even if the context's completer is replaced.
    context->completer = {};
    auto result = context->completer;
    failOnThrow(context, [&] { driveRetry(context, *row); });
    co_return co_await result.result();
}

// Chooses the cheapest way that the row still allows: a direct send when there is no upload, then
// resuming a staged upload, restaging a document from its source, and preparing the media from the
// start. If none fits, the message is marked failed.
void PendingMessageManager::driveRetry(const Context& context, const Row& row) {
    setState(*context, PendingSendState::CollectingInfo);
    if (!row.uploadId) {
        // A forward whose content names a file is resolved before it is sent; other rows without
        // an upload go straight to the wire.
        if (row.type == PendingMessageType::forward && firstFileInfo(row.content)) {
            resolveForwardThenSend(context);
            return;
        }
        setState(*context, PendingSendState::WaitingToBeSent);
        wireSend(context, "wireSendFromPersistedRow");
        return;
    }
    if (_account.db().getPendingUpload(*row.uploadId)) {
        // Staged before: the upload resumes where it stood.
        reserveMediaWire(context);
        // The wire place is already reserved at this point, since handOff discards a result that
        // finds none.
        setUploadPhase(*context, PendingSendState::WaitingForUploadToStart);
        maybeBeginUpload(context);
        return;
    }
    if (row.type == PendingMessageType::file && row.source) {
        restageDocument(context, row);
        return;
    }
    // May give the context a media request, which is why the request is examined only afterwards.
    // One enqueued in this session still has its own and is left unchanged.
    remakeFromSource(context, row);
    if (context->request && std::holds_alternative<EnqueueMedia>(context->request->kind)) {
        // Prepared and staged again from the start; a row that can make it again keeps saying so.
        if (row.source) {
            setUploadPhase(*context, PendingSendState::WaitingForUploadToStart);
        } else {
            setLiveOnly(*context, PendingSendState::WaitingForUploadToStart);
        }
        reserveMediaWire(context);
        maybeBeginMedia(context);
    } else {
        // Neither the staged upload nor what it was made from exist any more.
        markFailed(context);
    }
}

void PendingMessageManager::remakeFromSource(const Context& context, const Row& row) {
    if ((context->request && std::holds_alternative<EnqueueMedia>(context->request->kind)) ||
        !row.source) {
        return;
    }
    // The file name is read back from the stored content and is empty if that holds no file.
    const auto info = firstFileInfo(row.content);
    auto media = outgoingFromSource(*row.source, row.type, info ? info->name() : QString());
    if (!media) {
        return;
    }
    context->request = EnqueueMessage::media(media);
    // With no stored poster, a restored context's promise was completed empty; a new one replaces
    // it here.
    if (!row.poster) {
        // A photo's larger thumbnail is made again as well.
        followThumbSource(context, media);
    }
}

} // namespace tovik
