// Registering a queued message: its id, its row and the placeholder shown at once.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/services/outgoing_media.h"
#include "app/services/pending_message_manager.h"
#include "app/services/pending_queue_internal.h"
#include "vexo/src/core/detach.h"

#include <stdexcept>

namespace tovik {

namespace {

// Only a text request can bring its own id. Media, forwards and a text whose id is absent or empty
// give an empty string, which cidFor takes as the sign to draw one.
QString cidOfRequest(const EnqueueMessage& request) {
    if (const auto* text = std::get_if<EnqueueText>(&request.kind);
        text && text->clientMessageId && !text->clientMessageId->isEmpty()) {
        return *text->clientMessageId;
    }
    return {};
}

} // namespace

// The id comes back once registration has ended, not once the message is sent: the chained step
// answers through done, and this coroutine merely waits for it. Two calls for one dialog therefore
// register in call order, even if the first is a video still waiting for its preview.
QCoro::Task<QString> PendingMessageManager::enqueue(QString dialogId, EnqueueMessage request) {
    vexo::Promise<QString> done;
    if (disposed()) {
        throw std::logic_error("PendingMessageManager: the account session has ended");
    }
    // Registration is ordered per dialog even when building a placeholder has to wait.
    _enqueueChains.append(dialogId,
                          [this, self = vexo::weak(this), dialogId, request = std::move(request),
                           done]() -> QCoro::Task<void> {
                              // This step may run long after enqueue was called, so the manager is
                              // tested again, and self before disposed(), which goes through the
                              // raw this. Leaving without answering done would keep the caller
                              // waiting for good.
                              if (!self || disposed()) {
                                  // The lambda is not mutable, so its captured promise is const;
                                  // the copy can be failed and still reaches the caller.
                                  auto failed = done;
                                  failed.fail(std::make_exception_ptr(std::logic_error(
                                      "PendingMessageManager: the account session has ended")));
                                  return []() -> QCoro::Task<void> { co_return; }();
                              }
                              return registerAndDrive(dialogId, request, done);
                          });
    co_return co_await done.result();
}

QCoro::Task<std::vector<QString>>
PendingMessageManager::enqueueAll(QString dialogId, std::vector<EnqueueMessage> requests) {
    // Requests go in one at a time, so the ids match the order of the requests. If one throws,
    // those before it stay registered although their ids are not returned. The weak handle is
    // tested on each round because the manager may be gone after an await.
    const auto self = vexo::weak(this);
    std::vector<QString> ids;
    ids.reserve(requests.size());
    for (auto& request : requests) {
        if (!self) {
            throw std::logic_error("PendingMessageManager: the account session has ended");
        }
        ids.push_back(co_await enqueue(dialogId, std::move(request)));
    }
    co_return ids;
}

// Makes the context, registers it, answers done, then starts the send. Errors up to the answer go
// to done instead of leaving this task; later ones go through failOnThrow, since the caller
// already has its id by then.
QCoro::Task<void> PendingMessageManager::registerAndDrive(QString dialogId, EnqueueMessage request,
                                                          vexo::Promise<QString> done) {
    const auto self = vexo::weak(this);
    Context context;
    try {
        context = makeContext(dialogId, request);
        // A context made for a cancelled dialog is neither stored nor shown, yet its caller still
        // receives an id below.
        if (!context->cancelled) {
            if (std::holds_alternative<EnqueueMedia>(request.kind)) {
                auto registering = registerMedia(context);
                co_await std::move(registering);
                // registerMedia returns normally when the manager has ended during one of its
                // waits, so that case has to be turned into a failure here.
                if (!self || disposed()) {
                    done.fail(std::make_exception_ptr(
                        std::logic_error("PendingMessageManager: the account session has ended")));
                    co_return;
                }
            } else {
                registerNow(context);
            }
        }
    } catch (...) {
        if (self && context) {
            // The entry goes only if it is this very context. A text can bring an id that is
            // already a key, and erasing by id alone would then drop another message's context.
            if (const auto found = _contexts.find(context->clientMessageId);
                found != _contexts.end() && *found == context) {
                _contexts.erase(found);
            }
        }
        done.fail(std::current_exception());
        co_return;
    }
    // Media withdrawn during its preview also arrives here without an exception: its id is handed
    // out, and the check that follows keeps it from being driven.
    done.complete(context->clientMessageId);
    if (!isCancelled(*context)) {
        failOnThrow(context, [&] { drive(context); });
    }
}

QString PendingMessageManager::cidFor(const EnqueueMessage& request) const {
    if (auto own = cidOfRequest(request); !own.isEmpty()) {
        return own;
    }
    // Ids key the rows together with the dialog: never hand out one that is live.
    QString cid;
    // The loop looks at the live contexts of every dialog, because _contexts is keyed by the
    // message id alone.
    do {
        cid = newClientMessageId();
    } while (_contexts.contains(cid));
    return cid;
}

PendingMessageManager::Context PendingMessageManager::makeContext(const QString& dialogId,
                                                                  const EnqueueMessage& request) {
    // Rejected before an id or a sequence number is taken; registerMedia later uses the pointer
    // without testing it.
    if (const auto* media = std::get_if<EnqueueMedia>(&request.kind); media && !media->media) {
        throw std::invalid_argument("PendingMessageManager: a media request without media");
    }
    auto context = std::make_shared<PendingMessageContext>();
    context->clientMessageId = cidFor(request);
    // Taken inside the dialog's chain step, so within one dialog the numbers rise in the order of
    // the enqueue calls. The upload order and the resend order both compare them.
    context->seq = nextSeq();
    context->dialogId = dialogId;
    context->request = request;
    // The completer is answered with no message at once, as registerAndDrive skips both
    // registration and sending for such a context.
    if (_cancelledDialogs.contains(dialogId)) {
        context->cancelled = true;
        context->completer.complete(std::nullopt);
    }
    return context;
}

proto::Message PendingMessageManager::placeholderOf(const PendingMessageContext& context,
                                                    std::int64_t createdAt,
                                                    const QByteArray& content) const {
    proto::Message placeholder;
    placeholder.setDialogId(context.dialogId);
    placeholder.setSenderUid(static_cast<std::int32_t>(dialogServices().ownUid()));
    placeholder.setTimestamp(createdAt);
    placeholder.setContent(content);
    // A context rebuilt by seedFromDb has no request, hence the test for one; its placeholder is
    // made without a reply.
    if (context.request && !std::holds_alternative<EnqueueForward>(context.request->kind)) {
        if (const auto reply = attributeOf<ReplyAttribute>(context.request->attributes)) {
            placeholder.setRepliedMessageId(static_cast<std::int32_t>(reply->messageId));
        }
    }
    placeholder.setClientMessageId(context.clientMessageId);
    return placeholder;
}

// Handles text and forwards in one go, without suspending. The row gets no uploadId, which is what
// later leads driveRetry to send it directly instead of looking for an upload. A media request
// would make std::get throw, so registerAndDrive sends those to registerMedia.
void PendingMessageManager::registerNow(const Context& context) {
    const std::int64_t createdAt = pendingNowMillis();
    PendingMessage row;
    row.dialogId = context->dialogId;
    row.clientMessageId = context->clientMessageId;
    row.createdAt = createdAt;
    row.enqueueSeq = context->seq;
    if (const auto* forward = std::get_if<EnqueueForward>(&context->request->kind)) {
        // A new message of this dialog with the same content; no reply is carried over.
        row.type = PendingMessageType::forward;
        row.content = forward->message.content().toByteArray();
    } else {
        const auto& text = std::get<EnqueueText>(context->request->kind);
        row.type = PendingMessageType::text;
        row.content = textContent(text.text, text.entities).toBytes();
    }
    // Row and placeholder share the same time and content bytes, so the one rebuilt from the row
    // after a restart matches in both.
    storeAndShow(context, placeholderOf(*context, createdAt, row.content), row);
}

QCoro::Task<void> PendingMessageManager::registerMedia(Context context) {
    const auto self = vexo::weak(this);
    // A reference into the context stays valid across the awaits because the coroutine holds the
    // context by value.
    const auto& request = *context->request;
    const auto media = std::get<EnqueueMedia>(request.kind).media;
    // Live at once, so that a withdrawal while the preview is made finds it.
    _contexts.insert(context->clientMessageId, context);
    const OutgoingMediaPreview preview = co_await media->preview();
    if (!self || disposed()) {
        co_return;
    }
    // Withdrawn while the preview was made: no row or placeholder exists yet, so dropping the
    // early entry is all there is to undo.
    if (isCancelled(*context)) {
        if (const auto found = _contexts.find(context->clientMessageId);
            found != _contexts.end() && *found == context) {
            _contexts.erase(found);
        }
        co_return;
    }
    // Has to come before the wait for the poster below, since this call creates the promise that
    // is awaited there.
    followThumbSource(context, media);

    std::optional<proto::Text> caption;
    if (const auto attribute = attributeOf<CaptionAttribute>(request.attributes)) {
        caption = attribute->caption;
    }
    // Drawn anew for each message and passed into the content, whose bytes serve both the row and
    // the placeholder.
    const QByteArray key = crypto::randomBytes(kMediaKeyBytes);
    const QByteArray iv = crypto::randomBytes(kMediaIvBytes);
    const QByteArray content = mediaContent(caption, media->fileName(), iv, key, preview).toBytes();
    const std::int64_t createdAt = pendingNowMillis();
    PendingMessage row;
    row.dialogId = context->dialogId;
    row.clientMessageId = context->clientMessageId;
    // A preview with a duration makes the row a video; one without makes it an image.
    row.type = preview.durationMs ? PendingMessageType::video : PendingMessageType::image;
    row.content = content;
    // The upload goes by the message's own id, and kickWaiting and driveRetry look up the staged
    // upload through this field.
    row.uploadId = context->clientMessageId;
    row.createdAt = createdAt;
    row.enqueueSeq = context->seq;
    row.source = media->source();
    // Only a video waits for its poster, because a restored one takes its thumbnail from the row.
    // A failed wait leaves the field unset and the message is still stored.
    if (preview.durationMs) {
        try {
            row.poster = co_await context->poster->result();
        } catch (...) {
        }
        if (!self || disposed()) {
            co_return;
        }
    }
    try {
        storeAndShow(context, placeholderOf(*context, createdAt, content), row);
    } catch (...) {
        // The entry was made before the preview, so a failed store has to take it out again or the
        // id would stay live without a row.
        _contexts.remove(context->clientMessageId);
        throw;
    }
}

void PendingMessageManager::followThumbSource(const Context& context,
                                              std::shared_ptr<const OutgoingMedia> media) {
    // The thumbnail source runs on; its failure only costs the thumbnail.
    vexo::Promise<std::optional<QByteArray>> poster;
    context->poster = poster;
    // The coroutine receives what it needs as parameters, not captures: the lambda object is gone
    // after this statement, while parameters live in the coroutine's frame. It uses nothing of the
    // manager and may outlast it.
    vexo::detach([](std::shared_ptr<const OutgoingMedia> from,
                    vexo::Promise<std::optional<QByteArray>> made) -> QCoro::Task<void> {
        try {
            auto source = from->thumbSource();
            made.complete(co_await std::move(source));
        } catch (...) {
            // A failure still completes the promise, so that registerMedia's wait for a poster
            // ends.
            made.complete(std::nullopt);
        }
    }(std::move(media), poster));
}

// Common end of both registrations. The state is changed in the row alone: a photo with a source
// is stored as WaitingForNetwork while its context keeps its current state. After a restart
// seedFromDb keeps that state and turns any other into FailedSend.
void PendingMessageManager::storeAndShow(const Context& context, const proto::Message& placeholder,
                                         PendingMessage row) {
    // The row first: once enqueue answers, the message survives a crash. One that its row can make
    // again goes out by itself after a restart, as a parked one does: none of it was on the wire.
    row.state = row.source ? PendingSendState::WaitingForNetwork : context->state;
    _account.db().upsertPendingMessage(row);
    try {
        insertPlaceholder(context->dialogId, placeholder);
    } catch (...) {
        // Without this the row would return at the next start as a message whose enqueue had
        // reported failure.
        _account.db().deletePendingMessage(context->dialogId, context->clientMessageId);
        throw;
    }
    // For text and forwards this is the first entry; for media it puts the same context under the
    // same id again.
    _contexts.insert(context->clientMessageId, context);
    notifyListeners();
}

void PendingMessageManager::insertPlaceholder(const QString& dialogId,
                                              const proto::Message& placeholder) {
    auto& services = dialogServices();
    // A state error for a dialog that is not listed: nothing was shown then.
    DialogBloc& bloc = services.dialogs.blocFor(dialogId);
    auto& list = services.messages.listFor(dialogId);
    // An id already in the list is not added twice, though the bloc is told in either case.
    if (!MessageService::findByClientId(list, placeholder.clientMessageId())) {
        list.push_back(placeholder);
        MessageService::settle(list, list.size() - 1);
    }
    bloc.afterPendingInsert(placeholder);
}

// Returns a copy, as a pointer into the list could dangle once the list changes. Nothing is
// returned when the dialog's messages are not held or none of them has this id.
std::optional<proto::Message>
PendingMessageManager::placeholderFor(const PendingMessageContext& context) const {
    auto& services = dialogServices();
    if (!services.messages.find(context.dialogId)) {
        return std::nullopt;
    }
    const proto::Message* held = MessageService::findByClientId(
        services.messages.listFor(context.dialogId), context.clientMessageId);
    return held ? std::optional<proto::Message>(*held) : std::nullopt;
}

} // namespace tovik
