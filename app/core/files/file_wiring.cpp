/*
 * Prepares the settings of an account's file service and ties the service to the life of the
 * account graph. The settings take their network trust from the app session and their staging
 * folder from the private temporary root. The service is then owned by the graph's services, and
 * its hooks run at start-up, release and logout.
 */
#include "app/core/files/file_wiring.h"

#include "app/core/config/server_config_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

namespace tovik {

FileServiceSettings fileServiceSettingsFor(AccountSession& graph) {
    FileServiceSettings settings;
    settings.dohHost = QStringLiteral(TOVIK_DOH_HOST);
    // Without an app session the HTTP settings keep their defaults.
    if (const auto* owner = graph.appSession()) {
        settings.http.extraCaCertificates = owner->settings().gatewayTrust;
        settings.http.allowPlainHttpToLoopback = owner->settings().plainHttpToLoopback;
    }
    try {
        const PrivateTempRoot root = PrivateTempRoot::open();
        // Each account gets its own subfolder, named after its uid. Both calls that can throw come
        // before the assignments, so a refusal leaves neither setting half made.
        const QString staging = root.folder(PrivateTempRoot::kStaging + u'/' +
                                            QString::number(graph.boundUid().value()));
        settings.ownedFolders << root.path();
        settings.stagingFolder = staging;
    } catch (const std::exception&) {
        vexo::Log::tag(QStringLiteral("files"))
            .w("the private temporary folder is refused; staging stays in the uploads folder",
               std::current_exception());
    }
    return settings;
}

FileService& wireFileService(AccountSession& graph, FileServiceSettings settings) {
    FileService& files = graph.services().adopt(std::make_unique<FileService>(
        graph.client(), graph.db(), graph.configService().primaryHost(), std::move(settings)));
    auto& hooks = graph.hooks();
    // The hooks hold a reference, so the service must outlive them. The sweep is detached: the
    // hook does not wait for it.
    hooks.hydrate.push_back([&files] {
        files.hydrateFromDb();
        vexo::detach(files.hydratePendingUploads());
    });
    hooks.release.push_back([&files] { files.clear(); });
    hooks.logout.push_back([&files] { return files.wipeCacheOnLogout(); });
    files.scheduleBootCacheEviction();
    return files;
}

} // namespace tovik
