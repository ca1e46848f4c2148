// The settings against the simulator through the running application and its real widgets: the
// language switch (texts, window title, kept across a restart), the logout question, ending
// another device's session (that client is signed out) and a nickname reaching a second client.

#include "app/core/db/device_db.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/theme_controller.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"
#include "app/l10n/current_l10n.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "app/net/tcp_socket_link.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/settings/appearance_page.h"
#include "app/pages/settings/device_management_page.h"
#include "app/pages/settings/edit_profile_page.h"
#include "app/pages/settings/language_screen.h"
#include "app/pages/settings/settings_panel.h"
#include "app/shell/account_wiring.h"
#include "app/shell/app_router.h"
#include "app/shell/settings_wiring.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/image_cache.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/navi/screen_stack.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Another client of the same account on its own link, describing itself as a laptop.
struct LaptopClient {
    // Each member is built on the one before: the connection is given the notifications, the gate
    // the connection, the client the gate. Members are destroyed in reverse order, so nothing
    // outlives what it was built on; keep this order when adding one.
    NotifHandler notifications;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<ConcurrentTransport> gate;
    std::unique_ptr<TovikClient> client;
    // Set by the logout notification, which reaches this client over its own connection; the test
    // polls it.
    bool loggedOut = false;

    // Runs the whole sign-in before it returns, each call waited for in turn: open the link,
    // describe the device, log in, then authenticate with the uid and token from the login answer.
    // The gate is marked ready last, once that has succeeded.
    LaptopClient(quint16 port, const QString& username, const QString& password) {
        notifications.onLogout = [this] { loggedOut = true; };
        connection = std::make_unique<Connection>(
            [port] { return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port); },
            notifications);
        gate = std::make_unique<ConcurrentTransport>(*connection);
        client = std::make_unique<TovikClient>(*gate);
        runTask(connection->open());
        proto::ConnectReq connect;
        proto::DeviceInfo device;
        // These values come back in the device list: the model is the row's title, system and app
        // version make up "macOS 14.5 • v2.0.2", and the platform goes with the Mac icon. Change
        // them together with the checks on that row.
        device.setPlatform(proto::DeviceInfoPlatform::macos);
        device.setAppVersion(QStringLiteral("2.0.2"));
        device.setBuildNumber(44);
        device.setDeviceModel(QStringLiteral("MacBookPro18,3"));
        device.setDeviceSystem(QStringLiteral("macOS 14.5"));
        connect.setDeviceInfo(device);
        runTask(client->connect(connect));
        proto::LoginReq login;
        login.setUsername(username);
        login.setPassword(password);
        const auto answer = runTask(client->login(login));
        proto::AuthReq auth;
        auth.setUid(answer.user().uid());
        auth.setToken(answer.token());
        runTask(client->auth(auth));
        gate->markAuthReady();
    }
    // Closes while the members are all still there, since a destructor's body runs before they are
    // destroyed.
    ~LaptopClient() { runTask(connection->close()); }
};

class SettingsEndToEndTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        // Stands in for the host's side of the window channel. Whatever method is called, its
        // argument is added to titles, or an empty string if it is not text, and the call is
        // answered with success so that the caller gets its reply.
        vexo::MethodChannel(messengers.host(), QStringLiteral("tovik/window"))
            .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
                titles << vexo::toString(call.arguments).value_or(QString());
                result.success();
            });
    }
    void TearDown() override {
        // Language, theme and palette are shared by the whole process, so a test that ends in
        // Chinese or dark would pass that on to the next one. They are put back after the base
        // class has torn down.
        AppLaunchTest::TearDown();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        theme().setMode(Brightness::light);
        designColors().setPalette(Palette::light());
    }

    // Signed in as `username` and at home.
    void launchSignedIn(const char* username, const char* password) {
        // The sign-in is stored before the start, so the program comes up with the account and the
        // tests need not go through the login page. The handshake is waited for because the tests
        // go on to use the service.
        saveSignIn(username, password);
        launch();
        ASSERT_TRUE(waitUntil([&] { return app().session().account().auth().handshakeDone(); }));
    }

    // Null when there is no screen and also when the top one is of another type, so a null for a
    // dialog means that it is no longer on top, not that it is destroyed.
    template <typename Page> Page* active() {
        const auto& screen = app().router().activeScreen();
        return screen ? dynamic_cast<Page*>(screen.get()) : nullptr;
    }
    // Handles pending events at each poll so that a pushed screen can come up. A timeout is
    // recorded as a failure and gives null, which the callers check before going on.
    template <typename Page> Page* waitFor() {
        Page* page = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            page = active<Page>();
            return page != nullptr;
        })) << typeid(Page).name()
            << " never showed";
        return page;
    }
    // Opens the settings panel by its route.
    SettingsPanel& openSettings() {
        const auto parser = makeAppRouteParser();
        app().router().push(parser->parseRouteInformation(QUrl(QStringLiteral("/settings"))));
        auto* page = waitFor<SettingsPage>();
        EXPECT_TRUE(page && page->panel());
        return *page->panel();
    }

    // In the order they arrived, so the last is the title the window has now.
    QStringList titles;
};

TEST_F(SettingsEndToEndTest, ChineseSwitchesTheWholeInterfaceAtOnceAndStaysAfterARestart) {
    launchSignedIn("alice", "alice123");
    SettingsPanel& panel = openSettings();
    EXPECT_EQ(panel.scaffold().header().title(), QStringLiteral("Settings"));
    click(panel.languageRow());
    auto* dialog = waitFor<LanguageScreen>();
    ASSERT_NE(dialog, nullptr);
    // The dialog can be the active screen before its options are built.
    ASSERT_TRUE(waitUntil([&] { return dialog->option(QStringLiteral("zh")) != nullptr; }));
    click(*dialog->option(QStringLiteral("zh")));

    // Read straight after the click with no wait: the language must change within the click, and
    // the panel below the dialog must take on the new texts without being opened again.
    EXPECT_TRUE(l10n().isChinese());
    EXPECT_EQ(panel.scaffold().header().title(), QStringLiteral("设置"));
    EXPECT_EQ(panel.logoutRow().label(), QStringLiteral("退出登录"));
    // The title travels over the window channel, so it may arrive later than the texts and is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return !titles.isEmpty() && titles.last() == "Orvane"; }));

    // A second launch stands for the restart. The panel belongs to the first run, so the settings
    // are opened anew afterwards.
    launch();
    EXPECT_TRUE(l10n().isChinese()) << "the choice outlives the process";
    SettingsPanel& again = openSettings();
    EXPECT_EQ(again.scaffold().header().title(), QStringLiteral("设置"));
}

TEST_F(SettingsEndToEndTest, DarkCrossFadesAndTheTextSizeIsSavedOncePerStep) {
    launchSignedIn("alice", "alice123");
    SettingsPanel& panel = openSettings();
    click(*panel.row(SettingsDetail::appearance));
    auto* page = waitFor<AppearancePage>();
    ASSERT_NE(page, nullptr);
    AppearanceView& view = *page->view();
    click(view.darkRow());
    // The mode changes at once while the colours are still on their way, and the choice is already
    // stored by then, so it does not depend on the fade coming to its end.
    EXPECT_EQ(theme().mode(), Brightness::dark);
    EXPECT_TRUE(theme().isAnimating()) << "the palette cross-fades";
    EXPECT_EQ(app().deviceDb().getLocalPref(QStringLiteral("ui_appearance")),
              QStringLiteral("dark"));

    // The slider needs the focus before it can be moved by key. The one press must show in three
    // places: the live setting, the stored text "17" and the preview.
    view.slider().setFocus(Qt::TabFocusReason);
    key(view.slider(), Qt::Key_Right);
    EXPECT_EQ(app().messageTextSize().value(), 17);
    EXPECT_EQ(app().deviceDb().getLocalPref(QStringLiteral("ui_message_text_size")),
              QStringLiteral("17"));
    EXPECT_EQ(view.preview().textSize(), 17);
}

