/*
 * Builds the dialog services first and then the dispatch that feeds them, because the dispatch
 * keeps a reference to the services.
 */
#include "app/core/push/notif_wiring.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/stored_people.h"
#include "app/core/push/notif_dispatch.h"
#include "app/core/session/account_session.h"

#include <memory>

namespace tovik {

DialogServices& wireDialogServices(AccountSession& account, AccountPeers peers,
                                   const DialogDisplayFactory& display, PendingQueueHooks* queue) {
    DialogServices& services = createDialogServices(account, std::move(peers), display, queue);
    // The account's service bag owns the dispatch, so the `this` held by its callbacks stays valid
    // after this function returns.
    account.services().adopt(std::make_unique<NotifDispatch>(services)).registerCallbacks();
    return services;
}

DialogServices& wireDialogsAlone(AccountSession& account, const DialogDisplayFactory& display,
                                 PendingQueueHooks* queue) {
    // Adopted before wiring, since the peers come from this object.
    auto& people = account.services().adopt(std::make_unique<StoredPeople>(account));
    return wireDialogServices(account, people.peers(), display, queue);
}

} // namespace tovik
