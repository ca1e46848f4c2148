// The media engine and the sound server stay out of a start: Orvane maps FFmpeg, Qt Multimedia
// and OpenCV only once a video or the camera needs them, and libpulse once sound does, from the
// modules beside it (with libavutil and libswresample, which captured sound is resampled with).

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
         {"libavcodec", "libavformat", "libQt6Multimedia", "libOrvaneMedia", "libopencv",
          "libpulse", "libOrvaneSound", "libavutil", "libswresample"}) {
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped at the first frame";
    }
    orvane.terminate();
    orvane.waitForFinished(10'000);
}

// What the probe printed (trimmed), what it said on its error output and how it ended.
struct ProbeRun {
    bool finished = false;
    QString output;
    std::string errors;
    int exitCode = -1;
};

ProbeRun runProbe(const QString& argument) {
    QProcess probe;
    probe.start(binPath("media_module_probe"), {argument});
    ProbeRun run;
    run.finished = probe.waitForFinished(60'000);
    run.output = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    run.errors = probe.readAllStandardError().toStdString();
    run.exitCode = probe.exitCode();
    return run;
}

TEST(MediaModule, AProgramWithoutTheEngineOpensTheModuleForItsFirstVideo) {
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(
        test::writeTestVideo(clip, test::TestVideo{.size = QSize(64, 48), .rotationDegrees = 90}));

    const ProbeRun run = runProbe(clip);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, QStringLiteral("before 0 after 1 size 48x64")) << run.errors;
    EXPECT_EQ(run.exitCode, 0);
}

TEST(MediaModule, TheFirstCameraEffectOpensTheModuleForItsImageCode) {
    const ProbeRun run = runProbe(QStringLiteral("--effects"));
    ASSERT_TRUE(run.finished);
    if (run.output == QStringLiteral("no face data")) {
        GTEST_SKIP() << "opencv-data is not installed: the effects have no factory here";
    }
    EXPECT_EQ(run.output, QStringLiteral("before 0 factory 0 after 1 processor 1")) << run.errors;
    EXPECT_EQ(run.exitCode, 0);
}

TEST(MediaModule, TheFirstQuestionToTheSoundServerOpensTheSoundModule) {
    const ProbeRun run = runProbe(QStringLiteral("--sound"));
    ASSERT_TRUE(run.finished);
    // Whether a sound server answers depends on the machine; the module is opened either way.
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("before 0 after 1 reachable ")))
        << run.output.toStdString() << run.errors;
    EXPECT_EQ(run.exitCode, 0);
}

TEST(MediaModule, TheFirstCaptureToConvertOpensTheSoundModuleForItsResampler) {
    const ProbeRun run = runProbe(QStringLiteral("--resample"));
    ASSERT_TRUE(run.finished);
    // A second is 50 frames, less what the resampler's filter still holds.
    EXPECT_EQ(run.output, QStringLiteral("before 0 after 1 frames 49")) << run.errors;
    EXPECT_EQ(run.exitCode, 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
