#include "app/core/app/account_wiring.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/envelopes/envelope_service.h"
#include "app/core/prefs/preference_wiring.h"
#include "app/core/session/account_session.h"

namespace tovik {

void wireAccountServices(AccountSession& graph) {
    AccountPeers peers;

    // Shared preferences and chat folders; the preference notifications reach them via `peers`.
    wirePreferenceServices(graph, peers);

    wireDialogServices(graph, std::move(peers));

    // Red envelopes; their reread walks the dialog list, so they follow the dialog services.
    wireEnvelopeService(graph);
}

} // namespace tovik
