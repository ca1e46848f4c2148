#pragma once

#include "native/app/main_window.h"
#include "native/vexo/crash_reports_plugin.h"
#include "native/vexo/x_plugin.h"
#include "vexo/src/async/destroyed_on_main.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/host/app_entry.h"
#include "vexo/src/host/texture_registry.h"

#include <QString>

#include <functional>
#include <memory>

namespace orvane {

// The program's desktop id. The secure store keeps the program's items in the keyring under it,
// so the share host, a program of its own, names it to read the sign-in token.
inline const QString& programDesktopId() {
    static const QString id = QStringLiteral("tovik");
    return id;
}

// An entry point of App already in this process, called with the host's window and channels.
using AppEntry = std::function<int(const VexoHostContext* host)>;

// The native host of one application window: it owns the window, both sides of the channels and
// the plug-ins, and starts App in them. It ends in the opposite order: App (the window's
// content), then the plug-ins, then the window and the channels.
class Host {
public:
    explicit Host(XPlugin::Backends backends = {});
    ~Host();

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the application library and calls its entry point. Returns 0 when App started,
    // otherwise the exit code for the program.
    int start(const QString& appLibraryPath, const char* entrySymbol = kVexoAppEntrySymbol);
    // Calls `entry` as the loaded library's entry point is called. Returns as above.
    int start(const AppEntry& entry);

    // Delivers a deep link to App as a route push on the navigation channel, unchanged (App's
    // router decides what it means), and brings the window forward.
    void openUrl(const QString& url);

    // Brings the window forward (a later launch without a link).
    void activate();

    // Stops the packs of dropped or shared folders still under way: each ends at its next check
    // with "cancelled", so none keeps the program's workers busy once it ends.
    void stopPacks();

    MainWindow& window() { return _window; }
    vexo::BinaryMessenger& appMessenger() { return _messengers.app(); }
    vexo::BinaryMessenger& hostMessenger() { return _messengers.host(); }
    XPlugin& hub() { return _hub; }
    vexo::TextureRegistry& textures() { return *_textures; }
    const CrashReportsPlugin& crashReports() const { return *_crashReports; }

    static const QString& navigationChannel();

private:
    vexo::MessengerPair _messengers;
    // Camera and player threads hold the registry for a moment to signal a frame: it must end on
    // the main thread, where it lives, whichever of them lets go last.
    std::shared_ptr<vexo::TextureRegistry> _textures =
        vexo::makeDestroyedOnMain<vexo::TextureRegistry>();
    MainWindow _window;
    XPlugin _hub;
    // "vexo/crash" is the host's own, beside the hub's plug-ins.
    std::shared_ptr<CrashReportsPlugin> _crashReports;
};

} // namespace orvane