TEST_F(SettingsEndToEndTest, DismissingTheLogoutQuestionKeepsTheSessionConfirmingEndsIt) {
    launchSignedIn("alice", "alice123");
    // Taken while the account is signed in. That the file exists now is what gives its absence
    // after the logout a meaning.
    const QString accountDb = accountFile(uidOf("alice"));
    ASSERT_TRUE(QFile::exists(accountDb));
    SettingsPanel& panel = openSettings();

    click(panel.logoutRow());
    auto* question = waitFor<TovikDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Log out of Velmo?"));
    EXPECT_EQ(question->options().body,
              QStringLiteral("You'll need to log in again to access your messages."));
    EXPECT_TRUE(question->options().danger);
    // The dialog may be active before its buttons are built, so they are waited for before their
    // labels are read.
    ASSERT_TRUE(waitUntil([&] { return question->confirmButton() != nullptr; }));
    EXPECT_EQ(question->confirmButton()->label(), QStringLiteral("Logout"));
    EXPECT_EQ(question->cancelButton()->label(), QStringLiteral("Cancel"));
    question->pop(); // a tap outside
    QCoreApplication::processEvents();
    EXPECT_TRUE(app().session().account().auth().signedIn());
    EXPECT_NE(waitFor<SettingsPage>(), nullptr);

    // Asked a second time from the same panel. The first dialog has been popped, so the pointer
    // has to be fetched again.
    click(panel.logoutRow());
    question = waitFor<TovikDialog>();
    ASSERT_NE(question, nullptr);
    question->confirm();
    ASSERT_TRUE(waitUntil([&] { return !app().session().account().auth().signedIn(); }));
    EXPECT_NE(waitFor<AuthPage>(), nullptr);
    // The file may go a little after the account counts as signed out, so this is a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(accountDb); }))
        << "the account's local data is deleted";
}

