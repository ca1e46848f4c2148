#include "native/app/host.h"
#include "native/app/window_title_channel.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/x_video_player.h"
#include "vexo/src/video/x_video_player_view.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;

QString libraryPath() {
    return QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QStringLiteral("libApp.so"));
}

XPlugin::Backends memoryKeyring() {
    XPlugin::Backends backends{[] {
        return std::make_unique<test::MemorySecretBackend>(
            std::make_shared<test::MemorySecretBackend::State>());
    }};
    // Videos sound nowhere but in memory.
    backends.videoSound = [] { return std::make_unique<RecordingAudioOutput>(); };
    return backends;
}

class HostTest : public ::testing::Test {
protected:
    HostTest() : host(memoryKeyring()) {}

    // Before the host: App boots in it and refreshes its server configuration at once.
    tovik::test::OfflineServerConfig offline;
    Host host;
};

TEST_F(HostTest, StartsAppWithEveryPluginInPlace) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    ASSERT_NE(host.window().centralWidget(), nullptr);
    EXPECT_EQ(host.window().centralWidget()->objectName(), QStringLiteral("TovikAppRoot"));

    // Set up in this order before App ran: the title channel, the hub's plug-ins, then the
    // host's crash reports.
    EXPECT_EQ(host.hostMessenger().handledChannels(),
              QStringList{QStringLiteral("tovik/window")} + XPlugin::channelsInRegistrationOrder() +
                  QStringList{QStringLiteral("vexo/crash")});

    // Every plug-in answers from App's side, in registration order: the unbuilt ones as not
    // implemented, the secure store and the image probe (which checks the path before the method)
    // for real.
    QStringList answers;
    for (const auto& channel : XPlugin::channelsInRegistrationOrder()) {
        vexo::MethodChannel app(host.appMessenger(), channel);
        try {
            runTask(app.invoke(QStringLiteral("ping"), vexo::ValueMap{}));
            answers << channel + QStringLiteral(": answered");
        } catch (const vexo::MissingPluginException&) {
            answers << channel + QStringLiteral(": not implemented");
        } catch (const vexo::PlatformException& error) {
            answers << channel + QStringLiteral(": ") + error.code();
        }
    }
    QStringList expected;
    for (const auto& channel : XPlugin::channelsInRegistrationOrder()) {
        const bool checksArgumentsFirst = channel == QLatin1String("vexo/secure_store") ||
                                          channel == QLatin1String("vexo/image_probe");
        expected << channel + (checksArgumentsFirst ? QStringLiteral(": bad_args")
                                                    : QStringLiteral(": not implemented"));
    }
    EXPECT_EQ(answers, expected);
}

TEST_F(HostTest, AppPlaysAVideoThroughTheHostsPlayer) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip #1.mp4"));
    test::TestVideo clip;
    clip.size = QSize(96, 64);
    clip.frames = 5;
    clip.rotationDegrees = 90;
    ASSERT_TRUE(test::writeTestVideo(path, clip));

    // App's own controller and view, on the channels and the textures the host handed over.
    auto controller = vexo::XVideoPlayerController::file(path);
    runTask(controller->initialize());
    EXPECT_EQ(controller->value().size, QSizeF(96, 64));
    EXPECT_EQ(controller->value().rotationQuarterTurns, 1);
    ASSERT_TRUE(controller->textureId());
    vexo::XVideoPlayerView view(*controller);
    view.resize(64, 96);
    bool framed = false;
    QObject::connect(&host.textures(), &vexo::TextureRegistry::frameAvailable,
                     [&](qint64 id) { framed = framed || id == *controller->textureId(); });
    ASSERT_TRUE(tovik::test::waitUntil([&] { return framed; }, std::chrono::seconds(5)));
    QImage shown(64, 96, QImage::Format_RGB32);
    view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(view.lastFrame().size(), QSize(96, 64));
    EXPECT_EQ(test::frameNumberOf(shown.pixel(32, 48)), 0);

    runTask(controller->play());
    EXPECT_TRUE(tovik::test::waitUntil([&] { return !controller->value().isPlaying; },
                                       std::chrono::seconds(5)));
    runTask(controller->close());
}

TEST_F(HostTest, RefusesToStartWithoutTheLibrary) {
    EXPECT_NE(host.start(QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath("libNoSuchApp.so")), 0);
}

TEST_F(HostTest, AppSetsTheWindowTitleThroughItsChannel) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    vexo::MethodChannel window(host.appMessenger(), QStringLiteral("tovik/window"));

    EXPECT_EQ(runTask(window.invoke(QStringLiteral("setTitle"), Value("Chats · Tovik"))), Value());
    EXPECT_EQ(host.window().windowTitle(), QStringLiteral("Chats · Tovik"));

    const struct {
        const char* name;
        QString method;
        Value argument;
    } refused[] = {
        {"a map argument", QStringLiteral("setTitle"),
         vexo::ValueMap{{QStringLiteral("title"), Value("x")}}},
        {"no argument", QStringLiteral("setTitle"), Value()},
        {"another method", QStringLiteral("setIcon"), Value("x")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(runTask(window.invoke(c.method, c.argument)), vexo::MissingPluginException);
        EXPECT_EQ(host.window().windowTitle(), QStringLiteral("Chats · Tovik"));
    }

    runTask(window.invoke(QStringLiteral("setTitle"), Value(QString())));
    EXPECT_EQ(host.window().windowTitle(), QString());
}

TEST(WindowTitleChannel, SucceedsWithoutEffectOnceTheWindowIsGone) {
    vexo::MessengerPair messengers;
    auto* window = new QWidget;
    installWindowTitleChannel(messengers.host(), window);
    delete window;
    vexo::MethodChannel channel(messengers.app(), QStringLiteral("tovik/window"));
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("setTitle"), Value("late"))), Value());
}

TEST_F(HostTest, DeliversDeepLinksToAppAsRoutePushesInOrder) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    QStringList routes;
    vexo::MethodChannel navigation(host.appMessenger(), Host::navigationChannel(),
                                   vexo::JsonMethodCodec::instance());
    navigation.setMethodCallHandler([&](const vexo::MethodCall& call, vexo::MethodResult result) {
        if (call.method == QLatin1String("pushRoute")) {
            routes << vexo::toString(call.arguments).value_or(QStringLiteral("<not a string>"));
        }
        result.success();
    });

    host.openUrl(QStringLiteral("tvk://a/XY12"));
    host.openUrl(QStringLiteral("https://web.example/m/G-5/77?x=<y>"));
    ASSERT_TRUE(tovik::test::waitUntil([&] { return routes.size() == 2; }));
    EXPECT_EQ(routes, (QStringList{QStringLiteral("tvk://a/XY12"),
                                   QStringLiteral("https://web.example/m/G-5/77?x=<y>")}));
}

TEST(MainWindow, KeepsItsFrameAcrossLaunches) {
    const QRect frame(40, 60, 900, 640);
    {
        MainWindow first;
        first.setGeometry(frame);
        first.show();
        first.close();
    }
    MainWindow second;
    EXPECT_EQ(second.geometry().size(), frame.size());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
