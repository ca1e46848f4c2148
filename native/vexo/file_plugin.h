#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo/scoped_access.h"
#include "vexo/src/channels/method_channel.h"

#include <memory>

namespace orvane {

// "vexo/file": opens and ends the application's access to files it was handed
// ("beginScopedAccess" {"bookmark"}, "endScopedAccess" {"path"}).
class FilePlugin final : public NativePlugin, public std::enable_shared_from_this<FilePlugin> {
public:
    explicit FilePlugin(ScopedAccess::AccessProbe probe = {});

    void registerWith(PluginRegistrar& registrar) override;

    const ScopedAccess& scopedAccess() const { return _scoped; }

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);

    ScopedAccess _scoped;
};

} // namespace orvane