// A question comes in along the fade token's ease-out and takes no click until it has: a click
// on Cancel while it fades in is lost, the same click once it stands closes it.
TEST_F(SettingsEndToEndTest, AQuestionTakesNoClickUntilItHasFadedIn) {
    launchSignedIn("alice", "alice123");
    SettingsPanel& panel = openSettings();
    // The slot that holds `screen` in one of the window's stacks (the stack has no meta-object of
    // its own, so Qt's child search cannot tell it from other widgets).
    const auto slotOf = [&](const vexo::Screen& screen) -> const vexo::ScreenSlot* {
        // Tries each widget of the window by its C++ type, since there may be several stacks, and
        // gives null when none of them holds the screen.
        for (QWidget* widget : _root->findChildren<QWidget*>()) {
            if (auto* stack = dynamic_cast<vexo::ScreenStack*>(widget)) {
                if (const vexo::ScreenSlot* slot = stack->slotOf(screen)) {
                    return slot;
                }
            }
        }
        return nullptr;
    };
    // A screen that is in no stack counts as not at rest, so the wait goes on until it has been
    // placed and has stopped moving.
    const auto atRest = [&](const vexo::Screen& screen) {
        const vexo::ScreenSlot* slot = slotOf(screen);
        return slot && !slot->controller().isAnimating();
    };
    // Has to come before the clock is taken over: from then on time passes by frame() alone, and a
    // panel still coming in would stay half way.
    ASSERT_TRUE(waitUntil([&] { return atRest(*app().router().activeScreen()); }))
        << "the settings have come in";
    // From here the screens move only when the test says.
    FakeTime time;
    click(panel.logoutRow());
    auto* question = waitFor<TovikDialog>();
    ASSERT_NE(question, nullptr);
    // Each poll moves the clock on by a frame; with time standing still the dialog would not come
    // in and the wait would run out.
    ASSERT_TRUE(waitUntil([&] {
        time.frame();
        return question->cancelButton() != nullptr && question->cancelButton()->isVisible();
    }));
    const vexo::ScreenSlot* slot = slotOf(*question);
    ASSERT_NE(slot, nullptr);
    // Half way in: the dialog shows further on than a straight fade would have it.
    while (slot->controller().value() < 0.5) {
        // Small steps, so that the loop stops soon after the middle and does not jump to the end
        // of the fade.
        time.frame(std::chrono::milliseconds(10));
    }
    // The controller's value is the even progress of the fade, and an ease-out runs ahead of it.
    // Stopped at 0.5, the dialog must have an opacity above 0.6; a straight fade would have 0.5
    // and fail.
    const double elapsed = slot->controller().value();
    ASSERT_LT(elapsed, 1.0) << "still coming in";
    EXPECT_GT(question->buildTransition(*slot).opacity, elapsed + 0.1)
        << "an ease-out, not a straight fade";
    // The click is aimed at a point of the window, not handed to the button, so that whatever
    // keeps clicks from the dialog has its say. The same point serves for both clicks, which
    // leaves the fade as the difference between them.
    QWidget& window = *question->cancelButton()->window();
    const QPoint cancel = question->cancelButton()->mapTo(
        &window, QRectF(question->cancelButton()->rect()).center().toPoint());
    clickIn(window, cancel);
    QCoreApplication::processEvents();
    EXPECT_EQ(active<TovikDialog>(), question) << "a click while it fades in is lost";
    // Lets the fade run out before the second click.
    runFrames(time, std::chrono::milliseconds(200));
    clickIn(window, cancel);
    // Closing takes frames too, so the clock is moved on at each poll here as well.
    EXPECT_TRUE(waitUntil([&] {
        time.frame();
        return active<TovikDialog>() == nullptr;
    })) << "the same click once it stands closes it";
    EXPECT_TRUE(app().session().account().auth().signedIn());
}

// The decoded pictures of the account go when it signs out; a theme switch keeps them.
TEST_F(SettingsEndToEndTest, SigningOutForgetsTheDecodedPicturesAThemeSwitchKeepsThem) {
    launchSignedIn("alice", "alice123");
    // Starts from an empty cache, so that the one entry counted below is the picture added here.
    imageCache().clear();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // Waits until the picture has been obtained, so the entry is there when it is counted.
    runTask(imageCache().obtain(std::make_shared<InlineImageProvider>(png)));
    ASSERT_EQ(imageCache().entryCount(), 1);

    theme().setMode(Brightness::dark);
    // Gives whatever the theme switch has queued a chance to run before the entries are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(imageCache().entryCount(), 1) << "a theme switch keeps the pictures";

    SettingsPanel& panel = openSettings();
    click(panel.logoutRow());
    auto* question = waitFor<TovikDialog>();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(waitUntil([&] { return question->confirmButton() != nullptr; }));
    click(*question->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !app().session().account().auth().signedIn(); }));
    // Read with no further wait once the account is signed out: the cache has to be empty by that
    // moment, in entries and in bytes.
    EXPECT_EQ(imageCache().entryCount(), 0) << "no picture of the account outlives its session";
    EXPECT_EQ(imageCache().currentBytes(), 0);
    EXPECT_NE(waitFor<AuthPage>(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(accountFile(uidOf("alice"))); }));
}

