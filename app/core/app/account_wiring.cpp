#include "app/core/app/account_wiring.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/models/x_url.h"

namespace tovik {

void wireAccountServices(AccountSession& graph) {
    // Links in stored messages are found once, by the host's link finder, as they are written.
    graph.db().setLinkMatcher([](const QString& text) { return XUrl::matchForStorage(text); });

    wireDialogServices(graph);
}

} // namespace tovik
