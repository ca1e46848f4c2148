/*
 * Starts App's library in a Host and checks the two from both ends. Calls made on App's messenger
 * must reach the host's plug-ins and window, and links given to the host must come out on App's
 * navigation channel. The fixture only builds the host, with secrets and video sound kept in
 * memory; its tests call start themselves before using anything App or the plug-ins provide. Two
 * tests need no App: one puts the title channel on a bare messenger pair, the other makes main
 * windows directly.
 */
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

// Only secrets and video sound are replaced; the other backends stay as Backends sets them by
// default. Each call of the secrets factory makes a new, empty State.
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
    // Fatal, because the next line dereferences the widget.
    ASSERT_NE(host.window().centralWidget(), nullptr);
    EXPECT_EQ(host.window().centralWidget()->objectName(), QStringLiteral("TovikAppRoot"));

    // Set up in this order before App ran: the title channel, the hub's plug-ins, then the
    // host's crash reports.
    EXPECT_EQ(host.hostMessenger().handledChannels(),
              QStringList{QStringLiteral("tovik/window")} + XPlugin::channelsInRegistrationOrder() +
                  QStringList{QStringLiteral("vexo/crash")});

    // Every plug-in answers a real call from App's side, in registration order, with an answer
    // that only the plug-in itself gives: a value of its own, or its own refusal of the arguments.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("square.png"));
    // The pixels are left unset, since only the size is asked for later.
    ASSERT_TRUE(QImage(6, 4, QImage::Format_RGB32).save(picture));
    // With no entries this gives an empty map, which is not the same argument as the null of
    // Value().
    const auto map = [](std::initializer_list<std::pair<const char*, Value>> entries) {
        vexo::ValueMap arguments;
        for (const auto& [key, value] : entries) {
            arguments.insert(QString::fromLatin1(key), value);
        }
        return Value(arguments);
    };
    // One row for each method channel, in registration order: the channels called are compared
    // with the registered list at the end, so a missing or misplaced row fails. An answer may list
    // alternatives separated by " or ".
    const struct {
        const char* channel;
        const char* method;
        Value arguments;
        QString answer; // as `describe` writes it
    } calls[] = {
        {"vexo/file", "open", map({}), QStringLiteral("error bad_args")},
        {"vexo/crypto", "aesCtrBytes",
         map({{"key", QByteArray(32, 'k')},
              {"iv", QByteArray(16, 'i')},
              {"pos", 0},
              {"data", QByteArray("tovik")}}),
         QStringLiteral("bytes 5")},
        {"vexo/clipboard", "hasMedia", Value(), QStringLiteral("false")},
        {"vexo/gallery", "assets", map({}), QStringLiteral("list")},
        {"vexo/camera", "create", map({}), QStringLiteral("error bad_args")},
        {"vexo/audio_capture", "start", map({{"sourceId", "nowhere"}}),
         QStringLiteral("error unknown_source")},
        {"vexo/audio_sink", "flush", Value(), QStringLiteral("null")},
        {"vexo/video", "create", map({}), QStringLiteral("error bad_args")},
        {"vexo/video/export", "start", map({}), QStringLiteral("error bad_args")},
        {"vexo/url", "launch", map({{"url", "javascript:alert(1)"}}), QStringLiteral("false")},
        {"vexo/notifications", "cancel", map({}), QStringLiteral("error bad_args")},
        {"vexo/window", "keepAwake", map({}), QStringLiteral("error bad_args")},
        // Whether this desktop can be captured depends on the machine; that it answers does not.
        {"vexo/screen_sources", "available", Value(), QStringLiteral("true or false")},
        {"vexo/camera_effects", "available", Value(), QStringLiteral("true")},
        {"vexo/secure_store", "read", map({{"key", "missing"}}), QStringLiteral("null")},
        {"vexo/drop", "zipDirectory", map({}), QStringLiteral("error bad_args")},
        {"vexo/app_group", "containerPath", map({}), QStringLiteral("error bad_args")},
        {"vexo/video_probe", "probe", map({{"path", folder.filePath("none.mp4")}}),
         QStringLiteral("null")},
        {"vexo/image_probe", "size", map({{"path", picture}}), QStringLiteral("map 6x4")},
    };
    // Turns an answer into a short text by its type, as get gives null for a type the value does
    // not hold. The five bytes of "tovik" come back from counter mode as five bytes, hence "bytes
    // 5".
    const auto describe = [](const Value& answer) -> QString {
        if (answer.isNull()) {
            return QStringLiteral("null");
        }
        if (const bool* flag = answer.get<bool>()) {
            return *flag ? QStringLiteral("true") : QStringLiteral("false");
        }
        if (const QByteArray* bytes = answer.get<QByteArray>()) {
            return QStringLiteral("bytes %1").arg(bytes->size());
        }
        if (const QString* text = answer.get<QString>()) {
            return *text;
        }
        if (answer.get<vexo::ValueList>()) {
            return QStringLiteral("list");
        }
        if (vexo::toMap(answer)) {
            // A side that is missing shows as -1, so a map without sizes reads "map -1x-1" and
            // matches no row.
            return QStringLiteral("map %1x%2")
                .arg(vexo::intArg(answer, QStringLiteral("width")).value_or(-1))
                .arg(vexo::intArg(answer, QStringLiteral("height")).value_or(-1));
        }
        return QStringLiteral("other");
    };
    QStringList called;
    for (const auto& call : calls) {
        // Noted before the call, so that a channel counts as called even when it answers with an
        // error.
        called << QString::fromLatin1(call.channel);
        vexo::MethodChannel app(host.appMessenger(), QString::fromLatin1(call.channel));
        QString answer;
        try {
            answer =
                describe(runTask(app.invoke(QString::fromLatin1(call.method), call.arguments)));
        } catch (const vexo::MissingPluginException&) {
            // No row expects this text, so a channel without a handler, or a method its plug-in
            // does not know, fails the check below.
            answer = QStringLiteral("not implemented");
        } catch (const vexo::PlatformException& error) {
            answer = QStringLiteral("error ") + error.code();
        }
        // "true or false" splits into two accepted answers; a text without " or " stays a single
        // one.
        EXPECT_TRUE(call.answer.split(QStringLiteral(" or ")).contains(answer))
            << call.channel << " " << call.method << " answered " << answer.toStdString();
    }
    // Event channels carry no method to call and are left out. The gallery's change channel lacks
    // the /events ending, so it is named by itself.
    QStringList methodChannels;
    for (const auto& channel : XPlugin::channelsInRegistrationOrder()) {
        if (!channel.endsWith(QLatin1String("/events")) &&
            channel != QLatin1String("vexo/gallery/changes")) {
            methodChannels << channel;
        }
    }
    // Compares order as well as content: a newly registered method channel fails here until it has
    // a row above.
    EXPECT_EQ(called, methodChannels);
}

