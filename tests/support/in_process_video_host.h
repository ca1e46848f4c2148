#pragma once

#include "native/vexo/media_engine.h"
#include "native/vexo/native_plugin.h"
#include "native/vexo/video_player/audio_output.h"
#include "native/vexo/video_player/video_player_plugin.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/host/texture_registry.h"

#include <memory>

namespace tovik::test {

// A sound output without a device: the player then plays silently on the steady clock.
class NoSoundDevice final : public orvane::AudioOutput {
public:
    bool start(std::shared_ptr<orvane::PcmQueue>) override { return false; }
    void setPaused(bool) override {}
    void restart() override {}
    std::int64_t heardFrame() override { return 0; }
};

// The host's real video player plug-in (FFmpeg through the media engine), playing silently.
inline std::shared_ptr<orvane::VexoVideoPlayerPlugin> silentVideoPlayerPlugin() {
    return std::make_shared<orvane::VexoVideoPlayerPlugin>(
        []() -> std::unique_ptr<orvane::PlayerBackend> {
            orvane::MediaEngine* engine = orvane::mediaEngine();
            return engine ? engine->makePlayer([] { return std::make_unique<NoSoundDevice>(); })
                          : nullptr;
        });
}

// The host's real video player served in this process as Orvane serves it: the plug-in (FFmpeg
// through the media engine, silent) on the host side of `messengers`, its frames in a texture
// registry of its own, and both installed where App looks for them (the default messenger and
// texture registry that Orvane's host context hands over at start). Put back when it goes; keep
// it alive until the application's players are closed.
class InProcessVideoHost {
public:
    explicit InProcessVideoHost(vexo::MessengerPair& messengers)
        : _textures(std::make_shared<vexo::TextureRegistry>()), _plugin(silentVideoPlayerPlugin()) {
        orvane::PluginRegistrar registrar(messengers.host(), _textures);
        _plugin->registerWith(registrar);
        _previousMessenger = vexo::defaultMessenger();
        vexo::setDefaultMessenger(&messengers.app());
        vexo::setDefaultTextureRegistry(_textures.get());
    }
    ~InProcessVideoHost() {
        vexo::setDefaultTextureRegistry(nullptr);
        vexo::setDefaultMessenger(_previousMessenger);
    }
    InProcessVideoHost(const InProcessVideoHost&) = delete;
    InProcessVideoHost& operator=(const InProcessVideoHost&) = delete;

    vexo::TextureRegistry& textures() { return *_textures; }

private:
    std::shared_ptr<vexo::TextureRegistry> _textures;
    std::shared_ptr<orvane::VexoVideoPlayerPlugin> _plugin;
    vexo::BinaryMessenger* _previousMessenger = nullptr;
};

} // namespace tovik::test
