#include "app/share_main.h"

#include "app/core/design/design_fonts.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/host/texture_registry.h"

#include <QMainWindow>
#include <QPixmapCache>
#include <QtDebug>

namespace tovik {
namespace {

// The share window keeps few pictures: chat avatars and the shared files' thumbnails.
constexpr int kShareImageCacheKiB = 8 * 1024;

ShareHostSettings builtInSettings() {
    ShareHostSettings settings;
    settings.environment = QStringLiteral(TOVIK_ENVIRONMENT);
    return settings;
}

} // namespace

int startShare(const VexoHostContext* host, ShareHostSettings settings) {
    if (!host || host->abiVersion != kVexoHostAbiVersion || !host->mainWindow || !host->messenger ||
        !host->textures) {
        qCritical("App: unsupported share host (abi %u)", host ? host->abiVersion : 0U);
        return 2;
    }
    vexo::setDefaultMessenger(host->messenger);
    vexo::setDefaultTextureRegistry(host->textures);
    QPixmapCache::setCacheLimit(kShareImageCacheKiB);
    installDesignFonts();
    vexo::Log::configure(settings.logSink ? settings.logSink : vexo::Log::standardSink());
    const QLocale systemLocale = settings.systemLocale;
    auto session = std::make_unique<ShareSession>(
        hostShareCollaborators(*host->messenger, std::move(settings)));
    QMainWindow* window = host->mainWindow;
    vexo::detach(ShareApp::run(std::move(session), systemLocale, [window](ShareApp* app) {
        window->setCentralWidget(app);
        window->setWindowTitle(app->windowTitle());
        qInfo("App: share window shown");
    }));
    qInfo("App: share started");
    return 0;
}

} // namespace tovik

extern "C" int tovik_share_main(const VexoHostContext* host) {
    return tovik::startShare(host, tovik::builtInSettings());
}
