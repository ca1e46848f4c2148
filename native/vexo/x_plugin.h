#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/movie_writer.h"
#include "native/vexo/capture_permissions.h"
#include "native/vexo/gallery/gallery_library.h"
#include "native/vexo/native_plugin.h"
#include "native/vexo/screen_sources_plugin.h"
#include "native/vexo/secret_backend.h"
#include "native/vexo/url_plugin.h"
#include "native/vexo/video_export/video_export_engine.h"
#include "native/vexo/video_player/audio_output.h"
#include "native/vexo/window_plugin.h"

#include <QDBusConnection>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace orvane {

// The in-house plug-in hub: registering it creates the nineteen native plug-ins of the in-house
// library, in a fixed order, keeps them alive and lets each open its channels on the hub's
// registrar. The hub opens no channel of its own.
class XPlugin final : public NativePlugin {
public:
    struct Backends {
        // The secure store's keyring. Production leaves it empty and gets the system keyring;
        // tests hand in a backend of their own.
        std::function<std::unique_ptr<SecretBackend>()> secretStore;
        // What opens links: the desktop's opener when empty.
        std::function<std::unique_ptr<UrlOpener>()> urlOpener;
        // Whether the application is active: the running application's state when empty.
        std::function<std::unique_ptr<FocusSource>()> focus;
        // The bus of the screen saver that keep-awake asks and of the notification server: the
        // session bus when empty.
        std::optional<QDBusConnection> sessionBus;
        // The application's data folder: hostDataRoot() when empty.
        QString dataRoot;
        // Where dropped folders are zipped: hostDropsFolder() when empty.
        QString dropsFolder;
        // The window that takes drops: the application's first visible window when empty.
        std::function<QWindow*()> dropWindow;
        // Where the video player's sound goes: the desktop's default device when empty.
        AudioOutputFactory videoSound;
        // What writes video exports: the media engine's when empty.
        VideoExportEngineFactory videoExports;
        // Whether capture is allowed: the desktop's rule when empty (granted where the facility
        // exists); tests refuse.
        std::shared_ptr<CapturePermissions> capturePermissions;
        // The screen sources' backend, made anew for each call: X11 on the session's display
        // when empty.
        ScreenCaptureFactory screenCapture;
        // The camera's devices. When empty, ORVANE_CAMERA picks them: "synthetic" the test
        // camera, "none" no camera, anything else the machine's cameras.
        camera::CameraBackendFactory camera;
        // What writes the camera's movies: the media engine's writer when empty.
        camera::MovieWriterFactory movieWriters;
        // Where the camera's stills and movies go: hostCameraFolder() when empty.
        QString cameraFolder;
        // The folders that stand for the photo library: the XDG Pictures and Videos folders
        // when empty.
        std::optional<gallery::LibraryRoots> libraryRoots;
    };

    explicit XPlugin(Backends backends = {});
    ~XPlugin() override;

    // Builds a new set of plug-ins, replacing (and so releasing) those of an earlier
    // registration, and registers each in order, one after the other.
    void registerWith(PluginRegistrar& registrar) override;

    const std::vector<std::shared_ptr<NativePlugin>>& plugins() const { return _plugins; }

    // Every channel the plug-ins open, in the order they open them.
    static QStringList channelsInRegistrationOrder();

private:
    std::vector<std::shared_ptr<NativePlugin>> createPlugins() const;

    Backends _backends;
    std::vector<std::shared_ptr<NativePlugin>> _plugins;
};

// The name under which the secure store files its items when the program has no application id.
QString secureStoreServiceName();

} // namespace orvane
