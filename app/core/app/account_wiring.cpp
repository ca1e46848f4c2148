#include "app/core/app/account_wiring.h"

#include "app/core/app/people_wiring.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"

namespace tovik {

void wireAccountServices(AccountSession& graph) {
    AccountPeers peers;

    // Users and contacts, groups and their members, bot commands.
    peers = wirePeopleServices(graph);

    wireDialogServices(graph, std::move(peers));
}

} // namespace tovik
