// The start-up from launch to the first screen against the simulator: a fresh root, a saved
// sign-in, the simulator down, account boot failures counted over launches with the automatic
// reset at the third, ordinary failures, and the boot failure screen in the platform language.

#include "app/core/db/boot_recovery.h"
#include "app/core/db/local_db.h"
#include "app/core/db/pending_records.h"
#include "app/core/http/http_client.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/register_page.h"
#include "app/pages/home/home_page.h"
#include "app/shell/app.h"
#include "app/shell/boot_failure_app.h"
#include "app/shell/startup.h"
#include "app/shell/tovik_app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_dot.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/x_router.h"

#include <QDir>
#include <QFile>

#include <typeinfo>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using BootTest = test::AppLaunchTest;

TEST_F(BootTest, AFreshRootBootsToSignInAndWritesNoBootFiles) {
    launch();
    EXPECT_TRUE(shows<AuthPage>());
    // The app the fixture works with is the very one that start-up made.
    EXPECT_EQ(&app(), _root->startup().app());
    EXPECT_FALSE(strikesFileExists());
    EXPECT_FALSE(QFile::exists(dataRoot() + QStringLiteral("/boot_error.log")));
    EXPECT_EQ(logs.withMessage(QStringLiteral("booted")).size(), 1U);
}

// Takes the gate by value, so the coroutine keeps it alive until it throws. With a closed gate the
// failure comes only after the caller has gone on; with an open one it comes while the caller
// still runs the task.
QCoro::Task<void> failLater(std::shared_ptr<test::Gate> gate) {
    co_await *gate;
    throw std::runtime_error("lost in the background");
}

TEST_F(BootTest, FailuresNobodyWaitsForAreLoggedAsZoneErrorsAndTheAppGoesOn) {
    launch();
    auto gate = std::make_shared<test::Gate>();
    vexo::detach(failLater(gate));
    // The throw happens in here, long after detach() returned, so no caller is left to catch it.
    gate->open();
    auto zoneErrors = logs.withMessage(QStringLiteral("uncaught zone error"));
    ASSERT_EQ(zoneErrors.size(), 1U);
    EXPECT_EQ(zoneErrors.front().level, vexo::LogLevel::error);
    EXPECT_TRUE(zoneErrors.front().error.contains(QStringLiteral("lost in the background")));

    // The guarded zone itself: the failure ends there, logged with its stack.
    auto opened = std::make_shared<test::Gate>();
    opened->open();
    // The gate is already open and the task is awaited, yet nothing is thrown: runGuarded() logs
    // the failure and ends normally.
    EXPECT_NO_THROW(runTask(runGuarded(failLater(opened))));
    // One record from the detached task above and one from the guarded one.
    EXPECT_EQ(logs.withMessage(QStringLiteral("uncaught zone error")).size(), 2U);
    EXPECT_TRUE(shows<AuthPage>());
}

TEST_F(BootTest, ASavedSignInBootsHomeAndReauthenticatesInTheBackground) {
    saveSignIn("alice", "alice123");
    launch();
    // Home shows straight after launch(), before the handshake is waited for, so opening the
    // account does not depend on the server's answer.
    EXPECT_TRUE(shows<HomePage>());
    ASSERT_TRUE(waitUntil([&] { return app().session().account().auth().handshakeDone(); }, 20s));
    // The cast is unchecked. It holds because a successful boot makes the app the root's current
    // widget, not the failure screen.
    auto& dot = static_cast<TovikApp*>(_root->current())->dot();
    EXPECT_TRUE(waitUntil([&] { return dot.dotState() == DotState::ready; }));
}

