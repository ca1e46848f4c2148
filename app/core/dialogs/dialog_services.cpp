#include "app/core/dialogs/dialog_services.h"

#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "vexo/src/core/detach.h"

namespace tovik {

DialogServices::DialogServices(AccountSession& account, AccountPeers peers,
                               const DialogDisplayFactory& makeDisplay, PendingQueueHooks* queue)
    : account(account)
    , peers(std::move(peers))
    , queue(queue)
    , display(makeDisplay(*this))
    , messages(account, account.db())
    , dialogs(*this) {}

DialogServices::~DialogServices() = default;

std::int64_t DialogServices::ownUid() const {
    const auto& user = account.auth().user();
    return user ? user->uid() : 0;
}

bool DialogServices::systemLineShows(const proto::Message& message,
                                     const proto::Dialog& dialog) const {
    if (peers.systemLines) {
        return peers.systemLines->systemLineShows(message, dialog);
    }
    return display->systemLineShows(message, dialog);
}

DialogServices& createDialogServices(AccountSession& account, AccountPeers peers,
                                     const DialogDisplayFactory& makeDisplay,
                                     PendingQueueHooks* queue) {
    auto owned = std::make_shared<DialogServices>(account, std::move(peers), makeDisplay, queue);
    DialogServices& services = *owned;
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
