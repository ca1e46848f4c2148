#include "native/app/host.h"

#include "native/app/app_loader.h"
#include "native/app/window_title_channel.h"
#include "native/vexo/data_root.h"
#include "native/vexo/drop_plugin.h"
#include "vexo/src/channels/method_channel.h"

namespace orvane {
namespace {

void warn(const QString& text) {
    qWarning("Orvane: %s", qPrintable(text));
}

// The hub's plug-ins take drops on the host's own window unless a test names another.
XPlugin::Backends withDropWindow(XPlugin::Backends backends, MainWindow& window) {
    if (!backends.dropWindow) {
        backends.dropWindow = [&window] { return window.windowHandle(); };
    }
    return backends;
}

} // namespace

Host::Host(XPlugin::Backends backends)
    : _hub(withDropWindow(backends, _window))
    , _crashReports(std::make_shared<CrashReportsPlugin>(
          crashReportsFolder(backends.dataRoot.isEmpty() ? hostDataRoot() : backends.dataRoot))) {
    // The window restored its saved frame when it was made; the channels come next, and every
    // plug-in is in place before App runs its first line.
    installWindowTitleChannel(_messengers.host(), &_window);
    PluginRegistrar registrar(_messengers.host(), _textures);
    _hub.registerWith(registrar);
    _crashReports->registerWith(registrar);
}

Host::~Host() {
    // App goes before the plug-ins that answer its last calls and the channels that carry them.
    // At the program's quit it has ended already, while the event loop still ran; a host that
    // ends without a quit takes it out of the window here.
    delete _window.takeCentralWidget();
    stopPacks();
}

void Host::stopPacks() {
    for (const auto& plugin : _hub.plugins()) {
        if (auto* drop = dynamic_cast<DropPlugin*>(plugin.get())) {
            drop->cancelZips();
        }
    }
}

const QString& Host::navigationChannel() {
    static const QString name = QStringLiteral("vexo/navigation");
    return name;
}

int Host::start(const QString& appLibraryPath, const char* entrySymbol) {
    const auto loaded = loadApp(appLibraryPath, entrySymbol);
    if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
        warn(QStringLiteral("cannot load App: %1").arg(failure->reason));
        return 1;
    }
    return start(AppEntry(std::get<LoadedApp>(loaded).entry));
}

int Host::start(const AppEntry& entry) {
    const VexoHostContext context{kVexoHostAbiVersion, &_window, &_messengers.app(),
                                  _textures.get()};
    return entry(&context);
}

void Host::openUrl(const QString& url) {
    vexo::MethodChannel(_messengers.host(), navigationChannel(), vexo::JsonMethodCodec::instance())
        .invokeMethod(QStringLiteral("pushRoute"), vexo::Value(url), {}, {});
    activate();
}

void Host::activate() {
    if (_window.isMinimized()) {
        _window.showNormal();
    }
    _window.show();
    _window.raise();
    _window.activateWindow();
}

} // namespace orvane
