#pragma once

#include "app/core/dialogs/account_peers.h"

namespace tovik {

class AccountSession;

// Creates the user, group, group member and bot command services of a bound graph, adopts them
// into its service bag, plugs them into its start-up reading and catch-up, and answers the
// slots through which the dialogs and the notifications reach them.
AccountPeers wirePeopleServices(AccountSession& graph);

} // namespace tovik
