#include "app/services/pending_message_manager.h"

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "app/services/outgoing_media.h"
#include "app/services/pending_edit_manager.h"
#include "shared/proto/messages/file_service.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tovik {
namespace {

const vexo::Logger& pendingLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("pending"));
    return logger;
}

// The AES key and IV drawn for every photo, video and document at enqueue time.
constexpr int kMediaKeyBytes = 32;
constexpr int kMediaIvBytes = 16;

// Debug lines beyond this many per second are dropped.
constexpr int kDebugLinesPerSecond = 20;

std::int64_t nowMillis() {
    return vexo::clock().now().toMSecsSinceEpoch();
}

// Stops what the media of a send that ends still does for it (a video's export).
void cancelMediaWork(const PendingMessageContext& context) {
    if (!context.request) {
        return;
    }
    if (const auto* media = std::get_if<EnqueueMedia>(&context.request->kind);
        media && media->media) {
        media->media->cancel();
    }
}

bool isNetworkFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RpcUnavailableException&) {
        return true;
    } catch (const RpcTimeoutException&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString cidOfRequest(const EnqueueMessage& request) {
    if (const auto* text = std::get_if<EnqueueText>(&request.kind);
        text && text->clientMessageId && !text->clientMessageId->isEmpty()) {
        return *text->clientMessageId;
    }
    return {};
}

// The media file of a photo, video or document content; none for any other content.
const proto::MediaFile* mediaFileOf(const proto::Content& content) {
    if (const auto* image = std::get_if<proto::ContentContentImage>(&content.content())) {
        return &image->image.file();
    }
    if (const auto* video = std::get_if<proto::ContentContentVideo>(&content.content())) {
        return &video->video.file();
    }
    if (const auto* file = std::get_if<proto::ContentContentFile>(&content.content())) {
        return &file->file.file();
    }
    return nullptr;
}

// The content with its media file changed by `change`; other contents stay as they are.
proto::Content withMediaFile(proto::Content content,
                             const std::function<void(proto::MediaFile&)>& change) {
    auto kind = content.content();
    if (auto* image = std::get_if<proto::ContentContentImage>(&kind)) {
        proto::MediaFile file = image->image.file();
        change(file);
        image->image.setFile(file);
    } else if (auto* video = std::get_if<proto::ContentContentVideo>(&kind)) {
        proto::MediaFile file = video->video.file();
        change(file);
        video->video.setFile(file);
    } else if (auto* document = std::get_if<proto::ContentContentFile>(&kind)) {
        proto::MediaFile file = document->file.file();
        change(file);
        document->file.setFile(file);
    }
    content.setContent(std::move(kind));
    return content;
}

// The file reference of stored content bytes; none when they hold no file or do not decode.
std::optional<proto::FileInfo> firstFileInfo(const QByteArray& bytes) {
    const auto content = proto::contentOf(bytes);
    const proto::MediaFile* media = content ? mediaFileOf(*content) : nullptr;
    if (!media) {
        return std::nullopt;
    }
    return media->file();
}

bool hasSentFile(const QByteArray& bytes) {
    const auto info = firstFileInfo(bytes);
    return info && !info->fileId().isEmpty();
}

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

// A restart sends a row out again by itself only when it was parked; any other row may have
// reached the wire and waits for the user. The steps of a send are alike in that: moving from
// one to the next changes nothing a restart would do, so the row keeps the step it entered by.
bool isSendStep(PendingSendState state) {
    return state == PendingSendState::CollectingInfo ||
           state == PendingSendState::WaitingToBeSent || state == PendingSendState::Sending;
}

// While the queue still sends into a dialog, the dialog record is written at most this often;
// the last send of a run writes it at once.
constexpr vexo::Duration kDialogWriteDelay = std::chrono::milliseconds(500);

std::int64_t queueNowMicros() {
    const auto& clock = vexo::clock();
    return clock.now().toMSecsSinceEpoch() * 1000 + clock.monotonic().count() % 1000;
}

} // namespace

PendingMessageManager::PendingMessageManager(AccountSession& account)
    : _account(account), _wasAuthenticated(account.auth().handshakeDone()) {}

PendingMessageManager::~PendingMessageManager() {
    dispose();
}

void PendingMessageManager::plugIn() {
    if (_plugged) {
        return;
    }
    _plugged = true;
    _account.hooks().hydrate.push_back([this] { restoreFromDb(); });
    vexo::disposeBy(vexo::subscribe(_account, [this] { onSessionChanged(); }), *this);
}

