/*
 * Drives the notification plug-in from both ends. Calls enter through the client or a raw method
 * channel, cross the messenger pair to the plug-in and leave over a private D-Bus bus to a fake
 * server, whose records the tests compare. Clicks travel the other way, from the fake server back
 * to `taps` and `raised`. The bus is shared by the whole suite, while server, plug-in and client
 * belong to one test, so start() has to run before a test shows or cancels anything. Closings and
 * clicks arrive without a reply to wait for, so tests call settle() or waitUntil() before looking
 * at their effect.
 */
#include "native/vexo/notifications_plugin.h"
#include "tests/native/vexo/fake_notification_server.h"
#include "tests/support/run_task.h"
#include "vexo/src/notifications/x_notifications.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using tovik::test::waitUntil;
using vexo::Value;
using vexo::ValueMap;
using vexo::XNotification;
using vexo::XNotifications;

// settle() looks this connection up by name to send its ping behind the plug-in's own messages, so
// both must keep using the same name.
const QString kPluginConnection = QStringLiteral("notifications-plugin");
const QString kServerConnection = QStringLiteral("notification-server");

class NotificationsPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new test::PrivateSessionBus; }
    static void TearDownTestSuite() {
        // Qt keeps a named connection registered until it is disconnected by name, even after the
        // plug-in is gone. It is dropped before the bus it belongs to is deleted.
        QDBusConnection::disconnectFromBus(kPluginConnection);
        delete bus;
        bus = nullptr;
    }

    void SetUp() override {
        // A skip in SetUp() leaves out the test body but still runs TearDown(), which therefore
        // has to cope with a fixture on which start() was never called.
        if (!bus->running()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
    }

    void TearDown() override {
        // The client goes before the plug-in that answers it, and the plug-in before the server it
        // talks to. The plug-in's raise callback captures this fixture, so it must not outlive it.
        notifications.reset();
        plugin.reset();
        server.stop();
    }

    // With `withServer` false the plug-in comes up on a bus where nobody answers for notifications
    // yet; a test may start the server later itself.
    void start(bool withServer = true) {
        if (withServer) {
            ASSERT_TRUE(server.start(*bus, kServerConnection));
        }
        plugin = std::make_shared<NotificationsPlugin>(
            std::make_unique<NotificationServer>(bus->connect(kPluginConnection)),
            NotificationsPlugin::Settings{QStringLiteral("Tovik"), QStringLiteral("tovik"),
                                          [this] { ++raised; }});
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        notifications = std::make_unique<XNotifications>(messengers.app());
        auto stop = notifications->onTap([this](const auto& data) { taps.push_back(data); });
        stopTaps = std::move(stop);
    }

    // Waits for the plug-in's answer, which is why tests can read server.shown straight afterwards
    // without settle().
    void show(XNotification notification) { runTask(notifications->show(std::move(notification))); }

    // What the plug-in sent without waiting for an answer has reached the server: a call from
    // the same connection is answered only after those.
    void settle() {
        auto ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("GetCapabilities"));
        // Without this the bus daemon could try to launch a notification service when none owns
        // the name.
        ping.setAutoStartService(false);
        // The call waits in a running event loop, so a server object living in this thread can
        // answer meanwhile. Events left over from that are handled by the line after it.
        QDBusConnection(kPluginConnection).call(ping, QDBus::BlockWithGui);
        QCoreApplication::processEvents();
    }

    // Goes through a bare channel, so that a test can send arguments the typed client would not
    // let through. If the call succeeds, the test is marked as failed and an empty error comes
    // back, which lets the caller's comparisons go on.
    vexo::PlatformError failureOf(const QString& method, const Value& arguments) {
        try {
            runTask(vexo::MethodChannel(messengers.app(), XNotifications::kChannel)
                        .invoke(method, arguments));
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << method.toStdString() << " did not fail";
        return {};
    }

    // A pointer, so that the daemon starts in SetUpTestSuite() and not during static
    // initialization.
    static inline test::PrivateSessionBus* bus = nullptr;
    test::FakeNotificationServer server;
    vexo::MessengerPair messengers;
    std::shared_ptr<NotificationsPlugin> plugin;
    std::unique_ptr<XNotifications> notifications;
    std::vector<XNotifications::TapData> taps;
    vexo::Unsubscribe stopTaps;
    int raised = 0;
};

