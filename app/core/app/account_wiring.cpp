#include "app/core/app/account_wiring.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/files/file_wiring.h"
#include "app/core/session/account_session.h"

namespace tovik {

void wireAccountServices(AccountSession& graph) {
    // File transfer first: services adopted later may reach it, and it goes after them.
    wireFileService(graph, fileServiceSettingsFor(graph));

    wireDialogServices(graph);
}

} // namespace tovik
