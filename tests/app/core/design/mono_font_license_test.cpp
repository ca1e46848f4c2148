// The monospace font's licence: read only when the list is asked for, registered once.

#include "app/core/design/mono_font_license.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(MonoFontLicense, TheTextIsReadOnlyWhenTheListIsAskedFor) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("licence.txt"));
    vexo::LicenseRegistry registry;
    registerMonoFontLicense(registry, path);
    registerMonoFontLicense(registry, path);
    EXPECT_EQ(registry.sourceCount(), 1);
    // The file appears only after registering: a source that read at once would miss it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Copyright line\n\nPermission line\n");
    file.close();
    const auto licenses = registry.licenses();
    ASSERT_EQ(licenses.size(), 1u);
    EXPECT_EQ(licenses[0].packages, QStringList{QStringLiteral("JetBrainsMono")});
    EXPECT_EQ(licenses[0].text, QStringLiteral("Copyright line\n\nPermission line\n"));
}

TEST(MonoFontLicense, ThePackagedTextShips) {
    vexo::LicenseRegistry registry;
    registerMonoFontLicense(registry);
    const auto licenses = registry.licenses();
    ASSERT_EQ(licenses.size(), 1u);
    EXPECT_TRUE(licenses[0].text.contains(QStringLiteral("SIL Open Font License")));
    EXPECT_TRUE(licenses[0].text.contains(QLatin1Char('\n')));
}

} // namespace TOVIK_UNITY_ID
} // namespace
