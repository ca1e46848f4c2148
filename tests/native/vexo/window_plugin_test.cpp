/*
 * Tests the window plug-in's keepAwake method and its focus events. The desktop services are fakes
 * registered on a D-Bus daemon that is started for the suite, and the plug-in reaches them over a
 * connection of its own. A call goes in at the application end of a messenger pair, the plug-in
 * asks the screen saver or the portal to hold the display awake, and the fakes log what arrives.
 * Some messages are sent without waiting for an answer, so tests settle the bus before they read a
 * log. Focus changes come from a fake source and travel the other way.
 */
#include "native/vexo/window_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/window/x_window.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

class FakeFocus final : public FocusSource {
public:
    bool isActive() const override { return active; }
    // Keeps one callback; a second registration replaces the first.
    void onChange(std::function<void(bool)> changed) override { _changed = std::move(changed); }
    void set(bool now) {
        // Updated before the callback, so code that asks isActive() from inside it sees the new
        // state.
        active = now;
        if (_changed) {
            _changed(now);
        }
    }

    bool active = true;

private:
    std::function<void(bool)> _changed;
};

// The desktop's screen saver, as a test double on a private bus.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    bool refuse = false;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        // Logged before the refusal, so a refused request shows up in calls as well.
        calls << QStringLiteral("Inhibit %1 %2").arg(application, reason);
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            // The error reply has already been sent, and QtDBus then sends no normal reply, so
            // this value reaches no caller.
            return 0;
        }
        return ++_lastCookie;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
    // Answered after everything sent before it: a test waits on it for earlier messages.
    void Ping() {}

private:
    // Raised before it is handed out, so the first cookie granted is 41, the number tests expect
    // in "UnInhibit 41". A refused request uses none up.
    uint _lastCookie = 40;
};

// The desktop portal's idle inhibition, for desktops without the screen saver service.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    // Writes into the portal's own list, so Close appears there after the Inhibit it ends and one
    // comparison checks both and their order.
    explicit FakePortalRequest(QStringList& calls) : _calls(calls) {}

public Q_SLOTS:
    void Close() { _calls << QStringLiteral("Close"); }

private:
    QStringList& _calls;
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    // Inhibit returns this path and startPortal registers the request object at it. The two must
    // agree, or the plug-in's Close would go to a path with no object.
    static inline const QString kRequestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/keep");

    QStringList calls;
    FakePortalRequest request{calls};

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        // The quotes make an empty window name visible: the log then reads "Inhibit '' 8 vexo
        // keepAwake".
        calls << QStringLiteral("Inhibit '%1' %2 %3")
                     .arg(window)
                     .arg(flags)
                     .arg(options.value(QStringLiteral("reason")).toString());
        return QDBusObjectPath(kRequestPath);
    }
};

// A session bus of the test's own: a dbus-daemon started for the suite and stopped after it.
class PrivateBus {
public:
    // Leaves address empty if the daemon is not found, does not start or prints nothing; SetUp
    // then skips the tests.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        // --print-address=1 writes the bus address to standard output, where it is read below.
        // --nofork keeps the daemon as this direct child, so the destructor's kill reaches it.
        _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted() || !_daemon.waitForReadyRead()) {
            return;
        }
        address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.kill();
            // Waits for the end, so the daemon is gone before its QProcess is destroyed.
            _daemon.waitForFinished();
        }
    }

    QDBusConnection connect(const QString& name) const {
        // For a name already in use Qt returns the existing connection. Repeated calls with
        // "window-plugin" therefore share the plug-in's connection, and the settle helpers depend
        // on that.
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    QProcess _daemon;
};

class WindowPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite() {
        // Frees the names before the daemon goes. Otherwise a repeated run of the suite would get
        // these old connections back instead of new ones to its own daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("window-plugin"));
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        delete bus;
        bus = nullptr;
    }

    void SetUp() override {
        if (bus->address.isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
    }

    // Registers the fake screen saver (unless `withService` is false) and the plug-in.
    void start(bool withService = true, std::optional<QDBusConnection> pluginBus = {}) {
        auto service = bus->connect(QStringLiteral("screen-saver"));
        if (withService) {
            ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                               &screenSaver, QDBusConnection::ExportAllSlots));
            // The object is registered before the name, so whoever sees the service on the bus
            // also finds the object.
            ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        }
        auto owned = std::make_unique<FakeFocus>();
        // Kept so that tests can change the focus; the plug-in owns the object.
        focus = owned.get();
        plugin = std::make_shared<WindowPlugin>(
            std::move(owned), std::make_unique<ScreenSaverInhibitor>(
                                  pluginBus.value_or(bus->connect(QStringLiteral("window-plugin"))),
                                  QStringLiteral("Tovik")));
        // The plug-in sits at the host end of the pair; channel below speaks from the application
        // end.
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    void TearDown() override {
        // Destroying the plug-in can still lift an inhibition, so it comes before the service
        // leaves the bus.
        plugin.reset();
        // Looks the connection up by name without opening it. This also runs after a skipped
        // SetUp, when no such connection exists; the object is then simply not connected and the
        // two calls do nothing.
        auto service = QDBusConnection(QStringLiteral("screen-saver"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        // Only a test that started the portal has its connection.
        if (auto portalBus = QDBusConnection(QStringLiteral("portal")); portalBus.isConnected()) {
            portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            portalBus.unregisterObject(FakePortal::kRequestPath);
            portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
    }

    void startPortal() {
        auto portalBus = bus->connect(QStringLiteral("portal"));
        ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                             &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerObject(FakePortal::kRequestPath, &portal.request,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // Waits until the portal has handled what the plug-in sent before.
    void settlePortal() {
        const auto ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        // The ping goes to the daemon itself and not to the portal, so one round may be too few
        // for the portal's log; the caller repeats this until the expected calls are there.
        bus->connect(QStringLiteral("window-plugin")).call(ping, QDBus::BlockWithGui);
        QCoreApplication::processEvents();
    }

    void keepAwake(const Value& arguments) {
        // Runs the call to its end, and a failure reply comes out as an exception, which
        // keepAwakeFailure catches.
        runTask(channel.invoke(QStringLiteral("keepAwake"), arguments));
    }

    vexo::PlatformError keepAwakeFailure(const Value& arguments) {
        try {
            keepAwake(arguments);
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        // Reached only if nothing was thrown. It marks the test as failed and returns an empty
        // error, so the caller's checks still run.
        ADD_FAILURE() << "keepAwake did not fail";
        return {};
    }

    // Lets the screen saver handle what the plug-in sent without waiting for an answer: a call
    // from the same connection is answered only after those.
    void settle() {
        const auto ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Ping"));
        // The fake's slots run on this thread. BlockWithGui keeps the event loop turning during
        // the wait; plain blocking would hold up the very answer it waits for.
        bus->connect(QStringLiteral("window-plugin")).call(ping, QDBus::BlockWithGui);
    }

    static inline PrivateBus* bus = nullptr;
    FakeScreenSaver screenSaver;
    FakePortal portal;
    // Points into the plug-in, so it dangles after plugin.reset() until start() sets it again.
    FakeFocus* focus = nullptr;
    vexo::MessengerPair messengers;
    std::shared_ptr<WindowPlugin> plugin;
    // Built from messengers, which must stay declared above it.
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/window")};
};

const ValueMap kOn{{"enabled", Value(true)}};
const ValueMap kOff{{"enabled", Value(false)}};

TEST_F(WindowPluginTest, KeepAwakeHoldsOneInhibitionAndLiftsIt) {
    start();
    keepAwake(kOn);
    keepAwake(kOn);
    EXPECT_TRUE(plugin->isKeepingAwake());
    keepAwake(kOff);
    keepAwake(kOff); // nothing held: still fine
    // The release is sent without waiting for an answer, so it may not be in the log before this.
    settle();
    EXPECT_FALSE(plugin->isKeepingAwake());
    EXPECT_EQ(screenSaver.calls, (QStringList{"Inhibit Tovik vexo keepAwake", "UnInhibit 41"}));
}

TEST_F(WindowPluginTest, WithoutTheScreenSaverThePortalKeepsTheDisplayAwake) {
    start(/*withService=*/false);
    // Started after the plug-in was made, which shows that the portal is looked for when keepAwake
    // is called and not at construction.
    startPortal();
    keepAwake(kOn);
    EXPECT_TRUE(plugin->isKeepingAwake());
    keepAwake(kOff);
    EXPECT_FALSE(plugin->isKeepingAwake());
    // Close arrives some time after keepAwake has returned. The limit of 100 rounds turns a
    // missing Close into a failed comparison instead of an endless wait.
    for (int i = 0; i < 100 && portal.calls.size() < 2; ++i) {
        settlePortal();
    }
    EXPECT_EQ(portal.calls, (QStringList{"Inhibit '' 8 vexo keepAwake", "Close"}));
}

TEST_F(WindowPluginTest, CallsInARowAreTakenInOrder) {
    start();
    auto first = channel.invoke(QStringLiteral("keepAwake"), kOn);
    auto second = channel.invoke(QStringLiteral("keepAwake"), kOn);
    auto third = channel.invoke(QStringLiteral("keepAwake"), kOff);
    // None of the three calls is waited for until they have all been made, yet the log must equal
    // that of calls made one at a time: one Inhibit, one UnInhibit.
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
    settle();
    EXPECT_EQ(screenSaver.calls, (QStringList{"Inhibit Tovik vexo keepAwake", "UnInhibit 41"}));
}

TEST_F(WindowPluginTest, TheInhibitionEndsWithThePlugIn) {
    start();
    keepAwake(kOn);
    plugin.reset();
    // Still works without the plug-in, because the named connection stays open until the suite
    // ends. The release left on that same connection, so it is handled before this ping.
    settle();
    EXPECT_EQ(screenSaver.calls.last(), QStringLiteral("UnInhibit 41"));
}

TEST_F(WindowPluginTest, FailuresAreReportedAndLeaveNothingHeld) {
    struct Case {
        const char* name;
        Value arguments;
        QString code;
        QString messageStart;
    };
    start();
    for (const Case& c :
         {Case{"no arguments", Value(), "bad_args", "enabled required"},
          Case{"a text", ValueMap{{"enabled", Value("yes")}}, "bad_args", "enabled required"}}) {
        SCOPED_TRACE(c.name);
        // Compares the whole error, details included: the message must match in full and the
        // details must be null.
        EXPECT_EQ(keepAwakeFailure(c.arguments),
                  (vexo::PlatformError{c.code, c.messageStart, Value()}));
    }
    screenSaver.refuse = true;
    const auto refused = keepAwakeFailure(kOn);
    EXPECT_EQ(refused.code, QStringLiteral("keep_awake_failed"));
    EXPECT_FALSE(plugin->isKeepingAwake());
    // A later call tries again.
    screenSaver.refuse = false;
    keepAwake(kOn);
    EXPECT_TRUE(plugin->isKeepingAwake());
    // An unknown method ends in a different exception from a failed one, so callers can tell the
    // two apart.
    EXPECT_THROW(runTask(channel.invoke(QStringLiteral("setTitle"), Value())),
                 vexo::MissingPluginException);
}

TEST_F(WindowPluginTest, WithoutTheServiceOrWithoutABusKeepAwakeFails) {
    // The bus is up, but neither the screen saver nor the portal is on it.
    start(/*withService=*/false);
    EXPECT_EQ(keepAwakeFailure(kOn).code, QStringLiteral("keep_awake_failed"));
    plugin.reset();
    // No connection was ever opened under this name, so Qt gives an unconnected object: this is
    // the case without a bus. The old plug-in was reset first, so the new one takes its place on
    // the same messenger.
    start(false, QDBusConnection(QStringLiteral("no-such-bus")));
    EXPECT_EQ(keepAwakeFailure(kOn).code, QStringLiteral("keep_awake_failed"));
}

// The focus events as the application's window facade receives them.
TEST_F(WindowPluginTest, FocusEventsReachTheApplicationsWindowFacade) {
    start();
    vexo::XWindow window;
    window.listen(messengers.app());
    focus->set(false); // before the listen settles: the current state comes at once anyway
    runTask(channel.invoke(QStringLiteral("keepAwake"), kOff)); // lets the listen settle
    // FakeFocus starts out active, so false can only have come from the change made above.
    EXPECT_FALSE(window.focused().value()) << "the current state at once";

    QList<bool> seen;
    auto stop = vexo::subscribe(window.focused(), [&] { seen << window.focused().value(); });
    focus->set(true);
    focus->set(false);
    focus->set(true);
    // Nothing is held, so this call has no effect on the bus; its round trip gives the three focus
    // events time to arrive.
    runTask(channel.invoke(QStringLiteral("keepAwake"), kOff));
    // Exactly the three changes: subscribing did not report the false that was already there.
    EXPECT_EQ(seen, (QList<bool>{true, false, true}));
    // The callback refers to seen and window, both local to this test, so it has to end with them.
    stop();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane

#include "window_plugin_test.moc"
