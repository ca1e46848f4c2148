#include "app/shell/account_wiring.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/envelopes/envelope_service.h"
#include "app/core/files/file_wiring.h"
#include "app/core/prefs/preferences_service.h"
#include "app/core/push/notif_wiring.h"
#include "app/core/session/account_session.h"
#include "app/models/dialog_display.h"
#include "app/models/x_url.h"
#include "app/services/pending_edit_manager.h"
#include "app/services/pending_message_manager.h"
#include "app/shell/notifier_wiring.h"
#include "app/shell/people_wiring.h"
#include "app/shell/preference_wiring.h"
#include "vexo/src/notifications/x_notifications.h"

namespace tovik {

void wireAccountServices(AccountSession& graph) {
    wireAccountServicesWith(graph, vexo::XNotifications::instance());
}

void wireAccountServicesWith(AccountSession& graph, vexo::XNotifications& notifications) {
    // Links in stored messages are found once, by the host's link finder, as they are written.
    graph.db().setLinkMatcher([](const QString& text) { return XUrl::matchForStorage(text); });

    // File transfer first: services adopted later may reach it, and it goes after them.
    wireFileService(graph, fileServiceSettingsFor(graph));

    // Users and contacts, groups and their members, bot commands.
    const PeoplePeers people = wirePeopleServices(graph);

    // Shared preferences and chat folders.
    auto& preferences = wirePreferenceServices(graph);

    // The outgoing queue: the dialogs report echoes and removals to it, and it restores the
    // stored queue once the dialogs are read at start-up.
    auto& queue = graph.services().adopt(std::make_unique<PendingMessageManager>(graph));
    auto& dialogs =
        wireDialogServices(graph, {people.users, people.groups, preferences, &people.systemLines},
                           makeDialogDisplay, &queue);
    dialogs.outgoing = &queue;
    queue.plugIn();
    graph.services().adopt(std::make_unique<PendingEditManager>(graph));

    // Red envelopes; their reread walks the dialog list, so they follow the dialog services.
    wireEnvelopeService(graph);

    // Push registration and the notifications of incoming messages, behind the dispatch of
    // the dialogs' notifications.
    wireMessageNotifications(graph, notifications);
}

} // namespace tovik
