#include "app/share_main.h"

#include "app/core/design/design_fonts.h"
#include "app/shell/run_events.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/host/texture_registry.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPixmapCache>
#include <QtDebug>

#include <memory>

namespace tovik {
namespace {

// The share window keeps few pictures: chat avatars and the shared files' thumbnails.
constexpr int kShareImageCacheKiB = 8 * 1024;

ShareHostSettings builtInSettings() {
    ShareHostSettings settings;
    settings.environment = QStringLiteral(TOVIK_ENVIRONMENT);
    return settings;
}

// How far the share has come, shared by its start and its end at the program's quit.
struct ShareRunState {
    // The share was made (and shown, unless the program was quitting by then).
    bool made = false;
    bool quitting = false;
    // The made share's session, until it has closed its link and stopped its sender.
    std::weak_ptr<const void> session;
};

// The host's plug-ins and channels go once the event loop has stopped: at the program's quit the
// share ends before that, while the loop still runs, as the program's App does. Its window's
// content (the screens, then the session) goes, then the loop runs until the session has let go
// of its link and sender and the plug-ins have answered its last calls, for a few seconds at
// most. A share not made yet is ended as soon as it is.
void endAtQuit(QMainWindow* window, vexo::BinaryMessenger* messenger,
               std::shared_ptr<ShareRunState> state) {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window,
                     [window, messenger, state] {
                         state->quitting = true;
                         delete window->takeCentralWidget();
                         const bool ended = runEventsUntil(
                             [&] {
                                 return state->made && state->session.expired() &&
                                        messenger->unansweredCalls() == 0;
                             },
                             kEndLimit);
                         if (!ended) {
                             qWarning("App: the share quit with %zu calls unanswered",
                                      messenger->unansweredCalls());
                         }
                     });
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
    auto state = std::make_shared<ShareRunState>();
    endAtQuit(window, host->messenger, state);
    vexo::detach(ShareApp::run(std::move(session), systemLocale, [window, state](ShareApp* app) {
        state->made = true;
        state->session = app->session().lifetime();
        if (state->quitting) {
            delete app;
            return;
        }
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
