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

bool DialogServices::systemLineShows(const proto::Message& message,
                                     const proto::Dialog& dialog) const {
    if (peers.systemLines) {
        return peers.systemLines->systemLineShows(message, dialog);
    }
    return systemLineOf(systemMessageOf(message), *accountView, dialog).has_value();
}

DialogServices& createDialogServices(AccountSession& account, AccountPeers peers,
                                     PendingQueueHooks* queue) {
    auto owned = std::make_shared<DialogServices>(account, std::move(peers), queue);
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
