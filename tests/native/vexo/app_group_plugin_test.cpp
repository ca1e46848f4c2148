/*
 * Checks how the plugin answers containerPath calls that go through a pair of connected
 * messengers, with a temporary directory as its root. The application's own group id yields a
 * private folder, any other string tried yields null, and malformed arguments raise an error.
 */
#include "native/vexo/app_group_plugin.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

TEST(AppGroupPlugin, OnlyTheApplicationsOwnGroupHasAFolder) {
    QTemporaryDir root;
    vexo::MessengerPair messengers;
    auto plugin = std::make_shared<AppGroupPlugin>(root.path());
    PluginRegistrar registrar(messengers.host());
    plugin->registerWith(registrar);
    const vexo::MethodChannel channel(messengers.app(), QStringLiteral("vexo/app_group"));
    auto containerPath = [&](const Value& arguments) {
        return runTask(channel.invoke(QStringLiteral("containerPath"), arguments));
    };

    const Value own = containerPath(ValueMap{{"groupId", Value(AppGroupPlugin::ownGroupId())}});
    const QString expected = QDir(root.path()).filePath(QStringLiteral("groups/group.tovik"));
    EXPECT_EQ(own, Value(expected));
    const QFileInfo folder(expected);
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // These ids include path traversal, a valid id with a suffix and a change of case. A null
    // answer to each shows that the id is matched exactly and not joined to the root as a path.
    for (const char* other :
         {"group.other", "../../.ssh", "group.tovik/../../x", "", "GROUP.TOVIK"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(containerPath(ValueMap{{"groupId", Value(other)}}), Value());
    }
    // Missing arguments, a numeric id and a bare string instead of a map are errors, unlike an
    // unknown id, which is a valid question answered with null.
    for (const Value& bad :
         {Value(), Value(ValueMap{{"groupId", Value(3)}}), Value("group.tovik")}) {
        try {
            containerPath(bad);
            ADD_FAILURE() << "no error";
        } catch (const vexo::PlatformException& error) {
            EXPECT_EQ(error.error(),
                      (vexo::PlatformError{"bad_args", QString("groupId is required"), Value()}));
        }
    }
    EXPECT_THROW(runTask(channel.invoke(QStringLiteral("path"), Value())),
                 vexo::MissingPluginException);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