TEST_F(HostTest, AppPlaysAVideoThroughTheHostsPlayer) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    QTemporaryDir folder;
    // The space and the # matter: in a URL made without escaping, everything from the # on would
    // be taken as a fragment and the file not found.
    const QString path = folder.filePath(QStringLiteral("clip #1.mp4"));
    test::TestVideo clip;
    clip.size = QSize(96, 64);
    clip.frames = 5;
    clip.rotationDegrees = 90;
    ASSERT_TRUE(test::writeTestVideo(path, clip));

    // App's own controller and view, on the channels and the textures the host handed over.
    auto controller = vexo::XVideoPlayerController::file(path);
    runTask(controller->initialize());
    // The size is the stored one, before rotation; the 90 degrees are reported apart as one
    // quarter turn. That is why the view below is 64 wide and 96 high.
    EXPECT_EQ(controller->value().size, QSizeF(96, 64));
    EXPECT_EQ(controller->value().rotationQuarterTurns, 1);
    ASSERT_TRUE(controller->textureId());
    // Holds on to the controller, and is destroyed before it because it is declared after it.
    vexo::XVideoPlayerView view(*controller);
    view.resize(64, 96);
    // The first frame may come before the view was made: the view takes it when it paints.
    QImage shown(64, 96, QImage::Format_RGB32);
    ASSERT_TRUE(tovik::test::waitUntil(
        [&] {
            // The view is never shown and so gets no paint events of its own; each poll paints it
            // into the image instead.
            view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            return !view.lastFrame().isNull();
        },
        std::chrono::seconds(20)));
    // The frame is kept unrotated, while the painted image is upright.
    EXPECT_EQ(view.lastFrame().size(), QSize(96, 64));
    // The middle of the 64x96 image. Playback has not begun, so this must be the clip's first
    // frame.
    EXPECT_EQ(test::frameNumberOf(shown.pixel(32, 48)), 0);

    runTask(controller->play());
    // Nothing pauses the player: the five frames have to run out for it to stop.
    EXPECT_TRUE(tovik::test::waitUntil([&] { return !controller->value().isPlaying; },
                                       std::chrono::seconds(20)));
    runTask(controller->close());
}

