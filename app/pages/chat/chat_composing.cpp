/*
 * Builds the callbacks that a chat screen's composer works through, bound to one account and one
 * dialog. Sending and held-message lookups find the dialog's bloc afresh at each call, so they do
 * nothing or answer empty once the account is gone or unbound. Edits go to the pending edit
 * manager instead, and their failures are read back from its error pipe.
 */
#include "app/pages/chat/chat_composing.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/models/chat_actions/chat_suggestion_source.h"
#include "app/models/x_url.h"
#include "app/services/pending_edit_manager.h"
#include "vexo/src/core/detach.h"

namespace tovik {
namespace {

// The dialog's bloc while the account still has its dialog states.
DialogBloc* composingBlocOf(AccountSession& account, const QString& dialogId) {
    // Both states are checked before the dialog services are touched. The answer holds for the
    // current call only, so callers ask again each time.
    if (account.gone() || !account.bound()) {
        return nullptr;
    }
    return &account.dialogServices().dialogs.blocFor(dialogId);
}

} // namespace

std::unique_ptr<ChatComposing> accountChatComposing(std::shared_ptr<AccountSession> account,
                                                    const QString& dialogId) {
    auto composing = std::make_unique<ChatComposing>();
    // The callbacks capture this plain pointer, so they are valid only while `keepAlive` holds the
    // account; one copied out of the struct must not outlive it.
    AccountSession* graph = account.get();
    composing->keepAlive = account;

    ChatSendHost& send = composing->send;
    send.myself = [graph]() -> std::shared_ptr<Member> {
        const auto& user = graph->auth().user();
        if (!user) {
            return nullptr;
        }
        MemberOptions options;
        options.nickname = user->nickname();
        return std::make_shared<Member>(user->uid(), user->nickname(), options);
    };
    send.enqueue = [graph, dialogId](EnqueueMessage request) {
        // Without a bloc the request is dropped, and the caller is not told.
        if (DialogBloc* bloc = composingBlocOf(*graph, dialogId)) {
            vexo::detach(bloc->enqueueMessage(std::move(request)));
        }
    };
    send.heldMessage = [graph, dialogId](std::int64_t messageId) -> std::optional<proto::Message> {
        DialogBloc* bloc = composingBlocOf(*graph, dialogId);
        return bloc ? bloc->held(messageId) : std::nullopt;
    };
    send.queueEdit = [graph, dialogId](std::int64_t messageId, proto::Content content) {
        if (graph->gone()) {
            return;
        }
        auto& edits = graph->services().get<PendingEditManager>();
        // A failure comes back through the edit manager's error pipe.
        vexo::detach([](QCoro::Task<void> edit) -> QCoro::Task<void> {
            try {
                // The task came in as a parameter and so lives in the coroutine's frame. A capture
                // would not do: the lambda is a temporary, gone before a suspended edit resumes.
                co_await std::move(edit);
            } catch (const std::exception&) {
            }
        }(edits.addCaption(dialogId, messageId, std::move(content))));
    };
    send.findLinks = [](const QString& text) { return XUrl::match(text); };

    composing->suggestions = accountSuggestionSource(*graph, dialogId);
    auto& edits = graph->services().get<PendingEditManager>();
    composing->editFailures = &edits.errors();
    composing->takeEditFailure = [&edits]() -> std::optional<std::int64_t> {
        const std::optional<EditErrorPipe::Failure> failure = edits.consumeError();
        if (!failure) {
            return std::nullopt;
        }
        // Only the message id is handed on, not the first half of the failure.
        return failure->second;
    };
    composing->holds = [graph, dialogId](std::int64_t messageId) {
        DialogBloc* bloc = composingBlocOf(*graph, dialogId);
        return bloc && bloc->held(messageId).has_value();
    };
    return composing;
}

} // namespace tovik