TEST_F(SettingsEndToEndTest, EndingTheLaptopsSessionSignsThatClientOut) {
    launchSignedIn("alice", "alice123");
    // Signed in before the device page is opened, so that its session is there when the list is
    // loaded.
    LaptopClient laptop(sim->tcpPort(), QStringLiteral("alice"), QStringLiteral("alice123"));
    const auto parser = makeAppRouteParser();
    app().router().push(parser->parseRouteInformation(QUrl(QStringLiteral("/settings/devices"))));
    auto* page = waitFor<DeviceManagementPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->view() && !page->view()->model().loading(); }));
    DeviceManagementView& view = *page->view();
    DeviceRow* laptopRow = nullptr;
    // Found by its title, so the order of the rows does not matter; this device has a row as well.
    for (DeviceRow* row : view.rows()) {
        if (row->title() == QStringLiteral("MacBookPro18,3")) {
            laptopRow = row;
        }
    }
    ASSERT_NE(laptopRow, nullptr) << "rows: " << view.rows().size();
    EXPECT_EQ(laptopRow->subtitle(), QStringLiteral("macOS 14.5 • v2.0.2"));
    EXPECT_EQ(laptopRow->icon(), DesignIcons::deviceMac);
    // The number is noted before the logout and compared with afterwards, so the test does not
    // depend on how many sessions the account has.
    const std::size_t before = view.rows().size();

    click(laptopRow->logoutButton());
    auto* question = waitFor<TovikDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Log out \"MacBookPro18,3\"?"));
    question->confirm();
    // Shows that the other client has heard of it over its own link, which the shorter list below
    // would not prove.
    ASSERT_TRUE(waitUntil([&] { return laptop.loggedOut; })) << "the laptop was told";
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        // The rows are read anew from the page, since the laptop's row may be gone by now. Exactly
        // one has to be missing.
        return page->view()->rows().size() == before - 1;
    }));
    EXPECT_TRUE(app().session().account().auth().signedIn()) << "this device stays signed in";
}

TEST_F(SettingsEndToEndTest, ANewNicknameReachesTheOtherClient) {
    launchSignedIn("alice", "alice123");
    // Bob's client beside this one, with every account service of the application.
    ASSERT_TRUE(QDir().mkpath(dataRoot() + QStringLiteral("/bob")));
    // Bob's client is run by the fixture itself, with a directory of its own so that its device
    // data stays apart from the program's. From here device, auth() and graph() are Bob's, while
    // app() is still Alice's program.
    device = runTask(db::DeviceDb::openAt(dataRoot() + QStringLiteral("/bob"), keyring));
    useConfig(configWith(1, {gateway}));
    start(wireAccountServices);
    signIn("bob", "bob12345");
    ASSERT_TRUE(waitUntil([&] { return auth().handshakeDone(); }));
    const std::int64_t alice = uidOf("alice");

    const auto parser = makeAppRouteParser();
    app().router().push(parser->parseRouteInformation(QUrl(QStringLiteral("/settings/profile"))));
    auto* page = waitFor<EditProfilePage>();
    ASSERT_NE(page, nullptr);
    EditProfileView& view = *page->view();
    // The field has to hold the current name first; this shows that the page was filled from the
    // account.
    EXPECT_EQ(view.nickname().text(), QStringLiteral("Alice"));
    view.nickname().input().setFocus();
    // With the old name selected the typed text replaces it; otherwise it would be added to it.
    view.nickname().input().selectAll();
    QTest::keyClicks(&view.nickname().input(), QStringLiteral("Alice W"));
    // The router lets go of the page once it is popped.
    const auto shown = vexo::weak(page);
    click(view.saveButton());
    // The page may be destroyed while this waits. A weak pointer that has become null therefore
    // counts as closed, the same as a page that says it is popped.
    ASSERT_TRUE(waitUntil([&] { return !shown || shown->popped(); }));
    EXPECT_EQ(app().session().account().auth().user()->nickname(), QStringLiteral("Alice W"));

    // The name reaches Bob by way of the service, so his copy is polled; it may be null until his
    // client knows Alice.
    ASSERT_TRUE(waitUntil([&] {
        const proto::User* seen = graph().services().get<UserService>().user(alice);
        return seen && seen->nickname() == QStringLiteral("Alice W");
    })) << "bob's client has the new nickname";
    // Stops Bob's client, which was started in this test beside the launched program.
    stop();
}

} // namespace TOVIK_UNITY_ID
} // namespace
