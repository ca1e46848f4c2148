#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo/video_player/player_backend.h"
#include "native/vexo/video_player/video_player_instance.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace orvane {

// "vexo/video" and "vexo/video/events": players of local video files under handles 1, 2, ...
// (never reused), each with its texture, driven by handle; their events go to the one listener,
// tagged with the handle, and are dropped while nobody listens.
//
// Videos come from other users, so only `file:` URIs of existing regular files play; anything
// else is refused at create with "bad_args" "create uri".
class VexoVideoPlayerPlugin final : public NativePlugin,
                                    public std::enable_shared_from_this<VexoVideoPlayerPlugin> {
public:
    explicit VexoVideoPlayerPlugin(PlayerBackendFactory backends);

    void registerWith(PluginRegistrar& registrar) override;

    // The local file a URI names when it may be played: a `file:` URI of an existing regular
    // file. Nothing otherwise.
    static std::optional<QString> playablePath(const QString& uri);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void create(const vexo::Value& arguments, vexo::MethodResult result);
    // Looks the handle up and runs `action`; answers the handle's errors itself.
    void withPlayer(const vexo::Value& arguments, vexo::MethodResult result,
                    const std::function<void(std::shared_ptr<VexoVideoPlayerInstance>,
                                             vexo::MethodResult)>& action);
    void deliver(vexo::ValueMap event) const;

    PlayerBackendFactory _backends;
    std::weak_ptr<vexo::TextureRegistry> _textureRegistry;
    std::map<std::int64_t, std::shared_ptr<VexoVideoPlayerInstance>> _instances;
    std::int64_t _nextHandle = 1;
    std::optional<vexo::EventSink> _eventSink;
};

} // namespace orvane
