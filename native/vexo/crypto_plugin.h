#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QThreadPool>

#include <memory>

namespace orvane {

// "vexo/crypto": AES-256 in counter mode over a range of a file ("aesCtrRange") or over a block
// of bytes ("aesCtrBytes"), starting at any byte offset of the cipher stream. Arguments are
// checked on the main thread; reading and transforming run on the plug-in's own pool, several
// calls at once, and each answer goes back to its own call.
class CryptoPlugin final : public NativePlugin, public std::enable_shared_from_this<CryptoPlugin> {
public:
    CryptoPlugin();
    ~CryptoPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void aesCtrRange(const vexo::MethodCall& call, vexo::MethodResult result);
    void aesCtrBytes(const vexo::MethodCall& call, vexo::MethodResult result);

    QThreadPool _queue;
};

} // namespace orvane
