// The media engine stays out of a start: Orvane maps FFmpeg, Qt Multimedia and OpenCV only once a
// video or the camera needs them, from the module beside it.

#include "app/core/platform/data_roots.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::waitUntil;

QString binPath(const char* name) {
    return QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QString::fromLatin1(name));
}

TEST(MediaModule, OrvaneStartsWithoutTheMediaLibraries) {
    tovik::test::storeOfflineServerConfig(tovik::appDataRoot());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess orvane;
    orvane.setProcessEnvironment(environment);
    orvane.setProcessChannelMode(QProcess::MergedChannels);
    orvane.start(binPath("Orvane"), {});
    ASSERT_TRUE(orvane.waitForStarted(10'000));
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += orvane.readAll();
            return output.contains("first frame") || orvane.state() == QProcess::NotRunning;
        },
        60s))
        << output.toStdString();
    ASSERT_EQ(orvane.state(), QProcess::Running) << output.toStdString();

    QFile maps(QStringLiteral("/proc/%1/maps").arg(orvane.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library :
         {"libavcodec", "libavformat", "libQt6Multimedia", "libOrvaneMedia", "libopencv"}) {
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped at the first frame";
    }
    orvane.terminate();
    orvane.waitForFinished(10'000);
}

TEST(MediaModule, AProgramWithoutTheEngineOpensTheModuleForItsFirstVideo) {
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(
        test::writeTestVideo(clip, test::TestVideo{.size = QSize(64, 48), .rotationDegrees = 90}));

    QProcess probe;
    probe.start(binPath("media_module_probe"), {clip});
    ASSERT_TRUE(probe.waitForFinished(60'000));
    EXPECT_EQ(QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed(),
              QStringLiteral("before 0 after 1 size 48x64"))
        << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0);
}

TEST(MediaModule, TheFirstCameraEffectOpensTheModuleForItsImageCode) {
    QProcess probe;
    probe.start(binPath("media_module_probe"), {QStringLiteral("--effects")});
    ASSERT_TRUE(probe.waitForFinished(60'000));
    const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    if (output == QStringLiteral("no face data")) {
        GTEST_SKIP() << "opencv-data is not installed: the effects have no factory here";
    }
    EXPECT_EQ(output, QStringLiteral("before 0 factory 0 after 1 processor 1"))
        << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
