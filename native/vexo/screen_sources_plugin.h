#pragma once

#include "native/vexo/capture_permissions.h"
#include "native/vexo/native_plugin.h"
#include "native/vexo_core/screen_sources/screen_sources_service.h"
#include "vexo/src/channels/method_channel.h"

#include <functional>
#include <memory>

namespace orvane {

// A new capture backend for each call; none where the system cannot list screens.
using ScreenCaptureFactory = std::function<std::shared_ptr<screens::ScreenCapturing>()>;

// "vexo/screen_sources": whether screens can be listed here, the permission, and the displays
// and windows a caller allows with PNG thumbnails. Calls are decoded and refused at once; each
// valid one is answered later by its own service, and several may run side by side.
class ScreenSourcesPlugin final : public NativePlugin,
                                  public std::enable_shared_from_this<ScreenSourcesPlugin> {
public:
    ScreenSourcesPlugin(ScreenCaptureFactory capture,
                        std::shared_ptr<CapturePermissions> permissions);

    void registerWith(PluginRegistrar& registrar) override;

    static void reply(const screens::ScreenSourcesReply& reply, vexo::MethodResult& result);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);

    ScreenCaptureFactory _capture;
    std::shared_ptr<CapturePermissions> _permissions;
};

} // namespace orvane
