#pragma once

#include "native/vexo/native_plugin.h"

#include <QStringList>

namespace orvane {

// Stands in for a plug-in this host does not have yet: it opens the plug-in's channels and
// answers every call on them as not implemented, which App receives as the same missing-handler
// failure it gets from a host that lacks the plug-in.
class UnbuiltPlugin final : public NativePlugin {
public:
    explicit UnbuiltPlugin(QStringList channels) : _channels(std::move(channels)) {}

    void registerWith(PluginRegistrar& registrar) override;

private:
    QStringList _channels;
};

} // namespace orvane
