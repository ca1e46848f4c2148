#pragma once

#include "app/core/http/http_client.h"
#include "app/shell/app.h"
#include "app/shell/boot_failure_app.h"
#include "app/shell/startup.h"
#include "app/shell/tovik_app.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/support/fake_time.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/window/x_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>

#include <memory>
#include <typeinfo>

namespace tovik::test {

using namespace std::chrono_literals;

// The running root of a launch: the test's own, or one that the program's host made in its
// window, which the host owns.
class LaunchedRoot {
public:
    LaunchedRoot& operator=(std::unique_ptr<RootHost> owned) {
        reset();
        _owned = std::move(owned);
        _shown = _owned.get();
        return *this;
    }
    // A root owned elsewhere, watched until it goes.
    void observe(RootHost* root) {
        reset();
        _shown = root;
    }
    // Ends an owned root; forgets one owned elsewhere.
    void reset() {
        _shown = nullptr;
        _owned.reset();
    }

    RootHost* get() const { return _shown; }
    RootHost* operator->() const { return _shown; }
    RootHost& operator*() const { return *_shown; }
    explicit operator bool() const { return _shown != nullptr; }

private:
    std::unique_ptr<RootHost> _owned;
    QPointer<RootHost> _shown;
};

// Launches of the application in this process against the simulator: each `launch` is a new
// root with its own start-up on the same data root and keyring, as a new process would have.
class AppLaunchTest : public SessionTest {
protected:
    void TearDown() override {
        closeApp();
        // Qt keeps the buttons it saw go down for the whole process: one left down here would
        // turn the next test's clicks into drags.
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton)
            << "the test let go of every mouse button it pressed";
        SessionTest::TearDown();
    }

    AppEnvironment environment() {
        AppEnvironment env;
        env.dataRoot = dataRoot();
        env.credentials =
            std::shared_ptr<CredentialStore>(std::shared_ptr<CredentialStore>(), &keyring);
        env.messenger = &messengers.app();
        env.serviceEnvironment = QStringLiteral("prod");
        env.platformLocale = platformLocale;
        env.cipher = &sessionTestCipher();
        env.packagedConfig = sessionTestCipher().process(configWith(1, {gateway}).toBytes());
        env.logSink = vexo::Log::sink(); // the test's capture
        if (sim) {
            const auto authority = QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem);
            env.session.gatewayTrust = authority;
            const quint16 httpsPort = sim->httpsPort();
            env.session.httpClient = [httpsPort, authority] {
                HttpClientSettings http;
                http.loopbackHosts.insert(QStringLiteral("api.") + kConfigHost,
                                          QStringLiteral("127.0.0.1:%1").arg(httpsPort));
                http.extraCaCertificates = authority;
                return std::make_unique<QtHttpClient>(http);
            };
        }
        return env;
    }

    void SetUp() override {
        SessionTest::SetUp();
        gateway = liveGateway();
    }

    // One launch of the program: a new root with its own start-up, as a new process has.
    RootHost& launch() {
        closeApp();
        // The device database belongs to the application from now on.
        stop();
        configs.reset();
        device.reset();
        vexo::XWindow::instance().setFocused(true); // as a new process's window starts
        startRoot(environment());
        EXPECT_TRUE(waitUntil([&] { return _root->current() != nullptr; }, 20s));
        return *_root;
    }

    // Starts the launch's root with `env` in a window of 420 × 800: a window of the test's own
    // unless a test runs the program's host.
    virtual void startRoot(AppEnvironment env) {
        _root = std::make_unique<RootHost>(std::move(env));
        _root->resize(420, 800);
        _root->show();
        _root->start();
    }
    // Ends the launch's root, as the end of the process ends it.
    virtual void endRoot() { _root.reset(); }

    // Ends the launch as the end of the process would, and waits until the account graph's last
    // work has ended (a connection still opening ends at its time-out, under fake time sooner).
    void closeApp(FakeTime* time = nullptr) {
        std::weak_ptr<AccountSession> graph;
        if (App* app = appOrNull()) {
            graph = app->session().accountPtr();
        }
        endRoot();
        EXPECT_TRUE(waitUntil(
            [&] {
                if (time) {
                    time->advance(1s);
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return graph.expired();
            },
            60s))
            << "the account graph outlived the application";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Signs in once through a session of its own, as an earlier run of the program did.
    void saveSignIn(const char* username, const char* password) {
        if (!device) {
            device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
            useConfig(configWith(1, {gateway}));
        }
        start();
        signIn(username, password);
        stop();
        configs.reset();
        device.reset();
    }

    // Makes the saved account's database unreadable: restoring it fails.
    void breakAccount(const char* username) {
        const QString file = accountFile(uidOf(username));
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(file + suffix);
        }
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(QByteArray(4096, 'x'));
    }

    QString strikes() const {
        QFile file(dataRoot() + QStringLiteral("/boot_strikes"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool strikesFileExists() const {
        return QFile::exists(dataRoot() + QStringLiteral("/boot_strikes"));
    }

    template <typename Page> bool shows() {
        App* app = _root ? _root->startup().app() : nullptr;
        if (!app || !dynamic_cast<TovikApp*>(_root->current())) {
            return false;
        }
        const auto& active = app->router().activeScreen();
        return active && typeid(*active) == typeid(Page);
    }

    BootFailureApp* failureScreen() { return _root ? _root->failureScreen() : nullptr; }

    QLocale platformLocale{QLocale::English, QLocale::UnitedStates};
    proto::ServerConfigServer gateway;
    vexo::MessengerPair messengers;
    LaunchedRoot _root;
};

} // namespace tovik::test
