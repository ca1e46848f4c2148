#include "app/core/dialogs/dialog_services.h"

#include "app/core/dialogs/dialog_display.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/models/system_lines.h"
#include "vexo/src/core/detach.h"

namespace tovik {

DialogServices::DialogServices(AccountSession& account, AccountPeers peers,
                               PendingQueueHooks* queue)
    : account(account)
    , peers(std::move(peers))
    , queue(queue)
    , accountView(std::make_unique<DialogAccountView>(*this))
    , messages(account, account.db())
    , dialogs(*this) {}

DialogServices::~DialogServices() = default;

std::int64_t DialogServices::ownUid() const {
    const auto& user = account.auth().user();
    return user ? user->uid() : 0;
}

DialogServices& createDialogServices(AccountSession& account, AccountPeers peers,
                                     PendingQueueHooks* queue) {
    auto owned = std::make_shared<DialogServices>(account, std::move(peers), queue);
    DialogServices& services = *owned;
    if (!services.peers.systemLineShows) {
        // A system message shows when it has a line for the dialog, with names as known here.
        services.peers.systemLineShows = [&services](const proto::Message& m,
                                                     const proto::Dialog& dialog) {
            return systemLineOf(systemMessageOf(m), *services.accountView, dialog).has_value();
        };
    }
    account.adoptDialogServices(std::move(owned), [&services] { services.dialogs.clear(); });

    auto& hooks = account.hooks();
    hooks.hydrate.push_back([&services] { services.dialogs.hydrateFromDb(); });
    hooks.catchUp.dialogs = [&services] { return services.dialogs.loadDialogs(); };
    hooks.catchUp.applyEvents = [&services](const std::vector<proto::Event>& events) {
        services.messages.applyEvents(events, false);
    };
    return services;
}

} // namespace tovik
