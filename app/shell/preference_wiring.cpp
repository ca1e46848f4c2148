/*
 * Creates the preferences service and the folder store and ties both to the graph. The preferences
 * come first because the store is built on them.
 */
#include "app/shell/preference_wiring.h"

#include "app/core/folders/folder_store.h"
#include "app/core/prefs/preferences_service.h"
#include "app/core/session/account_session.h"

namespace tovik {

PreferencesService& wirePreferenceServices(AccountSession& graph) {
    auto& preferences = graph.services().adopt(std::make_unique<PreferencesService>(graph));
    auto& folders = graph.services().adopt(std::make_unique<FolderStore>(preferences));
    // Each change the folder store reports rebuilds the graph; the subscription is bound to the
    // store's own disposal.
    vexo::disposeBy(vexo::subscribe(folders, [&graph] { graph.rebuild(); }), folders);

    auto& hooks = graph.hooks();
    hooks.hydrate.push_back([&preferences] { preferences.hydrateFromDb(); });
    hooks.catchUp.preferences = [&preferences] { return preferences.refresh(); };
    return preferences;
}

} // namespace tovik
