#pragma once

#include "app/core/dialogs/account_peers.h"

namespace tovik {

class AccountSession;

// What the people services give the dialogs and the notifications to reach them.
struct PeoplePeers {
    UserPeer& users;
    GroupPeer& groups;
    const SystemLinePeer& systemLines;
};

// Creates the user, group, group member and bot command services of a bound graph, adopts them
// into its service bag, plugs them into its start-up reading and catch-up, and answers the
// services through which the dialogs and the notifications reach them.
PeoplePeers wirePeopleServices(AccountSession& graph);

} // namespace tovik
