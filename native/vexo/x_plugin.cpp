/*
 * Builds every native plug-in from one table of names and channels and registers the set with the
 * registrar. channelsInRegistrationOrder only reads the table, while createPlugins matches each
 * name to the branch that constructs that plug-in, so both follow the same order. Where a backend
 * can be supplied, the branch uses the one in _backends and otherwise falls back to a default.
 * registerWith stores the finished set before it registers the first plug-in, and application
 * names and ids are read at that moment.
 */
#include "native/vexo/x_plugin.h"

#include "native/vexo/app_group_plugin.h"
#include "native/vexo/audio/audio_capture_plugin.h"
#include "native/vexo/audio/audio_sink_plugin.h"
#include "native/vexo/audio/sound_module.h"
#include "native/vexo/camera/camera_plugin.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "native/vexo/camera_effects/camera_effects_plugin.h"
#include "native/vexo/clipboard_plugin.h"
#include "native/vexo/crypto_plugin.h"
#include "native/vexo/data_root.h"
#include "native/vexo/drop_plugin.h"
#include "native/vexo/file_bookmark.h"
#include "native/vexo/file_plugin.h"
#include "native/vexo/gallery/gallery_plugin.h"
#include "native/vexo/image_probe_plugin.h"
#include "native/vexo/keychain_secret_backend.h"
#include "native/vexo/media_engine.h"
#include "native/vexo/notifications_plugin.h"
#include "native/vexo/screen_sources_plugin.h"
#include "native/vexo/secure_store_plugin.h"
#include "native/vexo/video_export/video_exporter_plugin.h"
#include "native/vexo/video_player/video_player_plugin.h"
#include "native/vexo/video_probe_plugin.h"
#include "native/vexo_core/screen_sources/x11_screen_capture.h"

#include <QGuiApplication>
#include <QWindow>

#include <stdexcept>
#include <string>

namespace orvane {
namespace {

// The name is the key that createPlugins compares against, so it must match a branch there
// exactly. The channels serve only channelsInRegistrationOrder; they are not handed to the
// plug-ins, so a channel changed in a plug-in has to be changed here too.
struct PluginEntry {
    const char* name;
    QStringList channels;
};

// The plug-ins in registration order, with the channels each opens.
const std::vector<PluginEntry>& pluginTable() {
    // Built on the first call and shared afterwards. C++ makes this initialisation thread-safe,
    // and the returned reference stays valid while the program runs.
    static const std::vector<PluginEntry> table = {
        {"FilePlugin", {QStringLiteral("vexo/file")}},
        {"CryptoPlugin", {QStringLiteral("vexo/crypto")}},
        {"ClipboardPlugin", {QStringLiteral("vexo/clipboard")}},
        {"GalleryPlugin", {QStringLiteral("vexo/gallery"), QStringLiteral("vexo/gallery/changes")}},
        {"CameraPlugin", {QStringLiteral("vexo/camera"), QStringLiteral("vexo/camera/events")}},
        {"AudioCapturePlugin",
         {QStringLiteral("vexo/audio_capture"), QStringLiteral("vexo/audio_capture/events")}},
        {"AudioSinkPlugin",
         {QStringLiteral("vexo/audio_sink"), QStringLiteral("vexo/audio_sink/events")}},
        {"VexoVideoPlayerPlugin",
         {QStringLiteral("vexo/video"), QStringLiteral("vexo/video/events")}},
        {"VexoVideoExporterPlugin",
         {QStringLiteral("vexo/video/export"), QStringLiteral("vexo/video/export/events")}},
        {"UrlPlugin", {QStringLiteral("vexo/url")}},
        {"NotificationsPlugin",
         {QStringLiteral("vexo/notifications"), QStringLiteral("vexo/notifications/events")}},
        {"WindowPlugin", {QStringLiteral("vexo/window"), QStringLiteral("vexo/window/events")}},
        {"ScreenSourcesPlugin", {QStringLiteral("vexo/screen_sources")}},
        {"CameraEffectsPlugin",
         {QStringLiteral("vexo/camera_effects"), QStringLiteral("vexo/camera_effects/events")}},
        {"SecureStorePlugin", {QStringLiteral("vexo/secure_store")}},
        {"DropPlugin", {QStringLiteral("vexo/drop"), QStringLiteral("vexo/drop/events")}},
        {"AppGroupPlugin", {QStringLiteral("vexo/app_group")}},
        {"VideoProbePlugin", {QStringLiteral("vexo/video_probe")}},
        {"ImageProbePlugin", {QStringLiteral("vexo/image_probe")}},
    };
    return table;
}

// Brings the application's visible window to the front, as a click on its notification asks.
void raiseApplicationWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // A window with a transient parent, such as a dialog, is passed over in favour of its main
        // window. Only the first match is raised, and nothing happens when no window qualifies.
        if (window->isVisible() && !window->transientParent()) {
            window->show();
            // Raising changes the stacking order and activation asks for keyboard focus, so both
            // calls are needed. The window manager may decline the activation.
            window->raise();
            window->requestActivate();
            return;
        }
    }
}

} // namespace

