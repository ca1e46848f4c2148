#pragma once

#include "vexo/src/channels/binary_messenger.h"

#include <memory>

namespace vexo {
class TextureRegistry;
}

namespace orvane {

// What a plug-in gets to set itself up with: the host side of the channels and the host's
// texture registry (plug-ins keep it weakly: frames pushed after it is gone signal nothing).
class PluginRegistrar {
public:
    explicit PluginRegistrar(vexo::BinaryMessenger& messenger,
                             std::weak_ptr<vexo::TextureRegistry> textures = {})
        : _messenger(&messenger), _textures(std::move(textures)) {}

    vexo::BinaryMessenger& messenger() const { return *_messenger; }
    const std::weak_ptr<vexo::TextureRegistry>& textures() const { return _textures; }

private:
    vexo::BinaryMessenger* _messenger;
    std::weak_ptr<vexo::TextureRegistry> _textures;
};

// One native plug-in of the in-house library. `registerWith` opens its channels on the
// registrar's messenger and installs their handlers; handlers hold the plug-in weakly, so calls
// that arrive after it is gone get no answer from it.
class NativePlugin {
public:
    virtual ~NativePlugin() = default;
    virtual void registerWith(PluginRegistrar& registrar) = 0;
};

} // namespace orvane
