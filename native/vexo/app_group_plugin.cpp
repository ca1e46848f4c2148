/*
 * Answers App's request for the shared folder of an application group. A call passes from the
 * channel handler to handle(), which checks the method and its argument, and on to
 * containerPath(), which accepts one fixed id and creates the folder.
 */
#include "native/vexo/app_group_plugin.h"

#include <QDir>
#include <QFile>

namespace orvane {
namespace {

const QString kAppGroupChannel = QStringLiteral("vexo/app_group");

// mkpath() also succeeds for a folder that exists, so each ask sets the owner-only permissions
// again. They apply to the last folder of the path, not to parents created on the way.
bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        return false;
    }
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

const QString& AppGroupPlugin::ownGroupId() {
    static const QString id = QStringLiteral("group.tovik");
    return id;
}

AppGroupPlugin::AppGroupPlugin(QString dataRoot) : _dataRoot(std::move(dataRoot)) {}

void AppGroupPlugin::registerWith(PluginRegistrar& registrar) {
    // weak_from_this() gives a usable pointer only once a shared_ptr owns the plug-in, so
    // registration cannot move into the constructor.
    vexo::MethodChannel(registrar.messenger(), kAppGroupChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void AppGroupPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) const {
    if (call.method != QLatin1String("containerPath")) {
        result.notImplemented();
        return;
    }
    const auto groupId = vexo::stringArg(call.arguments, QStringLiteral("groupId"));
    if (!groupId) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("groupId is required"));
        return;
    }
    const QString path = containerPath(*groupId);
    // An unknown id, an empty data root and a folder that could not be made all arrive as an empty
    // path and are answered with null, not an error.
    result.success(path.isEmpty() ? vexo::Value() : vexo::Value(path));
}

// Compared as a whole against the one known id: nothing of a caller's text ever becomes part of
// a path.
QString AppGroupPlugin::containerPath(const QString& groupId) const {
    if (groupId != ownGroupId() || _dataRoot.isEmpty()) {
        return {};
    }
    const QString path = QDir(_dataRoot).filePath(QStringLiteral("groups/") + ownGroupId());
    return makePrivateFolder(path) ? QDir::cleanPath(path) : QString();
}

} // namespace orvane