void PendingMessageManager::dispose() {
    if (disposed()) {
        return;
    }
    // Work for sends that go no further here stops (a video's export); it is done anew when the
    // send resumes.
    for (const Context& context : std::as_const(_contexts)) {
        cancelMediaWork(*context);
        // Its place on the wire is given up too, so nothing stays waiting for it.
        if (context->wireSlot) {
            context->wireSlot->complete(std::nullopt);
        }
    }
    // A dialog record not written yet stays as stored: the next dialog sweep brings the
    // service's one, and the messages themselves were stored with their sends.
    _dialogWrites.clear();
    // Whoever still waits on a send hears that it ends unsent here; the send itself stays
    // stored and goes out with the next session.
    for (const Context& context : std::as_const(_contexts)) {
        context->completer.complete(std::nullopt);
    }
    Emitter::dispose();
}

DialogServices& PendingMessageManager::dialogServices() const {
    return _account.dialogServices();
}

bool PendingMessageManager::authenticated() const {
    return _account.auth().handshakeDone();
}

bool PendingMessageManager::isCancelled(const PendingMessageContext& context) const {
    return context.cancelled || _cancelledDialogs.contains(context.dialogId);
}

bool PendingMessageManager::live(const Context& context) const {
    return !disposed() && !isCancelled(*context);
}

std::optional<QByteArray> PendingMessageManager::editInFlight(std::int64_t messageId) const {
    const auto* edits = _account.services().find<PendingEditManager>();
    if (!edits) {
        return std::nullopt;
    }
    const std::optional<PendingEdit> edit = edits->stateFor(messageId);
    if (!edit) {
        return std::nullopt;
    }
    return edit->content.toBytes();
}

std::optional<PendingSendState> PendingMessageManager::stateFor(const QString& cid) const {
    const auto found = _contexts.find(cid);
    if (found == _contexts.end()) {
        return std::nullopt;
    }
    return (*found)->state;
}

const PendingMessageContext* PendingMessageManager::contextFor(const QString& cid) const {
    const auto found = _contexts.find(cid);
    return found == _contexts.end() ? nullptr : found->get();
}

// ---- enqueue ----

