#pragma once

#include "vexo/src/channels/binary_messenger.h"

namespace orvane {

// What a plug-in gets to set itself up with: the host side of the channels.
class PluginRegistrar {
public:
    explicit PluginRegistrar(vexo::BinaryMessenger& messenger) : _messenger(&messenger) {}

    vexo::BinaryMessenger& messenger() const { return *_messenger; }

private:
    vexo::BinaryMessenger* _messenger;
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
