#include "app/app_main.h"

#include "app/shell/startup.h"
#include "app/shell/tovik_media_host.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/host/texture_registry.h"

#include <QMainWindow>
#include <QtDebug>

namespace tovik {

int startApp(const VexoHostContext* host, AppEnvironment environment) {
    if (!host || host->abiVersion != kVexoHostAbiVersion || !host->mainWindow || !host->messenger ||
        !host->textures) {
        qCritical("App: unsupported host (abi %u)", host ? host->abiVersion : 0U);
        return 2;
    }
    vexo::setDefaultMessenger(host->messenger);
    vexo::setDefaultTextureRegistry(host->textures);
    // Before anything else runs: the media screens read the host from their first moment.
    installTovikMediaHost();
    environment.messenger = host->messenger;
    auto* root = new RootHost(std::move(environment), host->mainWindow);
    host->mainWindow->setCentralWidget(root);
    // The boot continues on the event loop; the window shows the application or the boot
    // failure screen once it has decided.
    root->start();
    qInfo("App started");
    return 0;
}

} // namespace tovik

extern "C" int tovik_app_main(const VexoHostContext* host) {
    return tovik::startApp(host, tovik::AppEnvironment());
}
