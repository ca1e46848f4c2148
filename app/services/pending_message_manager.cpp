#include "app/services/pending_message_manager.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "app/services/pending_edit_manager.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tovik {
namespace {

const vexo::Logger& pendingLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("pending"));
    return logger;
}

// Debug lines beyond this many per second are dropped.
constexpr int kDebugLinesPerSecond = 20;

std::int64_t nowMillis() {
    return vexo::clock().now().toMSecsSinceEpoch();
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
    Context context;
    try {
        context = registerRequest(dialogId, request);
    } catch (...) {
        done.fail(std::current_exception());
        co_return;
    }
    done.complete(context->clientMessageId);
    if (!isCancelled(*context)) {
        failOnThrow(context, [&] { drive(context); });
    }
    co_return;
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

PendingMessageManager::Context
PendingMessageManager::registerRequest(const QString& dialogId, const EnqueueMessage& request) {
    const auto* text = std::get_if<EnqueueText>(&request.kind);
    if (!text) {
        // Photos, videos, documents and forwards join the queue through their own drives.
        throw std::logic_error("PendingMessageManager: this kind of message cannot be sent yet");
    }
    auto context = std::make_shared<PendingMessageContext>();
    context->clientMessageId = cidFor(request);
    context->seq = nextSeq();
    context->dialogId = dialogId;
    context->request = request;
    if (_cancelledDialogs.contains(dialogId)) {
        context->cancelled = true;
        context->completer.complete(std::nullopt);
        return context;
    }

    const std::int64_t createdAt = nowMillis();
    const QByteArray content = textContent(text->text, text->entities).toBytes();
    proto::Message placeholder;
    placeholder.setDialogId(dialogId);
    placeholder.setSenderUid(static_cast<std::int32_t>(dialogServices().ownUid()));
    placeholder.setTimestamp(createdAt);
    placeholder.setContent(content);
    if (const auto reply = attributeOf<ReplyAttribute>(request.attributes)) {
        placeholder.setRepliedMessageId(static_cast<std::int32_t>(reply->messageId));
    }
    placeholder.setClientMessageId(context->clientMessageId);

    PendingMessage row;
    row.dialogId = dialogId;
    row.clientMessageId = context->clientMessageId;
    row.type = PendingMessageType::text;
    row.content = content;
    row.createdAt = createdAt;
    row.enqueueSeq = context->seq;

    // The row first: once enqueue answers, the message survives a crash.
    _account.db().upsertPendingMessage(row);
    try {
        insertPlaceholder(dialogId, placeholder);
    } catch (...) {
        _account.db().deletePendingMessage(dialogId, context->clientMessageId);
        throw;
    }
    _contexts.insert(context->clientMessageId, context);
    notifyListeners();
    return context;
}

void PendingMessageManager::insertPlaceholder(const QString& dialogId,
                                              const proto::Message& placeholder) {
    auto& services = dialogServices();
    // A state error for a dialog that is not listed: nothing was shown then.
    DialogBloc& bloc = services.dialogs.blocFor(dialogId);
    auto& list = services.messages.listFor(dialogId);
    const bool shown = std::any_of(list.begin(), list.end(), [&](const proto::Message& held) {
        return held.clientMessageId() == placeholder.clientMessageId();
    });
    if (!shown) {
        list.push_back(placeholder);
    }
    bloc.afterPendingInsert(placeholder);
}

std::optional<proto::Message>
PendingMessageManager::placeholderFor(const PendingMessageContext& context) const {
    const auto* list = dialogServices().messages.find(context.dialogId);
    if (!list) {
        return std::nullopt;
    }
    for (const auto& held : *list) {
        if (held.clientMessageId() == context.clientMessageId) {
            return held;
        }
    }
    return std::nullopt;
}

// ---- driving and sending ----

void PendingMessageManager::drive(const Context& context) {
    setState(*context, PendingSendState::WaitingToBeSent);
    wireSend(context, "wireSend");
}

void PendingMessageManager::driveRetry(const Context& context, const Row& row) {
    setState(*context, PendingSendState::CollectingInfo);
    if (row.uploadId) {
        // A file send resumes through its upload; without one nothing can re-make it here.
        markFailed(context);
        return;
    }
    setState(*context, PendingSendState::WaitingToBeSent);
    wireSend(context, "wireSendFromPersistedRow");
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
    const auto self = vexo::weak(this);
    setState(*context, PendingSendState::Sending);
    std::exception_ptr failure;
    try {
        const auto placeholder = placeholderFor(*context);
        if (!placeholder) {
            markFailed(context);
            co_return;
        }
        proto::SendMessageReq request;
        request.setMessage(*placeholder);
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
    printDebug(QStringLiteral("%1(%2) failed: %3")
                   .arg(QLatin1String(origin), context->clientMessageId, vexo::errorText(failure)));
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
    const auto held = std::find_if(list.begin(), list.end(), [&](const proto::Message& m) {
        return m.clientMessageId() == context->clientMessageId;
    });
    if (held != list.end()) {
        *held = stored;
    } else if (std::none_of(list.begin(), list.end(), [&](const proto::Message& m) {
                   return m.messageId() == stored.messageId();
               })) {
        list.push_back(stored);
    }
    services.messages.sortDialog(context->dialogId);
    // The stored message and the end of its row go together: a crash leaves one or the other.
    auto& db = _account.db();
    db.tx([&] {
        db.upsertMessage(stored);
        db.deletePendingMessage(context->dialogId, context->clientMessageId);
    });
    if (const auto found = _contexts.find(context->clientMessageId);
        found != _contexts.end() && *found == context) {
        _contexts.erase(found);
    }
    if (bloc) {
        bloc->afterPendingFinalize(stored);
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

void PendingMessageManager::setState(PendingMessageContext& context, PendingSendState state) {
    if (isCancelled(context) || context.state == state) {
        return;
    }
    context.state = state;
    _account.db().updatePendingMessageState(context.dialogId, context.clientMessageId, state);
    notifyListeners();
}

void PendingMessageManager::releaseSlotAndKick(const Context&) {
    // Texts hold neither a reserved wire place nor an upload slot; file sends release theirs here.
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
        context->completer.complete(std::nullopt);
    }
    // A file send's upload is cancelled here too, once file sends exist.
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
    context->completer.complete(std::nullopt);
    _account.db().deletePendingMessage(dialogId, clientMessageId);
    releaseSlotAndKick(context);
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
