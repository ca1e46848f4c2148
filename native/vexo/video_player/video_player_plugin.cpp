/*
 * Opens local videos as players and steers them through channel calls. A create request passes a
 * chain of checks, from argument to path to backend, before a player is stored in the handle map;
 * later calls find it there through one shared lookup that answers handle errors itself. Events
 * travel the other way: the player's callback posts them to the main thread, where they reach the
 * sink if it is active. Channel work and posted events use weak pointers to the plugin, so it must
 * be owned by a shared pointer before it is registered.
 */
#include "native/vexo/video_player/video_player_plugin.h"

#include "native/vexo/plugin_channels.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

const QString kVideoChannel = QStringLiteral("vexo/video");
const QString kVideoEventChannel = QStringLiteral("vexo/video/events");
const QString kVideoBadArgs = QStringLiteral("bad_args");

// Volume 0 to 1; a value that is not a number plays at full volume.
double clampedPlayerVolume(float volume) {
    // The test for NaN has to come first, because std::clamp compares with < and would hand a NaN
    // straight back. A volume of 1.7 becomes 1.0 and -0.2 becomes 0.0.
    return std::isnan(volume) ? 1.0 : std::clamp(double(volume), 0.0, 1.0);
}

// Speed 0.25 to 4; a value that is not a number is the fastest.
double clampedPlayerSpeed(float rate) {
    return std::isnan(rate) ? 4.0 : std::clamp(double(rate), 0.25, 4.0);
}

} // namespace

// The factory is only stored here; create calls it once for each request whose path passes the
// checks.
VexoVideoPlayerPlugin::VexoVideoPlayerPlugin(PlayerBackendFactory backends)
    : _backends(std::move(backends)) {}

void VexoVideoPlayerPlugin::registerWith(PluginRegistrar& registrar) {
    // Held weakly, so the plugin does not keep the registry alive; create refuses new players once
    // it has expired.
    _textureRegistry = registrar.textures();
    registerMethodsAndEvents(registrar, kVideoChannel, kVideoEventChannel, weak_from_this(),
                             &VexoVideoPlayerPlugin::handle, &VexoVideoPlayerPlugin::_eventSink);
}

std::optional<QString> VexoVideoPlayerPlugin::playablePath(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    if (uri.isEmpty() || !url.isValid() || !url.isLocalFile() || url.hasQuery() ||
        url.hasFragment()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    // QFileInfo::isFile follows links and is true for a link to a regular file, so the link test
    // is needed beside it. Directories and paths that do not exist fail isFile.
    const QFileInfo file(path);
    // A link to another file would let a received file name what the player reads.
    if (path.isEmpty() || file.isSymLink() || !file.isFile()) {
        return std::nullopt;
    }
    return path;
}

// Dispatches on the method name. Methods with a value of their own validate it before they look up
// the player, so a seekTo lacking both arguments is answered with "seekTo", not "missing handle".
void VexoVideoPlayerPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    const QString& method = call.method;
    const vexo::Value& arguments = call.arguments;
    using Player = std::shared_ptr<VexoVideoPlayerInstance>;
    const auto answerNull = [](Player, vexo::MethodResult answer) { answer.success(); };

    if (method == QLatin1String("create")) {
        create(arguments, std::move(result));
    } else if (method == QLatin1String("initialize")) {
        withPlayer(arguments, std::move(result), [](Player player, vexo::MethodResult answer) {
            player->initialize(std::move(answer));
        });
    } else if (method == QLatin1String("dispose")) {
        withPlayer(arguments, std::move(result), [this](Player player, vexo::MethodResult answer) {
            // The action received its own shared pointer, so erasing the map entry does not
            // destroy the player before dispose runs. Later calls with this handle are answered
            // with "disposed".
            _instances.erase(player->handle());
            player->dispose();
            answer.success();
        });
    } else if (method == QLatin1String("play")) {
        // Capturing by reference works here and below because withPlayer runs the action before it
        // returns. An action kept for later would refer to locals that are gone.
        withPlayer(arguments, std::move(result), [&](Player player, vexo::MethodResult answer) {
            player->play();
            answerNull(player, std::move(answer));
        });
    } else if (method == QLatin1String("pause")) {
        withPlayer(arguments, std::move(result), [&](Player player, vexo::MethodResult answer) {
            player->pause();
            answerNull(player, std::move(answer));
        });
    } else if (method == QLatin1String("seekTo")) {
        // The method's own value is checked before the handle.
        const auto positionMs = args::truncatedInt(arguments, QStringLiteral("positionMs"));
        if (!positionMs) {
            result.error(kVideoBadArgs, QStringLiteral("seekTo"));
            return;
        }
        withPlayer(arguments, std::move(result), [&](Player player, vexo::MethodResult answer) {
            player->seekTo(*positionMs);
            answerNull(player, std::move(answer));
        });
    } else if (method == QLatin1String("setLooping")) {
        const auto loop = args::strictBool(arguments, QStringLiteral("loop"));
        if (!loop) {
            result.error(kVideoBadArgs, QStringLiteral("setLooping"));
            return;
        }
        withPlayer(arguments, std::move(result), [&](Player player, vexo::MethodResult answer) {
            player->setLooping(*loop);
            answerNull(player, std::move(answer));
        });
    } else if (method == QLatin1String("setVolume")) {
        const auto volume = args::float32(arguments, QStringLiteral("volume"));
        if (!volume) {
            result.error(kVideoBadArgs, QStringLiteral("setVolume"));
            return;
        }
        withPlayer(arguments, std::move(result), [&](Player player, vexo::MethodResult answer) {
            player->setVolume(clampedPlayerVolume(*volume));
            answerNull(player, std::move(answer));
        });
    } else if (method == QLatin1String("setPlaybackSpeed")) {
        const auto rate = args::float32(arguments, QStringLiteral("rate"));
        if (!rate) {
            result.error(kVideoBadArgs, QStringLiteral("setPlaybackSpeed"));
            return;
        }
        withPlayer(arguments, std::move(result), [&](Player player, vexo::MethodResult answer) {
            // The missing argument was refused above, while an out-of-range one is accepted and
            // adjusted: a rate of 0.1 plays at 0.25 and 10 plays at 4.
            player->setPlaybackSpeed(clampedPlayerSpeed(*rate));
            answerNull(player, std::move(answer));
        });
    } else {
        result.notImplemented();
    }
}