// The desktop file name, when one is set, serves as the application id, and the constant stands in
// otherwise. A change to either value makes the store look under another service name. It is read
// while the plug-ins are created, so the desktop file name must be set before registerWith.
QString secureStoreServiceName() {
    const QString applicationId = QGuiApplication::desktopFileName();
    return applicationId.isEmpty() ? QStringLiteral("io.kestrum.vexo") : applicationId;
}

namespace {

// Unlike raiseApplicationWindow, this also accepts windows that have a transient parent. The
// result is null while no window is visible, so a caller must handle that case.
QWindow* firstVisibleWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The cameras ORVANE_CAMERA asks for.
std::shared_ptr<camera::CameraBackend> cameraBackendFromEnvironment() {
    // An unset variable gives an empty array, which matches neither word and so leads to the media
    // engine. The comparison is exact: "Synthetic" with a capital letter also selects the
    // machine's cameras.
    const QByteArray chosen = qgetenv("ORVANE_CAMERA");
    if (chosen == "synthetic") {
        return std::make_shared<camera::SyntheticCameraBackend>();
    }
    if (chosen == "none") {
        return camera::makeEmptyCameraBackend();
    }
    // Without a media engine the result is the same empty backend as for "none", not a null
    // pointer.
    MediaEngine* engine = mediaEngine();
    return engine ? engine->makeCameraBackend() : camera::makeEmptyCameraBackend();
}

// The default movie writer factory of the camera plug-in. The engine is looked up on each call, so
// a missing one shows up as a failed opening and not while plug-ins are created. The error pointer
// must not be null, because it is written without a check.
std::unique_ptr<camera::MovieWriter> engineMovieWriter(const QString& path, QString* error) {
    MediaEngine* engine = mediaEngine();
    if (!engine) {
        *error = QStringLiteral("no media module");
        return nullptr;
    }
    return engine->openMovieWriter(path, error);
}

} // namespace

// Only stores the backends. No plug-in exists until registerWith runs, so plugins() is empty
// before that.
XPlugin::XPlugin(Backends backends) : _backends(std::move(backends)) {}

XPlugin::~XPlugin() = default;

// Flattens the table without creating any plug-in: the list begins vexo/file, vexo/crypto,
// vexo/clipboard, vexo/gallery, vexo/gallery/changes.
QStringList XPlugin::channelsInRegistrationOrder() {
    QStringList channels;
    for (const auto& entry : pluginTable()) {
        channels << entry.channels;
    }
    return channels;
}

