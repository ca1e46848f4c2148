/*
 * Loads the built app library through the loader in this process, then runs the finished program
 * as a separate one. The loader returns either an entry point or a reason for failure, and the
 * tests check both. The program is judged by its log, so the wording of those lines is part of
 * what is tested. Tests that boot the app first store an offline server configuration under the
 * data root.
 */
#include "app/core/platform/data_roots.h"
#include "native/app/app_loader.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/host/texture_registry.h"

#include <QDir>
#include <QMainWindow>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The directory is a string literal set at compile time. The path is only put together, not
// checked, so a name with no file behind it works for the failure case.
QString binPath(const char* file) {
    return QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QString::fromLatin1(file));
}

TEST(AppLoader, FindsAndCallsTheEntryPointOfTheBuiltLibrary) {
    const auto loaded = orvane::loadApp(binPath("libApp.so"));
    // The message reads the failure alternative, which is evaluated only when the assertion fails
    // and that alternative is held.
    ASSERT_TRUE(std::holds_alternative<orvane::LoadedApp>(loaded))
        << std::get<orvane::LoadFailure>(loaded).reason.toStdString();

    tovik::test::storeOfflineServerConfig(tovik::appDataRoot());
    QMainWindow window;
    vexo::MessengerPair messengers;
    vexo::TextureRegistry textures;
    const VexoHostContext host{kVexoHostAbiVersion, &window, &messengers.app(), &textures};
    EXPECT_EQ(std::get<orvane::LoadedApp>(loaded).entry(&host), 0);
    ASSERT_NE(window.centralWidget(), nullptr);
    // The root widget is recognised by its object name, so the test needs no type from the
    // library.
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("TovikAppRoot"));
}

TEST(AppLoader, ReportsWhyLoadingFailed) {
    struct Case {
        const char* name;
        QString path;
        const char* reasonContains;
    };
    // The missing file must be named in the reason by its file name, the library without an entry
    // point by the symbol that was looked up.
    const Case cases[] = {
        {"missing file", binPath("libNoSuchApp.so"), "libNoSuchApp.so"},
        // A real shared object without App's entry point.
        {"no entry point", QStringLiteral("libz.so.1"), "tovik_app_main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = orvane::loadApp(c.path);
        // Stops the test here on an unexpected success, since std::get below would throw.
        ASSERT_TRUE(std::holds_alternative<orvane::LoadFailure>(loaded));
        EXPECT_TRUE(std::get<orvane::LoadFailure>(loaded).reason.contains(
            QString::fromLatin1(c.reasonContains)))
            << std::get<orvane::LoadFailure>(loaded).reason.toStdString();
    }
}

// The program itself: it loads App from beside its executable, App boots to its first screen,
// and the window stays up.
TEST(Orvane, StartsAppAndKeepsRunning) {
    tovik::test::storeOfflineServerConfig(tovik::appDataRoot());
    QProcess orvane;
    orvane.setProgram(binPath("Orvane"));
    // Joins standard error to standard output, so log lines are found whichever stream they are
    // written to.
    orvane.setProcessChannelMode(QProcess::MergedChannels);
    auto environment = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display. The rest of the environment is passed on unchanged.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    orvane.setProcessEnvironment(environment);
    orvane.start();
    ASSERT_TRUE(orvane.waitForStarted(10'000));

    QByteArray output;
    const bool started = tovik::test::waitUntil(
        [&] {
            // readAll returns only what is new, so the pieces are collected; a marker may arrive
            // split over two reads.
            output += orvane.readAll();
            // A program that exits early ends the wait at once instead of after 30 s. The wait may
            // thus succeed without a first frame, and the checks below look at the output itself.
            return output.contains("first frame") || orvane.state() == QProcess::NotRunning;
        },
        30s);
    EXPECT_TRUE(started && output.contains("App started")) << output.toStdString();
    // A fresh data root: nobody is signed in, the sign-in screen comes first, and it paints.
    EXPECT_TRUE(output.contains("booted  {screen: tovik::AuthPage}")) << output.toStdString();
    EXPECT_TRUE(output.contains("first frame")) << output.toStdString();
    // Painting a frame is not enough: the program must not have quit afterwards.
    EXPECT_EQ(orvane.state(), QProcess::Running) << output.toStdString();

    orvane.terminate();
    // Gives the program up to 10 s to end by itself, since destroying a QProcess that is still
    // running kills it.
    orvane.waitForFinished(10'000);
}

} // namespace TOVIK_UNITY_ID
} // namespace
