#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/message_service.h"
#include "app/core/push/notif_dispatch.h"

#include <cstdint>
#include <memory>

namespace tovik {

class AccountSession;
class DialogAccountView;

// The message lists, the dialog list with its dialog states and the notification dispatch of
// one bound account graph, with the neighbouring services they reach.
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
    // What system lines, previews and the display mapping read of the account.
    const std::unique_ptr<DialogAccountView> accountView;
    MessageService messages;
    DialogsService dialogs;
    NotifDispatch notifs;

    // The uid of the signed-in user, 0 when there is none.
    std::int64_t ownUid() const;
    // Whether a system message has a line in `dialog`: the peers' rule when they have one, else
    // with the names as known here.
    bool systemLineShows(const proto::Message& message, const proto::Dialog& dialog) const;
};

// Creates the services of a bound graph, gives them to it and plugs them into its start-up
// reading, its catch-up and its notifications.
DialogServices& wireDialogServices(AccountSession& account, AccountPeers peers,
                                   PendingQueueHooks* queue = nullptr);

} // namespace tovik
