#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QString>

#include <memory>

namespace orvane {

// "vexo/app_group": "containerPath" {"groupId": text} answers the folder that the programs of an
// application group share. This desktop has no such groups: the application's own group gets a
// private folder under the data root, created on first ask; every other id answers null, so no
// caller can name a folder elsewhere.
class AppGroupPlugin final : public NativePlugin,
                             public std::enable_shared_from_this<AppGroupPlugin> {
public:
    // The identifier of the application's own group.
    static const QString& ownGroupId();

    // `dataRoot` is the application's data folder; the group folders live in "groups" under it.
    explicit AppGroupPlugin(QString dataRoot);

    void registerWith(PluginRegistrar& registrar) override;

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result) const;
    QString containerPath(const QString& groupId) const;

    QString _dataRoot;
};

} // namespace orvane