TEST_F(BootTest, WithTheSimulatorDownTheHomeCountsDownToTheNextAttempt) {
    saveSignIn("alice", "alice123");
    // The simulator goes only after the sign-in is saved and before the launch, so no attempt in
    // this run can succeed.
    sim.reset();
    // Must exist before the launch, so that the retry times are set by the clock that the test
    // moves.
    test::FakeTime time;
    launch();
    ASSERT_TRUE(shows<HomePage>()) << "the account opens from its database";

    auto* title = _root->findChild<ConnectionStatusTitle*>(QStringLiteral("ConnectionStatusTitle"));
    ASSERT_NE(title, nullptr);
    auto& state = app().session().connectionState();
    // Let attempts fail until the next one is at least three seconds away.
    for (int guard = 0; guard < 20; ++guard) {
        ASSERT_TRUE(waitUntil(
            [&] {
                return state.value().phase == ConnectionPhase::reconnecting &&
                       state.value().nextRetryAt.has_value();
            },
            20s));
        // Three seconds leave room for the one-second step below: the countdown goes from 3 to 2
        // and no new attempt starts in between to change the text.
        if (secondsUntilRetry(*state.value().nextRetryAt, time.now()) >= 3) {
            break;
        }
        const auto attempt = state.value().attempt;
        // Moves the clock exactly to the moment the next attempt is due. The attempt number was
        // read before, so the wait below can tell that a new one has begun.
        time.advance(std::chrono::milliseconds(time.now().msecsTo(*state.value().nextRetryAt)));
        ASSERT_TRUE(waitUntil([&] { return state.value().attempt > attempt; }, 20s));
    }
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->firstLine(), QStringLiteral("Reconnecting…"));
    const int attempt = state.value().attempt;
    const int seconds = secondsUntilRetry(*state.value().nextRetryAt, time.now());
    // The accessible name holds both lines of the title; this drops the first and keeps the
    // countdown.
    auto shown = [&] { return title->accessibleName().section(QLatin1Char('\n'), 1); };
    EXPECT_EQ(shown(), QStringLiteral("Attempt %1 · retrying in %2s").arg(attempt).arg(seconds));
    time.advance(1s);
    // The attempt number stays and only the seconds fall, for example from "Attempt 3 · retrying
    // in 4s" to "Attempt 3 · retrying in 3s".
    EXPECT_EQ(shown(),
              QStringLiteral("Attempt %1 · retrying in %2s").arg(attempt).arg(seconds - 1));
    closeApp(&time); // before the fake time goes
}

// The strikes are kept in a file, so they add up over launches: 1, then 2, and the third failure
// resets the account within the same launch and boots again. That launch therefore ends at sign-in
// and not on the failure screen.
TEST_F(BootTest, ThreeAccountBootFailuresInARowResetTheAccountAndSignOut) {
    saveSignIn("alice", "alice123");
    const int uid = uidOf("alice");
    breakAccount("alice");

    launch();
    ASSERT_NE(failureScreen(), nullptr);
    EXPECT_EQ(strikes(), QStringLiteral("1"));
    EXPECT_EQ(logs.withMessage(QStringLiteral("account boot failed")).size(), 1U);
    QFile errorLog(dataRoot() + QStringLiteral("/boot_error.log"));
    ASSERT_TRUE(errorLog.open(QIODevice::ReadOnly));
    const QStringList logLines = QString::fromUtf8(errorLog.readAll()).split(QLatin1Char('\n'));
    EXPECT_GE(logLines.size(), 3);
    EXPECT_FALSE(logLines.value(1).isEmpty()) << "the error's text on the second line";

    launch();
    ASSERT_NE(failureScreen(), nullptr);
    EXPECT_EQ(strikes(), QStringLiteral("2"));

    launch();
    EXPECT_TRUE(shows<AuthPage>()) << "the third strike resets the account and boots again";
    EXPECT_FALSE(strikesFileExists());
    EXPECT_FALSE(QFile::exists(accountFile(uid)));
    // Without the token the next start has no saved sign-in to try, so it cannot run into the same
    // account again.
    EXPECT_FALSE(keyring.items.contains(kAuthTokenKey));

    // A failure after the reset counts from one again.
    closeApp();
    // The reset removed both the account file and the token, so both are made anew before the
    // account is broken again.
    saveSignIn("alice", "alice123");
    breakAccount("alice");
    launch();
    EXPECT_EQ(strikes(), QStringLiteral("1"));
}