QCoro::Task<QString> PendingMessageManager::enqueue(QString dialogId, EnqueueMessage request) {
    vexo::Promise<QString> done;
    if (disposed()) {
        throw std::logic_error("PendingMessageManager: the account session has ended");
    }
    // Registration is ordered per dialog even when building a placeholder has to wait.
    _enqueueChains.append(dialogId,
                          [this, self = vexo::weak(this), dialogId, request = std::move(request),
                           done]() -> QCoro::Task<void> {
                              if (!self || disposed()) {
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

QCoro::Task<void> PendingMessageManager::registerAndDrive(QString dialogId, EnqueueMessage request,
                                                          vexo::Promise<QString> done) {
    const auto self = vexo::weak(this);
    Context context;
    try {
        context = makeContext(dialogId, request);
        if (!context->cancelled) {
            if (std::holds_alternative<EnqueueMedia>(request.kind)) {
                auto registering = registerMedia(context);
                co_await std::move(registering);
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
            if (const auto found = _contexts.find(context->clientMessageId);
                found != _contexts.end() && *found == context) {
                _contexts.erase(found);
            }
        }
        done.fail(std::current_exception());
        co_return;
    }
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
    do {
        cid = newClientMessageId();
    } while (_contexts.contains(cid));
    return cid;
}

PendingMessageManager::Context PendingMessageManager::makeContext(const QString& dialogId,
                                                                  const EnqueueMessage& request) {
    if (const auto* media = std::get_if<EnqueueMedia>(&request.kind); media && !media->media) {
        throw std::invalid_argument("PendingMessageManager: a media request without media");
    }
    auto context = std::make_shared<PendingMessageContext>();
    context->clientMessageId = cidFor(request);
    context->seq = nextSeq();
    context->dialogId = dialogId;
    context->request = request;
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
    if (context.request && !std::holds_alternative<EnqueueForward>(context.request->kind)) {
        if (const auto reply = attributeOf<ReplyAttribute>(context.request->attributes)) {
            placeholder.setRepliedMessageId(static_cast<std::int32_t>(reply->messageId));
        }
    }
    placeholder.setClientMessageId(context.clientMessageId);
    return placeholder;
}

void PendingMessageManager::registerNow(const Context& context) {
    const std::int64_t createdAt = nowMillis();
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
    storeAndShow(context, placeholderOf(*context, createdAt, row.content), row);
}

QCoro::Task<void> PendingMessageManager::registerMedia(Context context) {
    const auto self = vexo::weak(this);
    const auto& request = *context->request;
    const auto media = std::get<EnqueueMedia>(request.kind).media;
    // Live at once, so that a withdrawal while the preview is made finds it.
    _contexts.insert(context->clientMessageId, context);
    const OutgoingMediaPreview preview = co_await media->preview();
    if (!self || disposed()) {
        co_return;
    }
    if (isCancelled(*context)) {
        if (const auto found = _contexts.find(context->clientMessageId);
            found != _contexts.end() && *found == context) {
            _contexts.erase(found);
        }
        co_return;
    }
    // The thumbnail source runs on; its failure only costs the thumbnail.
    context->poster = vexo::Promise<std::optional<QByteArray>>();
    vexo::detach([](std::shared_ptr<const OutgoingMedia> from,
                    vexo::Promise<std::optional<QByteArray>> poster) -> QCoro::Task<void> {
        try {
            auto source = from->thumbSource();
            poster.complete(co_await std::move(source));
        } catch (...) {
            poster.complete(std::nullopt);
        }
    }(media, *context->poster));

    std::optional<proto::Text> caption;
    if (const auto attribute = attributeOf<CaptionAttribute>(request.attributes)) {
        caption = attribute->caption;
    }
    const QByteArray key = crypto::randomBytes(kMediaKeyBytes);
    const QByteArray iv = crypto::randomBytes(kMediaIvBytes);
    const QByteArray content = mediaContent(caption, media->fileName(), iv, key, preview).toBytes();
    const std::int64_t createdAt = nowMillis();
    PendingMessage row;
    row.dialogId = context->dialogId;
    row.clientMessageId = context->clientMessageId;
    row.type = preview.durationMs ? PendingMessageType::video : PendingMessageType::image;
    row.content = content;
    row.uploadId = context->clientMessageId;
    row.createdAt = createdAt;
    row.enqueueSeq = context->seq;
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
        _contexts.remove(context->clientMessageId);
        throw;
    }
}

void PendingMessageManager::storeAndShow(const Context& context, const proto::Message& placeholder,
                                         PendingMessage row) {
    // The row first: once enqueue answers, the message survives a crash.
    row.state = context->state;
    _account.db().upsertPendingMessage(row);
    try {
        insertPlaceholder(context->dialogId, placeholder);
    } catch (...) {
        _account.db().deletePendingMessage(context->dialogId, context->clientMessageId);
        throw;
    }
    _contexts.insert(context->clientMessageId, context);
    notifyListeners();
}

void PendingMessageManager::insertPlaceholder(const QString& dialogId,
                                              const proto::Message& placeholder) {
    auto& services = dialogServices();
    // A state error for a dialog that is not listed: nothing was shown then.
    DialogBloc& bloc = services.dialogs.blocFor(dialogId);
    auto& list = services.messages.listFor(dialogId);
    if (!MessageService::findByClientId(list, placeholder.clientMessageId())) {
        list.push_back(placeholder);
        MessageService::settle(list, list.size() - 1);
    }
    bloc.afterPendingInsert(placeholder);
}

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

// ---- driving and sending ----

void PendingMessageManager::drive(const Context& context) {
    const auto& kind = context->request->kind;
    if (std::holds_alternative<EnqueueForward>(kind)) {
        driveForward(context);
    } else if (std::holds_alternative<EnqueueMedia>(kind)) {
        setLiveOnly(*context, PendingSendState::WaitingForUploadToStart);
        reserveMediaWire(context);
        maybeBeginMedia(context);
    } else {
        setState(*context, PendingSendState::WaitingToBeSent);
        wireSend(context, "wireSend");
    }
}

void PendingMessageManager::driveRetry(const Context& context, const Row& row) {
    setState(*context, PendingSendState::CollectingInfo);
    if (!row.uploadId) {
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
        setUploadPhase(*context, PendingSendState::WaitingForUploadToStart);
        maybeBeginUpload(context);
    } else if (context->request && std::holds_alternative<EnqueueMedia>(context->request->kind)) {
        // Still in the process that prepared it: prepare and stage it again.
        setLiveOnly(*context, PendingSendState::WaitingForUploadToStart);
        reserveMediaWire(context);
        maybeBeginMedia(context);
    } else {
        // Neither the staged upload nor the media it was made from exist any more.
        markFailed(context);
    }
}

void PendingMessageManager::wireSend(const Context& context, const char* origin) {
    _wireChains.append(context->dialogId,
                       [this, self = vexo::weak(this), context, origin]() -> QCoro::Task<void> {
                           if (!self || disposed()) {
                               return []() -> QCoro::Task<void> { co_return; }();
                           }
                           return wireSendNow(context, origin);
                       });
}

QCoro::Task<void> PendingMessageManager::wireSendNow(Context context, const char* origin) {
    if (!live(context)) {
        co_return;
    }
    if (!authenticated()) {
        // Parked until the connection is authenticated again; the chain moves on at once.
        setState(*context, PendingSendState::WaitingForNetwork);
        co_return;
    }
    setState(*context, PendingSendState::Sending);
    const auto placeholder = placeholderFor(*context);
    if (!placeholder) {
        markFailed(context);
        co_return;
    }
    co_await sendToService(context, *placeholder, QLatin1String(origin));
}

QCoro::Task<void> PendingMessageManager::sendToService(Context context, proto::Message message,
                                                       QString origin) {
    const auto self = vexo::weak(this);
    std::exception_ptr failure;
    try {
        proto::SendMessageReq request;
        request.setMessage(message);
        const auto response = co_await _account.client().sendMessage(request);
        if (!self || disposed() || _account.retired()) {
            co_return;
        }
        if (!response.hasMessage()) {
            throw std::logic_error("sendMessage response missing `message`");
        }
        finalize(context, response.message());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    reportFailure(context, origin, failure);
}

void PendingMessageManager::reportFailure(const Context& context, const QString& origin,
                                          std::exception_ptr failure) {
    printDebug(QStringLiteral("%1(%2) failed: %3")
                   .arg(origin, context->clientMessageId, vexo::errorText(failure)));
    classifyFailure(context, failure);
}

void PendingMessageManager::finalize(const Context& context, const proto::Message& stored) {
    if (isCancelled(*context)) {
        return; // the answer of a withdrawn message
    }
    auto& services = dialogServices();
    DialogBloc* bloc = services.dialogs.existingBloc(context->dialogId);
    if (!bloc && services.dialogs.listed(context->dialogId)) {
        bloc = &services.dialogs.blocFor(context->dialogId);
    }
    auto& list = services.messages.listFor(context->dialogId);
    if (proto::Message* held = MessageService::findByClientId(list, context->clientMessageId)) {
        *held = stored;
        MessageService::settle(list, static_cast<std::size_t>(held - list.data()));
    } else if (std::none_of(list.begin(), list.end(), [&](const proto::Message& m) {
                   return m.messageId() == stored.messageId();
               })) {
        list.push_back(stored);
        MessageService::settle(list, list.size() - 1);
    }
    // An echo that came first stored the message and ended the row already.
    if (const auto found = _contexts.find(context->clientMessageId);
        found != _contexts.end() && *found == context) {
        // The stored message and the end of its row go together: a crash leaves one or the
        // other.
        auto& db = _account.db();
        db.tx([&] {
            db.upsertMessage(stored);
            db.deletePendingMessage(context->dialogId, context->clientMessageId);
        });
        _contexts.erase(found);
    }
    if (bloc) {
        bloc->afterPendingFinalize(stored);
        storeDialog(context->dialogId);
    }
    context->completer.complete(stored);
    releaseSlotAndKick(context);
    notifyListeners();
}

// ---- failures ----

void PendingMessageManager::classifyFailure(const Context& context, std::exception_ptr error) {
    if (isNetworkFailure(error) && context->attempts < kMaxAutomaticRedrives) {
        const bool wasAuthenticated = authenticated();
        setState(*context, PendingSendState::WaitingForNetwork);
        releaseSlotAndKick(context);
        if (wasAuthenticated) {
            // The link looks up but did not carry the request: check it by connecting anew.
            vexo::detach(forceReconnect());
        }
        return;
    }
    markFailed(context);
}

QCoro::Task<void> PendingMessageManager::forceReconnect() {
    try {
        co_await _account.auth().forceReconnect();
    } catch (...) {
        pendingLog().w("forced health-check reconnect failed", std::current_exception());
    }
}

void PendingMessageManager::markFailed(const Context& context) {
    if (isCancelled(*context)) {
        return;
    }
    context->state = PendingSendState::FailedSend;
    try {
        _account.db().updatePendingMessageState(context->dialogId, context->clientMessageId,
                                                PendingSendState::FailedSend);
    } catch (...) {
        pendingLog().e("FailedSend write of " + context->clientMessageId + " failed",
                       std::current_exception());
    }
    context->completer.complete(std::nullopt);
    releaseSlotAndKick(context);
    notifyListeners();
}

void PendingMessageManager::failOnThrow(const Context& context, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        pendingLog().e("drive of " + context->clientMessageId + " failed",
                       std::current_exception());
        markFailed(context);
    }
}

bool PendingMessageManager::queuedIn(const QString& dialogId) const {
    return std::any_of(_contexts.begin(), _contexts.end(), [&](const Context& context) {
        return context->dialogId == dialogId && context->state != PendingSendState::FailedSend;
    });
}

void PendingMessageManager::setState(PendingMessageContext& context, PendingSendState state) {
    if (isCancelled(context) || context.state == state) {
        return;
    }
    // Entering the steps of a send from anywhere else (the row, parked, failed, an upload phase)
    // writes: from then on the row is one that a restart leaves to the user.
    const bool sameStep = isSendStep(context.state) && isSendStep(state);
    context.state = state;
    if (!sameStep) {
        _account.db().updatePendingMessageState(context.dialogId, context.clientMessageId, state);
    }
    notifyListeners();
}

void PendingMessageManager::storeDialog(const QString& dialogId) {
    if (!queuedIn(dialogId)) {
        _dialogWrites.erase(dialogId);
        writeDialog(dialogId);
        return;
    }
    if (_dialogWrites.contains(dialogId)) {
        return;
    }
    _dialogWrites.emplace(dialogId, vexo::timers().oneShot(kDialogWriteDelay, [this, dialogId] {
        const QString id = dialogId;
        _dialogWrites.erase(id);
        try {
            writeDialog(id);
        } catch (...) {
            pendingLog().e("dialog write of " + id + " failed", std::current_exception());
        }
    }));
}

void PendingMessageManager::writeDialog(const QString& dialogId) {
    // A dialog that went meanwhile is not written back.
    if (const DialogBloc* bloc = dialogServices().dialogs.existingBloc(dialogId)) {
        _account.db().upsertDialog(bloc->dialog());
    }
}

void PendingMessageManager::releaseSlotAndKick(const Context& context) {
    if (context->wireSlot) {
        context->wireSlot->complete(std::nullopt);
    }
    if (const auto holder = _uploadSlots.find(context->dialogId);
        holder != _uploadSlots.end() && *holder == context->clientMessageId) {
        _uploadSlots.erase(holder);
    }
    if (!disposed()) {
        kickWaiting(context->dialogId);
    }
}

// ---- reconnects, retries and restore ----

void PendingMessageManager::onSessionChanged() {
    if (disposed()) {
        return;
    }
    const bool now = authenticated();
    const bool before = std::exchange(_wasAuthenticated, now);
    if (now && !before && !_account.retired()) {
        flushWaitingForNetwork();
    }
}

void PendingMessageManager::flushWaitingForNetwork() {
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
    context->completer = {};
    auto result = context->completer;
    failOnThrow(context, [&] { driveRetry(context, *row); });
    co_return co_await result.result();
}

void PendingMessageManager::seedFromDb(const QString& dialogId, const std::vector<Row>& rows) {
    if (rows.empty()) {
        return;
    }
    auto& services = dialogServices();
    const auto ownUid = static_cast<std::int32_t>(services.ownUid());
    auto& list = services.messages.listFor(dialogId);
    for (const auto& row : rows) {
        if (row.enqueueSeq >= _seq) {
            _seq = row.enqueueSeq + 1;
        }
        auto context = std::make_shared<PendingMessageContext>();
        context->clientMessageId = row.clientMessageId;
        context->seq = row.enqueueSeq;
        context->dialogId = row.dialogId;
        // A restored video remakes its thumbnail from the poster it was stored with.
        context->poster = vexo::Promise<std::optional<QByteArray>>();
        context->poster->complete(row.poster);
        // Only a parked row goes out again by itself; one that may have reached the wire
        // waits for the user, who sees it failed.
        context->state = row.state == PendingSendState::WaitingForNetwork
                             ? PendingSendState::WaitingForNetwork
                             : PendingSendState::FailedSend;
        _contexts.insert(row.clientMessageId, context);
        const bool shown = std::any_of(list.begin(), list.end(), [&](const proto::Message& m) {
            return m.clientMessageId() == row.clientMessageId;
        });
        if (!shown) {
            proto::Message placeholder;
            placeholder.setDialogId(dialogId);
            placeholder.setSenderUid(ownUid);
            placeholder.setTimestamp(row.createdAt);
            placeholder.setContent(row.content);
            placeholder.setClientMessageId(row.clientMessageId);
            list.push_back(placeholder);
        }
    }
    services.messages.sortDialog(dialogId);
    notifyListeners();
}

void PendingMessageManager::restoreFromDb() {
    auto& dialogs = dialogServices().dialogs;
    for (const auto& queue : _account.db().getAllPendingMessages()) {
        if (!dialogs.listed(queue.dialogId)) {
            continue;
        }
        dialogs.blocFor(queue.dialogId);
        seedFromDb(queue.dialogId, queue.messages);
    }
    // Read during a sign-in on a link that is already authenticated: no change of the flag will
    // come to send the parked messages, so they go now.
    if (authenticated() && _wasAuthenticated) {
        flushWaitingForNetwork();
    }
}

// ---- withdrawal and echoes ----

PendingMessageManager::Context PendingMessageManager::take(const QString& clientMessageId) {
    return _contexts.take(clientMessageId);
}

void PendingMessageManager::withdraw(const QString& dialogId, const QString& clientMessageId) {
    if (const auto context = take(clientMessageId)) {
        context->cancelled = true;
        cancelMediaWork(*context);
        context->completer.complete(std::nullopt);
        if (context->wireSlot) {
            context->wireSlot->complete(std::nullopt);
        }
        if (context->thumbUploadId) {
            vexo::detach(files().cancelUpload(*context->thumbUploadId));
        }
    }
    if (const auto row = _account.db().getPendingMessage(dialogId, clientMessageId);
        row && row->uploadId) {
        vexo::detach(files().cancelUpload(*row->uploadId));
    }
    _account.db().deletePendingMessage(dialogId, clientMessageId);
}

bool PendingMessageManager::cancel(const QString& dialogId, const QString& clientMessageId) {
    const auto found = _contexts.find(clientMessageId);
    const Context context = found == _contexts.end() ? nullptr : *found;
    if (context && context->state == PendingSendState::Sending) {
        return false;
    }
    withdraw(dialogId, clientMessageId);
    if (context) {
        releaseSlotAndKick(context);
    }
    notifyListeners();
    return true;
}

void PendingMessageManager::clearForDialog(const QString& dialogId) {
    _cancelledDialogs.insert(dialogId);
    QStringList ids;
    for (const auto& context : std::as_const(_contexts)) {
        if (context->dialogId == dialogId) {
            ids.push_back(context->clientMessageId);
        }
    }
    for (const auto& row : _account.db().getPendingMessages(dialogId)) {
        if (!ids.contains(row.clientMessageId)) {
            ids.push_back(row.clientMessageId);
        }
    }
    for (const auto& id : std::as_const(ids)) {
        withdraw(dialogId, id);
    }
    _enqueueChains.drop(dialogId);
    _wireChains.drop(dialogId);
    _uploadSlots.remove(dialogId);
    notifyListeners();
}

void PendingMessageManager::unCancelDialog(const QString& dialogId) {
    _cancelledDialogs.remove(dialogId);
}

void PendingMessageManager::onEcho(const QString& dialogId, const QString& clientMessageId) {
    const auto context = take(clientMessageId);
    if (!context) {
        return;
    }
    // The echo is the stored message: whoever waits for the send hears that it went out.
    std::optional<proto::Message> stored;
    if (const auto* list = dialogServices().messages.find(dialogId)) {
        for (const auto& held : *list) {
            if (held.clientMessageId() == clientMessageId && held.messageId() != 0) {
                stored = held;
            }
        }
    }
    context->completer.complete(stored);
    _account.db().deletePendingMessage(dialogId, clientMessageId);
    releaseSlotAndKick(context);
    notifyListeners();
}

// ---- photos, videos and documents ----

FileService& PendingMessageManager::files() const {
    return _account.services().get<FileService>();
}

void PendingMessageManager::setLiveOnly(PendingMessageContext& context, PendingSendState state) {
    if (isCancelled(context)) {
        return;
    }
    context.state = state;
    notifyListeners();
}

void PendingMessageManager::setUploadPhase(PendingMessageContext& context, PendingSendState state) {
    if (isCancelled(context)) {
        return;
    }
    context.state = state;
    _account.db().updatePendingMessageState(context.dialogId, context.clientMessageId,
                                            PendingSendState::WaitingForNetwork);
    notifyListeners();
}

bool PendingMessageManager::canBeginUpload(const QString& clientMessageId) const {
    const auto found = _contexts.find(clientMessageId);
    if (found == _contexts.end()) {
        return false;
    }
    const auto& context = **found;
    if (const auto holder = _uploadSlots.find(context.dialogId);
        holder != _uploadSlots.end() && *holder != clientMessageId) {
        return false;
    }
    return std::none_of(_contexts.begin(), _contexts.end(), [&](const Context& other) {
        return other->dialogId == context.dialogId && other->seq < context.seq &&
               (other->state == PendingSendState::WaitingForUploadToStart ||
                other->state == PendingSendState::Uploading);
    });
}

bool PendingMessageManager::acquireSlot(const Context& context) {
    if (!canBeginUpload(context->clientMessageId)) {
        return false;
    }
    _uploadSlots.insert(context->dialogId, context->clientMessageId);
    return true;
}

void PendingMessageManager::kickWaiting(const QString& dialogId) {
    if (_uploadSlots.contains(dialogId)) {
        return;
    }
    Context next;
    for (const auto& context : std::as_const(_contexts)) {
        if (context->dialogId == dialogId &&
            context->state == PendingSendState::WaitingForUploadToStart &&
            (!next || context->seq < next->seq)) {
            next = context;
        }
    }
    if (!next) {
        return;
    }
    const auto row = _account.db().getPendingMessage(dialogId, next->clientMessageId);
    if (!row || !row->uploadId) {
        return;
    }
    if (_account.db().getPendingUpload(*row->uploadId)) {
        failOnThrow(next, [&] { maybeBeginUpload(next); });
    } else if (next->request && std::holds_alternative<EnqueueMedia>(next->request->kind)) {
        failOnThrow(next, [&] { maybeBeginMedia(next); });
    }
}

void PendingMessageManager::reserveWireSlot(
    const Context& context, std::function<QCoro::Task<void>(Context, QByteArray, QString)> send) {
    vexo::Promise<PendingMessageContext::WireHandoff> slot;
    context->wireSlot = slot;
    _wireChains.append(
        context->dialogId,
        [this, self = vexo::weak(this), context, slot,
         send = std::move(send)]() -> QCoro::Task<void> {
            return [](vexo::Weak<PendingMessageManager> owner, PendingMessageManager* manager,
                      Context record, vexo::Promise<PendingMessageContext::WireHandoff> place,
                      std::function<QCoro::Task<void>(Context, QByteArray, QString)> sending)
                       -> QCoro::Task<void> {
                const auto handoff = co_await place.result();
                if (!owner || manager->disposed() || !handoff || manager->isCancelled(*record)) {
                    co_return;
                }
                auto send = sending(record, handoff->first, handoff->second);
                co_await std::move(send);
            }(self, this, context, slot, send);
        });
}

void PendingMessageManager::reserveMediaWire(const Context& context) {
    reserveWireSlot(context, [this](Context record, QByteArray checksum, QString fileId) {
        return wireSendMedia(std::move(record), std::move(checksum), std::move(fileId));
    });
}

void PendingMessageManager::handOff(const Context& context, const QByteArray& checksum,
                                    const QString& fileId) {
    if (context->wireSlot) {
        context->wireSlot->complete(std::make_pair(checksum, fileId));
    }
}

void PendingMessageManager::maybeBeginMedia(const Context& context) {
    if (!live(context) || !acquireSlot(context)) {
        return; // started later by kickWaiting
    }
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
    vexo::detach(runStagedUpload(context));
}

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
        startThumbUpload(context);
        const auto media = std::get<EnqueueMedia>(context->request->kind).media;
        auto resolving = media->resolveFile(files().uploadsFolder());
        const QString file = co_await std::move(resolving);
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            // A file made for a withdrawn send (an export that ended just before) goes with it.
            if (self && !disposed() && isCancelled(*context) && media->uploadIsTemporaryCopy() &&
                file.startsWith(files().uploadsFolder() + QLatin1Char('/'))) {
                QFile::remove(file);
            }
            co_return;
        }
        const auto info = firstFileInfo(row->content);
        if (!info) {
            throw std::logic_error("non-media key extraction");
        }
        UploadRegistration registration;
        registration.uploadId = context->clientMessageId;
        registration.source = file;
        registration.fileType = fileTypeFor(row->type);
        registration.name = info->name();
        registration.key = info->key().toByteArray();
        registration.iv = info->iv().toByteArray();
        registration.bookmark = media->bookmark();
        registration.isTemporaryCopy = media->uploadIsTemporaryCopy();
        registration.isCancelled = [self, context] { return !self || self->isCancelled(*context); };
        co_await files().persistUploadRow(std::move(registration));
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        setUploadPhase(*context, PendingSendState::Uploading);
        auto finishing = finishUpload(context);
        co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    reportFailure(context, QStringLiteral("media"), failure);
}

QCoro::Task<void> PendingMessageManager::runStagedUpload(Context context) {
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
    reportFailure(context, QStringLiteral("upload"), failure);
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
        const auto thumb = context->thumbUpload->result();
        context->thumbFile = co_await thumb;
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
    }
    setUploadPhase(*context, PendingSendState::WaitingToBeSent);
    handOff(context, uploaded.checksum, uploaded.fileId);
}

void PendingMessageManager::startThumbUpload(const Context& context) {
    if (context->thumbUpload) {
        return;
    }
    vexo::Promise<std::optional<proto::MediaFile>> done;
    context->thumbUpload = done;
    vexo::detach(uploadThumb(context, done));
}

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
            printDebug(QStringLiteral("thumbFile upload(%1) failed: %2")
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
        if (const auto placeholder = placeholderFor(*context);
            placeholder && placeholder->hasRepliedMessageId()) {
            message.setRepliedMessageId(placeholder->repliedMessageId());
        }
        message.setClientMessageId(context->clientMessageId);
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
            if (!self || disposed() || _cancelledDialogs.contains(dialogId)) {
                answer.complete(std::nullopt);
                return []() -> QCoro::Task<void> { co_return; }();
            }
            auto context = std::make_shared<PendingMessageContext>();
            context->clientMessageId = cidFor(EnqueueMessage::text({}));
            context->seq = nextSeq();
            context->dialogId = dialogId;
            _contexts.insert(context->clientMessageId, context);
            setLiveOnly(*context, acquireSlot(context) ? PendingSendState::Uploading
                                                       : PendingSendState::WaitingForUploadToStart);
            reserveMediaWire(context);
            vexo::detach([](vexo::Promise<std::optional<proto::Message>> from,
                            vexo::Promise<std::optional<proto::Message>> to) -> QCoro::Task<void> {
                to.complete(co_await from.result());
            }(context->completer, answer));
            vexo::detach(driveDocument(context, file, bookmark, isTemporaryCopy, name));
            return []() -> QCoro::Task<void> { co_return; }();
        });
    co_return co_await result.result();
}

