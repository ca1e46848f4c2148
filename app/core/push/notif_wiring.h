#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/dialogs/dialog_services.h"

namespace tovik {

class AccountSession;

// Creates the dialog services of a bound graph (`createDialogServices`) and the notification
// dispatch that drives them, held by the graph's services, with every notification slot of the
// graph's connection filled.
DialogServices& wireDialogServices(AccountSession& account, AccountPeers peers,
                                   const DialogDisplayFactory& display,
                                   PendingQueueHooks* queue = nullptr);

// Wires the dialog services of `account` and their notifications on their own, with StoredPeople
// kept in its service bag for every peer (as the dialogs' tests and benchmarks wire them).
DialogServices& wireDialogsAlone(AccountSession& account, const DialogDisplayFactory& display,
                                 PendingQueueHooks* queue = nullptr);

} // namespace tovik