TEST_F(BootTest, AnOrdinaryFailureLeavesTheStrikesAsTheyAre) {
    saveSignIn("alice", "alice123");
    breakAccount("alice");
    launch();
    launch();
    // Two strikes are one short of the reset, so a failure wrongly counted below would wipe the
    // account and not show the failure screen.
    ASSERT_EQ(strikes(), QStringLiteral("2"));

    // The app is closed first, so that it does not hold the device database while the file is
    // overwritten.
    closeApp();
    QFile deviceDb(dataRoot() + QStringLiteral("/device.db"));
    ASSERT_TRUE(deviceDb.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Bytes that are no database make the boot fail at the device's own file, before the account
    // can be blamed.
    deviceDb.write(QByteArray(4096, 'y'));
    deviceDb.close();
    launch();
    ASSERT_NE(failureScreen(), nullptr);
    // The launches above logged "account boot failed"; this other message shows that the failure
    // took the ordinary path.
    EXPECT_EQ(logs.withMessage(QStringLiteral("boot failed")).size(), 1U);
    EXPECT_EQ(strikes(), QStringLiteral("2"));
}

TEST_F(BootTest, ASuccessfulBootClearsTheStrikes) {
    saveSignIn("alice", "alice123");
    QFile file(dataRoot() + QStringLiteral("/boot_strikes"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Stands for one earlier failed launch; the file holds the count as plain text.
    file.write("1");
    file.close();
    launch();
    EXPECT_TRUE(shows<HomePage>());
    EXPECT_FALSE(strikesFileExists());

    closeApp();
    breakAccount("alice");
    launch();
    // Had the good boot left the 1 in place, this failure would make it 2.
    EXPECT_EQ(strikes(), QStringLiteral("1")) << "the next failure is the first strike again";
}

TEST_F(BootTest, OnAChineseSystemTheFailureScreenIsChinese) {
    saveSignIn("alice", "alice123");
    breakAccount("alice");
    // Set before the launch, because the failure screen takes its language from the platform and
    // not from the app's settings.
    platformLocale = QLocale(QLocale::Chinese, QLocale::China);
    launch();
    ASSERT_NE(failureScreen(), nullptr);
    EXPECT_EQ(failureScreen()->texts().languageCode(), QStringLiteral("zh"));
    EXPECT_EQ(failureScreen()->retryButton().label(), QStringLiteral("重试"));
}

TEST_F(BootTest, AFullResetFromTheFailureScreenBootsSignedOut) {
    saveSignIn("alice", "alice123");
    breakAccount("alice");
    launch();
    BootFailureApp* screen = failureScreen();
    ASSERT_NE(screen, nullptr);
    screen->deviceResetButton().activate();
    // The first tap arms the button, this one confirms. `screen` is not used after it, because the
    // boot that follows the reset replaces the failure screen.
    screen->deviceResetButton().activate();
    ASSERT_TRUE(waitUntil([&] { return shows<AuthPage>(); }, 20s));
    EXPECT_FALSE(QFile::exists(accountFile(uidOf("alice"))));
    EXPECT_FALSE(keyring.items.contains(kAuthTokenKey));
}

// The keyring went away between two runs (daemon gone or locked): the start goes on signed out
// and says why; the account keeps its history, its queue and its saved sign-in, and signing in
// again finds them; once the keyring is back the saved sign-in returns.
enum class KeyringOutage { absent, locked };

class BootWithoutKeyringTest : public BootTest,
                               public ::testing::WithParamInterface<KeyringOutage> {
protected:
    // Sets exactly one of the two flags for an outage and clears both when it ends. With `locked`,
    // setOutage(true) leaves the keyring available but locked; with `absent` it is unavailable and
    // not locked.
    void setOutage(bool out) {
        keyring.available = !(out && GetParam() == KeyringOutage::absent);
        keyring.locked = out && GetParam() == KeyringOutage::locked;
    }
};

INSTANTIATE_TEST_SUITE_P(Outages, BootWithoutKeyringTest,
                         ::testing::Values(KeyringOutage::absent, KeyringOutage::locked));

// Three runs on the same data: one with the keyring to fill the account, one without it, and one
// with it back. The app is closed before each change, so every run sees a single state of the
// keyring from start to end.
TEST_P(BootWithoutKeyringTest, ARestartWithoutAKeyringSignsOutAndKeepsTheAccount) {
    saveSignIn("alice", "alice123");
    const int uid = uidOf("alice");
    launch();
    ASSERT_TRUE(shows<HomePage>());
    // Asks app() anew on each call, because every launch makes another app with another database
    // connection.
    auto storedMessages = [&] {
        const auto rows = app().session().account().db().connection().query(
            QStringLiteral("SELECT COUNT(*) AS n FROM messages"));
        return rows.empty() ? 0 : rows.front().integer(QStringLiteral("n"));
    };
    ASSERT_TRUE(waitUntil([&] { return storedMessages() > 0; }, 20s)) << "history caught up";
    const auto history = storedMessages();
    const QString dialogId = directDialogOf("alice", "bob");
    PendingMessage queued;
    queued.dialogId = dialogId;
    queued.clientMessageId = QStringLiteral("kept-through-the-restart");
    queued.content = QByteArray("unsent");
    queued.createdAt = 1;
    queued.state = PendingSendState::FailedSend; // waits for a tap, never resent on its own
    app().session().account().db().upsertPendingMessage(queued);
    // Remembered so that the run without the keyring can be shown to leave it untouched.
    const QString token = keyring.items.value(kAuthTokenKey);
    ASSERT_FALSE(token.isEmpty());
    closeApp();

    setOutage(true);
    launch();
    EXPECT_EQ(failureScreen(), nullptr);
    EXPECT_TRUE(shows<AuthPage>());
    // A strike here would count towards the automatic reset, which deletes the account's history
    // and queue because of a keyring that may come back.
    EXPECT_FALSE(strikesFileExists()) << "not an account boot failure";
    EXPECT_TRUE(QFile::exists(accountFile(uid)));
    EXPECT_TRUE(QFile::exists(dataRoot() + QStringLiteral("/device.db")));
    ASSERT_TRUE(waitUntil([&] { return app().toast().current() != nullptr; }, 20s))
        << "the notice tells why the sign-in is gone";
    EXPECT_EQ(app().toast().current()->text(), l10n().signInNotKept());

    auto& auth = app().session().account().auth();
    runTask(auth.submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}));
    ASSERT_FALSE(auth.authError().has_value()) << auth.authError()->detail.toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows<HomePage>(); }, 20s));
    // The sign-in itself succeeded; it just could not be stored, so it lasts for this run only.
    EXPECT_EQ(auth.signInKept(), false);
    // Not an exact count, as signing in again may bring in further messages; what matters is that
    // none were lost.
    EXPECT_GE(storedMessages(), history);
    EXPECT_TRUE(app().session().account().db().getPendingMessage(dialogId, queued.clientMessageId))
        << "the queue survives";
    // Reads the test keyring's contents directly, whatever the outage flags say. Neither the start
    // without it nor the new sign-in removed or replaced the token.
    EXPECT_EQ(keyring.items.value(kAuthTokenKey), token) << "the saved token stays";
    closeApp();

    setOutage(false);
    launch();
    EXPECT_TRUE(shows<HomePage>()) << "the keyring is back, and so is the saved sign-in";
    // The same account as in the first run, now from the saved token and without a password.
    EXPECT_EQ(app().session().account().boundUid(), uid);
}