QCoro::Task<void> PendingMessageManager::driveDocument(Context context, QString file,
                                                       std::optional<QByteArray> bookmark,
                                                       bool isTemporaryCopy,
                                                       std::optional<QString> name) {
    const auto self = vexo::weak(this);
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        printDebug(QStringLiteral("enqueueDocument(%1) pre-upload stat failed: not a readable file")
                       .arg(context->clientMessageId));
        releaseReservation(context);
        co_return;
    }
    if (isCancelled(*context)) {
        releaseReservation(context);
        co_return;
    }
    const QString fileName = name && !name->isEmpty() ? *name : info.fileName();
    const QByteArray key = crypto::randomBytes(kMediaKeyBytes);
    const QByteArray iv = crypto::randomBytes(kMediaIvBytes);
    const QByteArray content = fileContent(std::nullopt, fileName, info.size(), iv, key).toBytes();
    const std::int64_t createdAt = nowMillis();
    PendingMessage row;
    row.dialogId = context->dialogId;
    row.clientMessageId = context->clientMessageId;
    row.type = PendingMessageType::file;
    row.content = content;
    row.uploadId = context->clientMessageId;
    row.createdAt = createdAt;
    row.enqueueSeq = context->seq;
    std::exception_ptr failure;
    try {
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
        registration.isCancelled = [self, context] { return !self || self->isCancelled(*context); };
        co_await files().persistUploadRow(std::move(registration));
        if (!self || disposed() || _account.retired() || isCancelled(*context)) {
            co_return;
        }
        setUploadPhase(*context, context->state);
        if (context->state == PendingSendState::Uploading) {
            // It holds the slot already: the upload starts now.
            startThumbUpload(context);
            vexo::detach(runStagedUpload(context));
        } else {
            maybeBeginUpload(context);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    printDebug(QStringLiteral("enqueueDocument(%1) persist failed: %2")
                   .arg(context->clientMessageId, vexo::errorText(failure)));
    classifyFailure(context, failure);
}

void PendingMessageManager::releaseReservation(const Context& context) {
    if (const auto found = _contexts.find(context->clientMessageId);
        found != _contexts.end() && *found == context) {
        _contexts.erase(found);
    }
    context->completer.complete(std::nullopt);
    releaseSlotAndKick(context);
    notifyListeners();
}

// ---- forwards ----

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
        return wireSendNow(std::move(record), "wireSend");
    });
    vexo::detach(duplicateAndHandOff(context));
}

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
        const QString copy = response.newFileIds().value(info.fileId());
        if (copy.isEmpty()) {
            markFailed(context);
            co_return;
        }
        stampForwardFile(context, copy, *source);
        setState(*context, PendingSendState::WaitingToBeSent);
        handOff(context, info.checksum().toByteArray(), copy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || disposed() || _account.retired()) {
        co_return;
    }
    printDebug(QStringLiteral("forward(%1) duplicate failed: %2")
                   .arg(context->clientMessageId, vexo::errorText(failure)));
    classifyFailure(context, failure);
}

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
        const auto sent = (*queued)->completer;
        co_await sent.result();
        if (!self || disposed() || isCancelled(*context)) {
            co_return std::nullopt;
        }
    }
    if (const auto* list = dialogServices().messages.find(source.dialogId())) {
        for (const auto& held : *list) {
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
    proto::Content stamped = withMediaFile(*content, [&](proto::MediaFile& file) {
        proto::FileInfo info = file.file();
        info.setFileId(fileId);
        info.setChecksum(checksum);
        file.setFile(info);
    });
    auto kind = stamped.content();
    if (auto* image = std::get_if<proto::ContentContentImage>(&kind)) {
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

void PendingMessageManager::printDebug(const QString& line) {
    const std::int64_t second = vexo::clock().monotonic().count() / 1'000'000;
    if (second != _debugSecond) {
        _debugSecond = second;
        _debugLines = 0;
    }
    if (++_debugLines > kDebugLinesPerSecond) {
        return;
    }
    std::fprintf(stderr, "[pending] %s\n", qPrintable(line));
}

} // namespace tovik
