#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/message_service.h"

#include <cstdint>
#include <memory>

namespace tovik {

class AccountSession;
class DialogAccountView;
class OutgoingQueue;

// The message lists and the dialog list with its dialog states of one bound account graph, with
// the neighbouring services they reach.
class DialogServices {
public:
    DialogServices(AccountSession& account, AccountPeers peers, PendingQueueHooks* queue);
    ~DialogServices();
    DialogServices(const DialogServices&) = delete;
    DialogServices& operator=(const DialogServices&) = delete;

    AccountSession& account;
    AccountPeers peers;
    // The outgoing queue, when there is one.
    PendingQueueHooks* queue;
    // Where the dialogs hand messages to send; set by the account wiring.
    OutgoingQueue* outgoing = nullptr;
    // What system lines, previews and the display mapping read of the account.
    const std::unique_ptr<DialogAccountView> accountView;
    MessageService messages;
    DialogsService dialogs;

    // The uid of the signed-in user, 0 when there is none.
    std::int64_t ownUid() const;
    // Whether a system message has a line in `dialog`: the peers' rule when they have one, else
    // with the names as known here.
    bool systemLineShows(const proto::Message& message, const proto::Dialog& dialog) const;
};

// Creates the services of a bound graph, gives them to it and plugs them into its start-up
// reading and its catch-up. `wireDialogServices` (app/core/push) also plugs in the
// notifications.
DialogServices& createDialogServices(AccountSession& account, AccountPeers peers,
                                     PendingQueueHooks* queue = nullptr);

} // namespace tovik