TEST_F(BootTest, ARetryThatFailsAgainShowsTheNewErrorOnTheSameScreen) {
    saveSignIn("alice", "alice123");
    breakAccount("alice");
    launch();
    // Becomes null if the screen is destroyed, so a retry that replaced it fails the wait below
    // instead of reading a dead widget.
    QPointer<BootFailureApp> screen = failureScreen();
    ASSERT_NE(screen, nullptr);
    screen->retryButton().activate();
    // The retry sets the screen busy within the tap, so the wait ends only once the second boot
    // has failed.
    ASSERT_TRUE(waitUntil([&] { return screen && !screen->busy(); }, 20s));
    EXPECT_EQ(failureScreen(), screen.data());
    EXPECT_EQ(strikes(), QStringLiteral("2")) << "a retry is a boot like any other";
}

TEST_F(BootTest, ALinkFromTheHostBeforeTheBootIsOpenedOnceItRuns) {
    // The host delivers a link at once; the library may still be booting.
    vexo::MethodChannel navigation(messengers.host(), QStringLiteral("vexo/navigation"),
                                   vexo::JsonMethodCodec::instance());
    // Closes what the fixture has open, so that the root can be made and started in two separate
    // steps here.
    closeApp();
    configs.reset();
    device.reset();
    _root = std::make_unique<RootHost>(environment());
    runTask(navigation.invoke(QStringLiteral("pushRoute"),
                              vexo::Value(QStringLiteral("tvk://activate?code=AB12"))));
    // Start-up has not begun, so the link is kept in the queue and not opened or dropped.
    EXPECT_EQ(_root->startup().pendingRoutes().size(), 1);
    _root->start();
    ASSERT_TRUE(waitUntil([&] { return shows<AuthPage>(); }, 20s));
    // The queue is emptied once the app runs, so the link is not opened a second time.
    EXPECT_TRUE(_root->startup().pendingRoutes().isEmpty());
    // Signed out, an activation link puts the activation screen on the stack.
    const auto& stack = app().router().stack();
    // The sign-in screen shows beneath but is not on the stack itself, so the activation screen is
    // the only entry.
    ASSERT_EQ(stack.length(), 1U);
    auto* activation = dynamic_cast<ActivationPage*>(stack.first().get());
    ASSERT_NE(activation, nullptr);
    // Taken from the link's `code` parameter, which came through the queue unchanged.
    EXPECT_EQ(activation->code(), QStringLiteral("AB12"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
