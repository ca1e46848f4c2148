/*
 * Runs content edits of stored messages, one chain per message id, and publishes each edit's
 * progress to listeners. A caller's content is wrapped as a producer, queued, and run by runInner,
 * which lists an empty edit, fills in the content, sends it and takes the entry out again. A fresh
 * token per run, kept beside the entry, tells whether the run may still touch it. A failure of the
 * send reaches both the error pipe and, through a promise, the awaiting caller.
 */
#include "app/services/pending_edit_manager.h"

#include "app/core/dialogs/outgoing_records.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/async/promise.h"

#include <stdexcept>

namespace tovik {

void EditErrorPipe::add(std::exception_ptr error, std::int64_t messageId) {
    _last = Failure{std::move(error), messageId};
    notifyListeners();
}

PendingEditManager::PendingEditManager(AccountSession& account) : _account(account) {}

PendingEditManager::~PendingEditManager() {
    dispose();
}

void PendingEditManager::dispose() {
    if (disposed()) {
        return;
    }
    _errors.dispose();
    Emitter::dispose();
}

std::optional<PendingEdit> PendingEditManager::stateFor(std::int64_t messageId) const {
    const auto found = _edits.find(messageId);
    if (found == _edits.end()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<void> PendingEditManager::addCaption(QString dialogId, std::int64_t messageId,
                                                 proto::Content content) {
    // Captures live in the closure, not in the coroutine's frame, so the content is passed on as a
    // parameter that the frame owns.
    Producer producer = [content = std::move(content)]() -> QCoro::Task<proto::Content> {
        return [](proto::Content made) -> QCoro::Task<proto::Content> { co_return made; }(content);
    };
    co_await enqueue(std::move(dialogId), messageId, std::move(producer));
}

QCoro::Task<void> PendingEditManager::enqueue(QString dialogId, std::int64_t messageId,
                                              Producer producer) {
    vexo::Promise<void> done;
    // The next edit of the message runs whether this one succeeded or not.
    _chains.append(
        QString::number(messageId),
        [self = vexo::weak(this), dialogId, messageId, producer, done]() -> QCoro::Task<void> {
            return [](vexo::Weak<PendingEditManager> self, QString dialogId, std::int64_t messageId,
                      Producer producer, vexo::Promise<void> done) -> QCoro::Task<void> {
                // The manager may be gone by the time the turn comes; failing the promise resumes
                // the caller, who would otherwise wait forever.
                if (!self || self->disposed()) {
                    done.fail(std::make_exception_ptr(
                        std::logic_error("PendingEditManager: the account session has ended")));
                    co_return;
                }
                try {
                    co_await self->runInner(dialogId, messageId, producer);
                    done.complete();
                } catch (...) {
                    done.fail(std::current_exception());
                }
            }(self, dialogId, messageId, producer, done);
        });
    co_await done.result();
}

// A missing entry yields a null pointer, which equals no token made by runInner.
bool PendingEditManager::owns(std::int64_t messageId, const std::shared_ptr<int>& token) const {
    return !disposed() && _tokens.value(messageId) == token;
}

QCoro::Task<void> PendingEditManager::runInner(QString dialogId, std::int64_t messageId,
                                               Producer producer) {
    const auto self = vexo::weak(this);
    const auto token = std::make_shared<int>(0);
    _tokens.insert(messageId, token);
    _edits.insert(messageId, PendingEdit{});
    notifyListeners();
    std::exception_ptr failure;
    try {
        const proto::Content content = co_await producer();
        // self is tested first, because owns reads members of a manager that may have died during
        // the await.
        if (!self || !owns(messageId, token)) {
            co_return; // a newer run took over the entries
        }
        _edits.insert(messageId, PendingEdit{content});
        notifyListeners();

        proto::Message edit;
        edit.setDialogId(dialogId);
        edit.setType(proto::MessageType::edit);
        edit.setContent(content.toBytes());
        edit.setEditMessageId(static_cast<std::int32_t>(messageId));
        edit.setClientMessageId(newClientMessageId());
        proto::SendMessageReq request;
        request.setMessage(edit);
        co_await _account.client().sendMessage(request);
    } catch (...) {
        // Held back so that the entries are cleared before the caller hears of the error.
        failure = std::current_exception();
    }
    // Past this point members are touched, so a run whose manager has ended leaves here, still
    // passing the error on.
    if (!self || disposed()) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    // add notifies listeners, so ownership is asked again below before the entries go.
    if (failure && owns(messageId, token)) {
        _errors.add(failure, messageId);
    }
    if (owns(messageId, token)) {
        _tokens.remove(messageId);
        _edits.remove(messageId);
        notifyListeners();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tovik