TEST_F(NotificationsPluginTest, ShowsEscapedTextsAndReplacesANotificationOfTheSameId) {
    start();
    show({.id = "d1:7", .title = "<b>x</b>", .body = "1 < 2 & \"3\"", .threadId = "d1"});
    ASSERT_EQ(server.shown.size(), 1u);
    const auto first = server.shown[0];
    EXPECT_EQ(first.summary, QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_EQ(first.body, QStringLiteral("1 &lt; 2 &amp; &quot;3&quot;"));
    EXPECT_EQ(first.appName, QStringLiteral("Tovik"));
    // In the notification protocol 0 stands for a new notification; any other value names the one
    // to replace.
    EXPECT_EQ(first.replaces, 0u);
    // The list alternates key and label: "default" is the action of clicking the notification
    // itself, and its label is empty.
    EXPECT_EQ(first.actions, (QStringList{"default", ""}));
    EXPECT_EQ(first.hints.value("category").toString(), QStringLiteral("im.received"));
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), QStringLiteral("tovik"));
    EXPECT_EQ(first.hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
    EXPECT_FALSE(first.hints.contains("suppress-sound"));

    // The same id again, now silent: the sound name has to give way to the suppress-sound hint,
    // not stand beside it.
    show({.id = "d1:7", .title = "Bob", .body = "edited", .threadId = "d1", .silent = true});
    show({.id = "d1:8", .title = "Bob", .body = "another", .threadId = "d1"});
    ASSERT_EQ(server.shown.size(), 3u);
    EXPECT_EQ(server.shown[1].replaces, first.id) << "the same id replaces";
    EXPECT_EQ(server.shown[1].id, first.id);
    EXPECT_TRUE(server.shown[1].hints.value("suppress-sound").toBool());
    EXPECT_FALSE(server.shown[1].hints.contains("sound-name"));
    EXPECT_EQ(server.shown[2].replaces, 0u);
    // Three calls reached the server, but the second reused the first one's id, so two
    // notifications remain.
    EXPECT_EQ(server.onScreen().size(), 2u);
    EXPECT_EQ(notifications->authorized().value(), std::optional<bool>(true));
}

TEST_F(NotificationsPluginTest, WithdrawsOneNotificationOrAWholeThread) {
    start();
    show({.id = "a:1", .title = "Ann", .body = "1", .threadId = "a"});
    show({.id = "a:2", .title = "Ann", .body = "2", .threadId = "a"});
    show({.id = "b:1", .title = "Ben", .body = "3", .threadId = "b"});
    // Posted without a thread, so that cancelAll is shown to reach it too.
    show({.id = "c:1", .title = "Cy", .body = "4"});
    const uint a1 = server.shown[0].id, a2 = server.shown[1].id, b1 = server.shown[2].id,
               c1 = server.shown[3].id;

    runTask(notifications->cancel(QStringLiteral("a:1")));
    // An id that was never shown must complete without an error and close nothing.
    runTask(notifications->cancel(QStringLiteral("nowhere")));
    settle();
    EXPECT_EQ(server.closed, (std::vector<uint>{a1}));

    runTask(notifications->cancelByThread(QStringLiteral("b")));
    runTask(notifications->cancelByThread(QStringLiteral("unknown")));
    settle();
    EXPECT_EQ(server.closed, (std::vector<uint>{a1, b1}));

    runTask(vexo::MethodChannel(messengers.app(), XNotifications::kChannel)
                .invoke(QStringLiteral("cancelAll")));
    settle();
    ASSERT_EQ(server.closed.size(), 4u);
    EXPECT_TRUE(server.onScreen().empty());
    // The first two entries are a1 and b1 from the steps above. The order in which cancelAll
    // closes the other two is left open, so they are compared as a set.
    EXPECT_EQ(std::set<uint>(server.closed.begin() + 2, server.closed.end()),
              (std::set<uint>{a2, c1}));
    EXPECT_EQ(plugin->shownCount(), 0);
}