void VexoVideoPlayerPlugin::create(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto uri = args::strictString(arguments, QStringLiteral("uri"));
    // An expired texture registry is answered with the same error as a missing URI.
    if (!uri || _textureRegistry.expired()) {
        result.error(kVideoBadArgs, QStringLiteral("create"));
        return;
    }
    const auto path = playablePath(*uri);
    if (!path) {
        result.error(kVideoBadArgs, QStringLiteral("create uri"));
        return;
    }
    auto backend = _backends();
    if (!backend) {
        // The program's media module is missing: nothing can play.
        result.error(QStringLiteral("unavailable"), QStringLiteral("no video player"));
        return;
    }
    // The handle is taken only after the last check that can refuse the request, so a refused
    // create uses up no number.
    const std::int64_t handle = _nextHandle++;
    auto player = VexoVideoPlayerInstance::create(handle, _textureRegistry, std::move(backend));
    // Set before load, so that events raised while loading already have a handler. The weak
    // pointer is locked when the posted work runs, so an event that outlives the plugin is
    // dropped, and the player holds no owning reference back to the plugin.
    player->setEventHandler([weak = weak_from_this()](vexo::ValueMap event) {
        postToMain([weak, event = std::move(event)]() mutable {
            if (auto self = weak.lock()) {
                self->deliver(std::move(event));
            }
        });
    });
    player->load(*path);
    _instances.emplace(handle, player);
    result.success(vexo::ValueMap{{QStringLiteral("handle"), vexo::Value(handle)},
                                  {QStringLiteral("textureId"), vexo::Value(player->textureId())}});
}

// Finds the player and passes the result on to the action, which then has to answer it; on the
// error paths the result is answered here and the action does not run. A handle that was never
// given out gets "disposed" as well, because the map cannot tell it from a released one.
void VexoVideoPlayerPlugin::withPlayer(
    const vexo::Value& arguments, vexo::MethodResult result,
    const std::function<void(std::shared_ptr<VexoVideoPlayerInstance>, vexo::MethodResult)>&
        action) {
    const auto handle = args::truncatedInt(arguments, QStringLiteral("handle"));
    if (!handle) {
        result.error(kVideoBadArgs, QStringLiteral("missing handle"));
        return;
    }
    const auto found = _instances.find(*handle);
    if (found == _instances.end()) {
        result.error(QStringLiteral("disposed"),
                     QStringLiteral("no player for handle %1").arg(*handle));
        return;
    }
    action(found->second, std::move(result));
}

void VexoVideoPlayerPlugin::deliver(vexo::ValueMap event) const {
    // The sink may be unset, or set but no longer active, so both are tested.
    if (_eventSink && _eventSink->isActive()) {
        _eventSink->success(vexo::Value(std::move(event)));
    }
}

} // namespace orvane
