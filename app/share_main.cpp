#include "app/share_main.h"

#include "app/core/design/design_fonts.h"
#include "app/share/share_app.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/host/texture_registry.h"

#include <QMainWindow>
#include <QPixmapCache>
#include <QtDebug>

namespace {

// The share window keeps few pictures: chat avatars and the shared files' thumbnails.
constexpr int kShareImageCacheKiB = 8 * 1024;

} // namespace

extern "C" int tovik_share_main(const VexoHostContext* host) {
    if (!host || host->abiVersion != kVexoHostAbiVersion || !host->mainWindow || !host->messenger ||
        !host->textures) {
        qCritical("App: unsupported share host (abi %u)", host ? host->abiVersion : 0U);
        return 2;
    }
    vexo::setDefaultMessenger(host->messenger);
    vexo::setDefaultTextureRegistry(host->textures);
    QPixmapCache::setCacheLimit(kShareImageCacheKiB);
    tovik::installDesignFonts();
    vexo::Log::configure(vexo::Log::standardSink());
    auto session = std::make_unique<tovik::ShareSession>(
        tovik::hostShareCollaborators(*host->messenger, {QStringLiteral(TOVIK_ENVIRONMENT)}));
    QMainWindow* window = host->mainWindow;
    vexo::detach(
        tovik::ShareApp::run(std::move(session), QLocale::system(), [window](tovik::ShareApp* app) {
            window->setCentralWidget(app);
            window->setWindowTitle(app->windowTitle());
        }));
    qInfo("App: share started");
    return 0;
}