// Makes a fresh set on each call and leaves the hub unchanged. If a constructor or the final
// branch throws, the partly filled vector is destroyed, and registerWith has neither replaced
// _plugins nor registered anything from the new set.
std::vector<std::shared_ptr<NativePlugin>> XPlugin::createPlugins() const {
    std::vector<std::shared_ptr<NativePlugin>> plugins;
    // The two audio plug-ins share one connection to the sound server, made when first used.
    const std::shared_ptr<audio::SoundServer> sound = makeProgramSoundServer();
    for (const auto& entry : pluginTable()) {
        if (qstrcmp(entry.name, "AudioCapturePlugin") == 0) {
            plugins.push_back(
                std::make_shared<AudioCapturePlugin>(sound, makeServerAudioPermissions(sound)));
        } else if (qstrcmp(entry.name, "AudioSinkPlugin") == 0) {
            plugins.push_back(std::make_shared<AudioSinkPlugin>(sound));
        } else if (qstrcmp(entry.name, "SecureStorePlugin") == 0) {
            // Both arms convert to a pointer to SecretBackend, which gives the variable one type.
            // The service name is worked out only when no factory was supplied.
            auto backend = _backends.secretStore
                               ? _backends.secretStore()
                               : std::make_unique<KeychainSecretBackend>(secureStoreServiceName());
            plugins.push_back(std::make_shared<SecureStorePlugin>(std::move(backend)));
        } else if (qstrcmp(entry.name, "CryptoPlugin") == 0) {
            plugins.push_back(std::make_shared<CryptoPlugin>());
        } else if (qstrcmp(entry.name, "ClipboardPlugin") == 0) {
            plugins.push_back(std::make_shared<ClipboardPlugin>(&FileBookmark::make));
        } else if (qstrcmp(entry.name, "DropPlugin") == 0) {
            // An empty folder string means the default. The window is passed as a function and not
            // as a pointer, so no window has to be visible when the plug-in is created.
            plugins.push_back(std::make_shared<DropPlugin>(
                _backends.dropsFolder.isEmpty() ? hostDropsFolder() : _backends.dropsFolder,
                _backends.dropWindow ? _backends.dropWindow : firstVisibleWindow));
        } else if (qstrcmp(entry.name, "FilePlugin") == 0) {
            plugins.push_back(std::make_shared<FilePlugin>());
        } else if (qstrcmp(entry.name, "UrlPlugin") == 0) {
            // The factories for the secret store, the link opener and the focus source are called
            // right here, once per set. Those for drops, video, screen capture and the camera are
            // handed on uncalled.
            plugins.push_back(std::make_shared<UrlPlugin>(
                _backends.urlOpener ? _backends.urlOpener() : makeDesktopUrlOpener()));
        } else if (qstrcmp(entry.name, "WindowPlugin") == 0) {
            // WindowPlugin derives from enable_shared_from_this, so it must be owned by a shared
            // pointer before it can refer to itself. value_or evaluates its argument in any case,
            // so the session bus is requested even when another bus was supplied.
            plugins.push_back(std::make_shared<WindowPlugin>(
                _backends.focus ? _backends.focus() : makeApplicationFocusSource(),
                std::make_unique<ScreenSaverInhibitor>(
                    _backends.sessionBus.value_or(QDBusConnection::sessionBus()),
                    QGuiApplication::applicationName())));
        } else if (qstrcmp(entry.name, "NotificationsPlugin") == 0) {
            // The display name and desktop file name are copied into the settings now, so later
            // changes to the application's names do not reach them. The raise function is passed
            // on uncalled.
            plugins.push_back(std::make_shared<NotificationsPlugin>(
                std::make_unique<NotificationServer>(
                    _backends.sessionBus.value_or(QDBusConnection::sessionBus())),
                NotificationsPlugin::Settings{QGuiApplication::applicationDisplayName(),
                                              QGuiApplication::desktopFileName(),
                                              raiseApplicationWindow}));
        } else if (qstrcmp(entry.name, "AppGroupPlugin") == 0) {
            plugins.push_back(std::make_shared<AppGroupPlugin>(
                _backends.dataRoot.isEmpty() ? hostDataRoot() : _backends.dataRoot));
        } else if (qstrcmp(entry.name, "VideoProbePlugin") == 0) {
            plugins.push_back(std::make_shared<VideoProbePlugin>());
        } else if (qstrcmp(entry.name, "VexoVideoPlayerPlugin") == 0) {
            // The sound factory is copied into the lambda, which therefore does not depend on the
            // hub's lifetime. The engine is looked up when a player is made, and a missing engine
            // gives a null player.
            plugins.push_back(std::make_shared<VexoVideoPlayerPlugin>(
                [sound = _backends.videoSound]() -> std::unique_ptr<PlayerBackend> {
                    MediaEngine* engine = mediaEngine();
                    return engine ? engine->makePlayer(sound) : nullptr;
                }));
        } else if (qstrcmp(entry.name, "VexoVideoExporterPlugin") == 0) {
            // The explicit factory type gives both arms of the conditional a common type. The
            // default looks up the engine when it is called and yields null without one.
            plugins.push_back(std::make_shared<VexoVideoExporterPlugin>(
                _backends.videoExports ? _backends.videoExports
                                       : VideoExportEngineFactory([]() -> VideoExportEngine* {
                                             MediaEngine* engine = mediaEngine();
                                             return engine ? engine->exporter() : nullptr;
                                         })));
        } else if (qstrcmp(entry.name, "ScreenSourcesPlugin") == 0) {
            // Supplied capture permissions are one object shared with the camera plug-in.
            // Otherwise each of the two gets its own from desktopCapturePermissions, and the one
            // made here carries no microphone question.
            plugins.push_back(std::make_shared<ScreenSourcesPlugin>(
                _backends.screenCapture ? _backends.screenCapture : ScreenCaptureFactory([] {
                    return std::shared_ptr<screens::ScreenCapturing>(
                        screens::X11ScreenCapture::open());
                }),
                _backends.capturePermissions ? _backends.capturePermissions
                                             : desktopCapturePermissions()));
        } else if (qstrcmp(entry.name, "CameraPlugin") == 0) {
            // One backend is held here because the capture context and the default permissions
            // both need it. The permission lambda takes its own copy, and it is not created at all
            // when permissions were supplied.
            const auto cameras = camera::makeLazyCameraBackend(
                _backends.camera ? _backends.camera : cameraBackendFromEnvironment);
            // The microphone the camera records with is the one its permission asks about.
            plugins.push_back(std::make_shared<CameraPlugin>(
                camera::CaptureContext{
                    cameras,
                    _backends.movieWriters ? _backends.movieWriters
                                           : camera::MovieWriterFactory(engineMovieWriter),
                    _backends.cameraFolder.isEmpty() ? hostCameraFolder() : _backends.cameraFolder,
                    camera::steadyNow},
                _backends.capturePermissions
                    ? _backends.capturePermissions
                    : desktopCapturePermissions([cameras] { return cameras->hasMicrophone(); })));
        } else if (qstrcmp(entry.name, "GalleryPlugin") == 0) {
            // Whether roots were supplied is the only test here, in contrast to the folders above,
            // where an empty string selects the default.
            plugins.push_back(std::make_shared<GalleryPlugin>(GalleryPlugin::Settings{
                _backends.libraryRoots.value_or(gallery::LibraryRoots::standard()),
                std::chrono::milliseconds(300)}));
        } else if (qstrcmp(entry.name, "CameraEffectsPlugin") == 0) {
            plugins.push_back(std::make_shared<CameraEffectsPlugin>());
        } else if (qstrcmp(entry.name, "ImageProbePlugin") == 0) {
            plugins.push_back(std::make_shared<ImageProbePlugin>());
        } else {
            // Every entry of the table has its plug-in; a new entry needs its own branch.
            throw std::logic_error(std::string("no plug-in is made for ") + entry.name);
        }
    }
    return plugins;
}

// The new set is complete before the assignment drops the hub's references to the earlier one, and
// that happens before any new plug-in registers. Registering first would let both sets meet on the
// registrar.
void XPlugin::registerWith(PluginRegistrar& registrar) {
    _plugins = createPlugins();
    for (const auto& plugin : _plugins) {
        plugin->registerWith(registrar);
    }
}

} // namespace orvane
