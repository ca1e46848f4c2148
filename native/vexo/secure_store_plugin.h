#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo/secret_backend.h"
#include "vexo/src/channels/method_channel.h"

#include <deque>
#include <functional>
#include <memory>

namespace orvane {

// "vexo/secure_store": a key/value store for secrets ("read", "write", "delete"), each value a
// text kept as UTF-8 bytes in the backend. Operations run one at a time in the order the calls
// arrived, so a write followed by a read of the same key reads the written value, and answers
// come back in call order.
class SecureStorePlugin final : public NativePlugin,
                                public std::enable_shared_from_this<SecureStorePlugin> {
public:
    explicit SecureStorePlugin(std::unique_ptr<SecretBackend> backend);

    void registerWith(PluginRegistrar& registrar) override;

private:
    using Operation = std::function<void(std::function<void()> finished)>;

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void enqueue(Operation operation);
    void startNext();

    std::unique_ptr<SecretBackend> _backend;
    std::deque<Operation> _queue;
    bool _busy = false;
};

} // namespace orvane
