#include "app/services/pending_message_manager.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/services/pending_edit_manager.h"
#include "app/services/pending_queue_internal.h"

namespace tovik {

namespace {

// Debug lines beyond this many per second are dropped.
constexpr int kDebugLinesPerSecond = 20;

// A restart sends a row out again by itself only when it was parked; any other row may have
// reached the wire and waits for the user. The steps of a send are alike in that: moving from
// one to the next changes nothing a restart would do, so the row keeps the step it entered by.
bool isSendStep(PendingSendState state) {
    return state == PendingSendState::CollectingInfo ||
           state == PendingSendState::WaitingToBeSent || state == PendingSendState::Sending;
}

} // namespace

PendingMessageManager::PendingMessageManager(AccountSession& account)
    : _account(account)
    , _wasAuthenticated(account.auth().handshakeDone())
    , _dialogWrites([this](const QString& dialogId) { writeDialog(dialogId); })
    , _debug(QStringLiteral("pending"), kDebugLinesPerSecond) {}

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

FileService& PendingMessageManager::files() const {
    return _account.services().get<FileService>();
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

} // namespace tovik
