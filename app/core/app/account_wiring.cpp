#include "app/core/app/account_wiring.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"

namespace tovik {

void wireAccountServices(AccountSession& graph) {
    wireDialogServices(graph);
}

} // namespace tovik
