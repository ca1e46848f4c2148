// Sending a queued message on the wire, filing the service's answer, and what a failure
// makes of the message.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "app/services/pending_message_manager.h"
#include "app/services/pending_queue_internal.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/log.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {

namespace {

// An exception_ptr does not show its type, so the error is rethrown and sorted by the catch
// clauses. Only these two types count as network trouble; the logic_error that sendToService
// throws gives false.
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

} // namespace

// A forward goes its own way, media reserves its wire place before its upload may begin, and
// everything else joins the dialog's wire chain directly.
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

// Queues the send behind the earlier ones of the same dialog; other dialogs don't wait for it. The
// step may run after this manager is gone, so it holds a weak handle and tests that first.
// `origin` is kept as a bare pointer until then: pass a string literal.
void PendingMessageManager::wireSend(const Context& context, const char* origin) {
    _wireChains.append(context->dialogId,
                       [this, self = vexo::weak(this), context, origin]() -> QCoro::Task<void> {
                           if (!self || disposed()) {
                               return []() -> QCoro::Task<void> { co_return; }();
                           }
                           return wireSendNow(context, origin);
                       });
}

// Takes the context by value, because the coroutine outlives the caller's reference.
QCoro::Task<void> PendingMessageManager::wireSendNow(Context context, const char* origin) {
    // The message may have been withdrawn while its step waited in the chain, so this is tested
    // when the turn comes.
    if (!live(context)) {
        co_return;
    }
    if (!authenticated()) {
        // Parked until the connection is authenticated again; the chain moves on at once.
        setState(*context, PendingSendState::WaitingForNetwork);
        co_return;
    }
    // From here until the state changes again, cancel() refuses the message.
    setState(*context, PendingSendState::Sending);
    const auto placeholder = placeholderFor(*context);
    if (!placeholder) {
        markFailed(context);
        co_return;
    }
    // Awaiting the answer keeps this step of the chain open, so the dialog's next message is not
    // sent before this one is settled.
    co_await sendToService(context, *placeholder, QLatin1String(origin));
}

QCoro::Task<void> PendingMessageManager::sendToService(Context context, proto::Message message,
                                                       QString origin) {
    // Taken before the first suspension. After the await `self` must be tested before disposed()
    // and `_account`, which belong to a manager that may be gone by then.
    const auto self = vexo::weak(this);
    std::exception_ptr failure;
    try {
        proto::SendMessageReq request;
        request.setMessage(message);
        const auto response = co_await _account.client().sendMessage(request);
        if (!self || disposed() || _account.retired()) {
            co_return;
        }
        // An answer without a message is thrown into the catch below and, not being a network
        // failure, ends in markFailed.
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

// Files the answer in a fixed order: the message list, the database with the queue's own entry,
// the dialog, and only then whoever waits on the completer, who so finds everything in place.
void PendingMessageManager::finalize(const Context& context, const proto::Message& stored) {
    if (isCancelled(*context)) {
        return; // the answer of a withdrawn message
    }
    auto& services = dialogServices();
    // A bloc is made only for a dialog that is listed; for an unlisted one it stays null and the
    // dialog steps below are skipped.
    DialogBloc* bloc = services.dialogs.existingBloc(context->dialogId);
    if (!bloc && services.dialogs.listed(context->dialogId)) {
        bloc = &services.dialogs.blocFor(context->dialogId);
    }
    auto& list = services.messages.listFor(context->dialogId);
    // The placeholder shares the client id and is overwritten where it stands. Without one the
    // message is appended, unless its messageId is already in the list, so an answer that follows
    // an echo adds no duplicate.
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
        // Erased after the transaction, so a throwing write leaves the context registered, and
        // before queuedIn() below, which would otherwise count this message. With two messages
        // queued, the first to finish passes false to afterSend and the second true.
        _contexts.erase(found);
    }
    if (bloc) {
        bloc->afterPendingFinalize(stored);
        _dialogWrites.afterSend(context->dialogId, !queuedIn(context->dialogId));
    }
    context->completer.complete(stored);
    releaseSlotAndKick(context);
    notifyListeners();
}

// Failed messages are left out: markFailed keeps their contexts, and they would otherwise make the
// dialog look busy.
bool PendingMessageManager::queuedIn(const QString& dialogId) const {
    return std::any_of(_contexts.begin(), _contexts.end(), [&](const Context& context) {
        return context->dialogId == dialogId && context->state != PendingSendState::FailedSend;
    });
}

void PendingMessageManager::writeDialog(const QString& dialogId) {
    // A dialog that went meanwhile is not written back.
    if (const DialogBloc* bloc = dialogServices().dialogs.existingBloc(dialogId)) {
        _account.db().upsertDialog(bloc->dialog());
    }
}

void PendingMessageManager::reportFailure(const Context& context, const QString& origin,
                                          std::exception_ptr failure) {
    // The three-argument arg() fills all places in one pass, so a "%1" inside the error text is
    // not taken for a placeholder.
    _debug.print(QStringLiteral("%1(%2) failed: %3")
                     .arg(origin, context->clientMessageId, vexo::errorText(failure)));
    classifyFailure(context, failure);
}

// Parks the message for another try while it has automatic redrives left and the network was at
// fault; any other error, or a used-up count, fails it for good.
void PendingMessageManager::classifyFailure(const Context& context, std::exception_ptr error) {
    if (isNetworkFailure(error) && context->attempts < kMaxAutomaticRedrives) {
        // Read before the state change and the kick, so the decision below rests on the link as it
        // was when the failure arrived.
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

// Runs detached, with nobody to catch its error, so a failure ends in the log. After the await no
// member is touched.
QCoro::Task<void> PendingMessageManager::forceReconnect() {
    try {
        co_await _account.auth().forceReconnect();
    } catch (...) {
        pendingLog().w("forced health-check reconnect failed", std::current_exception());
    }
}

// A withdrawn message is left alone, since withdraw() has already completed its waiters and
// deleted its row. Otherwise the state changes in memory first, and a failing database write is
// only logged, so the waiters still get their empty answer and the slot is still released.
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

// Covers what `step` throws while it is being called; errors inside a task it merely starts do not
// arrive here.
void PendingMessageManager::failOnThrow(const Context& context, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        pendingLog().e("drive of " + context->clientMessageId + " failed",
                       std::current_exception());
        markFailed(context);
    }
}

} // namespace tovik