TEST_F(HostTest, RefusesToStartWithoutTheLibrary) {
    // The folder is the right one and only the file name is wrong. A failed start is reported by a
    // value other than 0, not by ending the program.
    EXPECT_NE(host.start(QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath("libNoSuchApp.so")), 0);
}

TEST_F(HostTest, AppSetsTheWindowTitleThroughItsChannel) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    vexo::MethodChannel window(host.appMessenger(), QStringLiteral("tovik/window"));

    // A null answer means success here. The title has a character outside ASCII, which must
    // survive the channel's encoding.
    EXPECT_EQ(runTask(window.invoke(QStringLiteral("setTitle"), Value("Chats · Tovik"))), Value());
    EXPECT_EQ(host.window().windowTitle(), QStringLiteral("Chats · Tovik"));

    // Only setTitle with a string is accepted. The rest must be answered as not implemented, which
    // App's side sees as MissingPluginException, and must leave the title alone.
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

    // An empty string is a valid title that clears the old one, unlike the missing argument above.
    runTask(window.invoke(QStringLiteral("setTitle"), Value(QString())));
    EXPECT_EQ(host.window().windowTitle(), QString());
}

TEST(WindowTitleChannel, SucceedsWithoutEffectOnceTheWindowIsGone) {
    vexo::MessengerPair messengers;
    // On the heap, so that it can be deleted while the channel installed for it stays in place.
    auto* window = new QWidget;
    installWindowTitleChannel(messengers.host(), window);
    delete window;
    vexo::MethodChannel channel(messengers.app(), QStringLiteral("tovik/window"));
    // The handler must still answer with success: a call that comes late, during shutdown for
    // instance, is no error for App.
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("setTitle"), Value("late"))), Value());
}

TEST_F(HostTest, DeliversDeepLinksToAppAsRoutePushesInOrder) {
    ASSERT_EQ(host.start(libraryPath()), 0);
    QStringList routes;
    // The test takes App's part on this channel. It speaks JSON, unlike the others here, and both
    // ends have to use the same codec.
    vexo::MethodChannel navigation(host.appMessenger(), Host::navigationChannel(),
                                   vexo::JsonMethodCodec::instance());
    navigation.setMethodCallHandler([&](const vexo::MethodCall& call, vexo::MethodResult result) {
        if (call.method == QLatin1String("pushRoute")) {
            // An argument that is not a string is recorded as a marker, so it shows up in the
            // comparison instead of being lost.
            routes << vexo::toString(call.arguments).value_or(QStringLiteral("<not a string>"));
        }
        // Other methods are answered too, but not recorded, so they cannot upset the count.
        result.success();
    });

    // Both links are sent before any waiting, so the second could overtake the first if order were
    // not kept. The second also has a query with angle brackets, which must arrive unchanged.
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
    // Only the size is compared, not the position. The second window is never shown, so it must
    // have its size once constructed.
    EXPECT_EQ(second.geometry().size(), frame.size());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
