#include "app/core/dialogs/dialog_services.h"

#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "vexo/src/core/detach.h"

namespace tovik {

DialogServices::DialogServices(AccountSession& account, AccountPeers peers,
                               PendingQueueHooks* queue)
    : account(account)
    , peers(std::move(peers))
    , queue(queue)
    , messages(account, account.db())
    , dialogs(*this)
    , notifs(*this) {}

std::int64_t DialogServices::ownUid() const {
    const auto& user = account.auth().user();
    return user ? user->uid() : 0;
}

DialogServices& wireDialogServices(AccountSession& account, AccountPeers peers,
                                   PendingQueueHooks* queue) {
    auto owned = std::make_unique<DialogServices>(account, std::move(peers), queue);
    DialogServices& services = *owned;
    account.adoptDialogServices(std::move(owned));

    auto& hooks = account.hooks();
    hooks.hydrate.push_back([&services] { services.dialogs.hydrateFromDb(); });
    hooks.catchUp.dialogs = [&services] { return services.dialogs.loadDialogs(); };
    hooks.catchUp.applyEvents = [&services](const std::vector<proto::Event>& events) {
        services.messages.applyEvents(events, false);
    };
    services.notifs.registerCallbacks();
    return services;
}

} // namespace tovik
