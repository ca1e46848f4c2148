/*
 * Opens one method channel per stored name; the handler captures nothing, so answering a call does
 * not depend on this object living on.
 */
#include "native/vexo/unbuilt_plugin.h"

#include "vexo/src/channels/method_channel.h"

namespace orvane {

void UnbuiltPlugin::registerWith(PluginRegistrar& registrar) {
    for (const auto& name : _channels) {
        vexo::MethodChannel(registrar.messenger(), name)
            .setMethodCallHandler([](const vexo::MethodCall&, vexo::MethodResult result) {
                result.notImplemented();
            });
    }
}

} // namespace orvane