TEST_F(NotificationsPluginTest, AClickRaisesTheWindowAndReportsTheNotificationsData) {
    start();
    show({.id = "d1:7",
          .title = "Bob",
          .body = "Hi",
          .threadId = "d1",
          .data = QMap<QString, QString>{{"dialogId", "d1"}, {"messageId", "7"}}});
    show({.id = "d2:1", .title = "Cy", .body = "Yo"});
    server.click(server.shown[0].id);
    // The click comes back over the bus, so the tap is there only after the event loop has run.
    ASSERT_TRUE(waitUntil([&] { return !taps.empty(); }));
    EXPECT_EQ(taps[0], (XNotifications::TapData{{"dialogId", "d1"}, {"messageId", "7"}}));
    EXPECT_EQ(raised, 1);
    // Two were shown; the count falls to one when the plug-in hears that the clicked one was
    // closed.
    ASSERT_TRUE(waitUntil([&] { return plugin->shownCount() == 1; }))
        << "the server closed the clicked one";

    server.click(server.shown[1].id);
    ASSERT_TRUE(waitUntil([&] { return taps.size() == 2; }));
    EXPECT_TRUE(taps[1].isEmpty()) << "posted without data";
}

TEST_F(NotificationsPluginTest, WithoutAServerNothingIsShownNothingWaitsAndItIsNotAllowed) {
    start(false);
    // The state has no value until the plug-in has found out whether a server answers, so the test
    // waits for a value first and then checks that it is false.
    ASSERT_TRUE(waitUntil([&] { return notifications->authorized().value().has_value(); }));
    EXPECT_EQ(notifications->authorized().value(), std::optional<bool>(false));
    show({.id = "d1:7", .title = "Bob", .body = "Hi"});
    runTask(notifications->cancelByThread(QStringLiteral("d1")));
    EXPECT_EQ(plugin->shownCount(), 0);

    // A server that comes up later is used from then on.
    ASSERT_TRUE(server.start(*bus, kServerConnection));
    show({.id = "d1:8", .title = "Bob", .body = "Again"});
    EXPECT_EQ(server.shown.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return notifications->authorized().value() == true; }));
}

TEST_F(NotificationsPluginTest, RefusesIncompleteCallsAndUnknownMethods) {
    start();
    const vexo::MethodChannel channel(messengers.app(), XNotifications::kChannel);
    const auto show =
        failureOf(QStringLiteral("show"),
                  ValueMap{{"id", Value("x")}, {"title", Value(3)}, {"body", Value("b")}});
    EXPECT_EQ(show.code, QStringLiteral("bad_args"));
    EXPECT_EQ(show.message, QStringLiteral("show expects id/title/body"));
    const auto thread = failureOf(QStringLiteral("cancelByThread"), Value());
    EXPECT_EQ(thread.message, QStringLiteral("cancelByThread expects threadId"));
    // An empty map is refused just as the absent arguments in the call above are.
    EXPECT_EQ(failureOf(QStringLiteral("cancel"), ValueMap{}).code, QStringLiteral("bad_args"));
    // An unknown method ends in a different exception from a refused one, so failureOf() is not
    // used here.
    EXPECT_THROW(runTask(channel.invoke(QStringLiteral("badge"))), vexo::MissingPluginException);
    EXPECT_TRUE(server.shown.empty());
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("requestPermission"))), Value(true));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
