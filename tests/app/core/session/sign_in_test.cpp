// Login, registration, activation and the forced password change against the simulator, over
// TLS on loopback, through the sign-in state machine's screen actions.

#include "app/core/db/local_db.h"
#include "app/core/http/http_client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/rpc_exceptions.h"
#include "tests/app/core/session/session_test_support.h"

#include <QCoreApplication>
#include <QFile>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class SignInTest : public test::SessionTest {};

// Follows one successful login through all it should leave behind: the state of the sign-in, the
// bound account with its own database file, the saved sign-in on the device, and the requests the
// simulator saw.
TEST_F(SignInTest, LoginOfAnActivatedAccountSavesItAuthenticatesAndCatchesUp) {
    start();
    runTask(auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}));

    const int alice = uidOf("alice");
    ASSERT_FALSE(auth().authError().has_value()) << auth().authError()->detail.toStdString();
    ASSERT_TRUE(auth().user());
    EXPECT_EQ(auth().user()->uid(), alice);
    EXPECT_TRUE(auth().activated());
    EXPECT_FALSE(auth().passwordChangePending());
    EXPECT_TRUE(auth().handshakeDone());
    EXPECT_FALSE(auth().busy());
    EXPECT_TRUE(auth().sessionId().has_value());
    EXPECT_TRUE(graph().transport().isOpen()) << "AUTH opens the request gate";
    EXPECT_EQ(graph().catchUps(), 1);

    // The graph is now tied to one uid: its database file exists under that uid and already holds
    // the user's own row.
    ASSERT_EQ(graph().boundUid(), alice);
    EXPECT_TRUE(QFile::exists(accountFile(alice)));
    ASSERT_TRUE(graph().db().getUser(alice));
    EXPECT_EQ(graph().db().getUser(alice)->nickname(), QStringLiteral("Alice"));

    // Read back through the device database rather than from memory, since this is what the next
    // start would find. The token must be the same in three places: the live session, the saved
    // sign-in and the keyring item.
    const auto saved = runTask(device->readAuth());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uid, alice);
    EXPECT_TRUE(saved->activated);
    EXPECT_EQ(saved->token, *auth().token());
    EXPECT_EQ(keyring.items.value(kAuthTokenKey), *auth().token());

    // The report may arrive after `submitAuth` has finished, so the count is waited for instead of
    // read once.
    EXPECT_TRUE(waitUntil([&] { return sim->requestCount(15) == 1; }))
        << "the app state is reported once per registered session";
    // Checked last, so that the records of the whole login are covered, including the connect and
    // the state report.
    EXPECT_FALSE(logs.mentions(*auth().token()));
    EXPECT_FALSE(logs.mentions(QStringLiteral("alice123")));
}

TEST_F(SignInTest, RefusalsKeepTheirReasonNotAWording) {
    using Reason = AuthError::Reason;
    // One refusal and the reason it must map to. `arm` prepares a fault in the simulator and stays
    // empty where the simulator refuses the input by itself; `registration` selects the form that
    // is submitted.
    struct Case {
        const char* name;
        bool registration;
        const char* username;
        const char* password;
        const char* nickname;
        std::function<void(gwsim::GatewaySim&)> arm;
        Reason reason;
    };
    // Makes an `arm` function that has the simulator answer the given command with the given
    // status code. Both numbers are captured by value, as the function is called long after this
    // one has returned.
    const auto status = [](std::uint16_t command, std::uint16_t code) {
        return
            [command, code](gwsim::GatewaySim& s) { s.faults().script(command, {.status = code}); };
    };
    // Command 22 is the login. The scripted rows use alice's correct password, so the refusal can
    // come only from the script. All rows run one after another in the same session, which also
    // shows that a refusal does not spoil the next submit.
    const Case cases[] = {
        {"wrong password (1000)", false, "alice", "wrong999", "", {}, Reason::wrongCredentials},
        {"404 reads as 1000", false, "alice", "alice123", "", status(22, 404),
         Reason::wrongCredentials},
        {"1004 reads as 1000", false, "alice", "alice123", "", status(22, 1004),
         Reason::wrongCredentials},
        {"username taken (1001)", true, "bob", "abc12345", "Bobby", {}, Reason::usernameTaken},
        {"weak password (1002)", true, "newcomer", "short", "New", {}, Reason::passwordRule},
        {"invalid nickname (1003)",
         true,
         "newcomer",
         "abc12345",
         "   ",
         {},
         Reason::invalidNickname},
        {"another status", false, "alice", "alice123", "", status(22, 500), Reason::other},
        {"link dropped while waiting", false, "alice", "alice123", "",
         [](gwsim::GatewaySim& s) { s.faults().script(22, {.dropLink = true}); },
         Reason::unreachable},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling an empty `std::function` would throw, so rows without a fault skip this step.
        if (c.arm) {
            c.arm(*sim);
        }
        const auto username = QString::fromUtf8(c.username);
        const auto password = QString::fromUtf8(c.password);
        const auto nickname = QString::fromUtf8(c.nickname);
        if (c.registration) {
            runTask(auth().submitRegister(username, password, nickname));
        } else {
            runTask(auth().submitAuth(username, password, nickname));
        }
        // Must end the test on failure, since the lines below dereference the error.
        ASSERT_TRUE(auth().authError());
        EXPECT_EQ(auth().authError()->reason, c.reason);
        EXPECT_FALSE(auth().authError()->detail.isEmpty()) << "the failure as logged";
        EXPECT_FALSE(auth().busy());
        // A refusal must leave no half-made sign-in: no user, no graph bound to a uid and nothing
        // saved on the device.
        EXPECT_FALSE(auth().signedIn());
        EXPECT_FALSE(graph().bound());
        EXPECT_FALSE(runTask(device->readAuth()).has_value());
    }
}

TEST_F(SignInTest, ASecondSubmitWhileOneRunsIsIgnored) {
    start();
    int notified = 0;
    graph().addListener([&] { ++notified; });
    // The task runs up to its first suspension when it is called, so `busy()` is already true on
    // the next line although nothing has been awaited.
    auto first = auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {});
    EXPECT_TRUE(auth().busy());
    // The wrong password makes the outcome telling: had this submit gone through, there would be a
    // second login request and possibly a wrong-credentials error.
    runTask(auth().submitAuth(QStringLiteral("alice"), QStringLiteral("wrong999"), {}));
    runTask(std::move(first));
    EXPECT_FALSE(auth().authError().has_value());
    EXPECT_EQ(sim->requestCount(22), 1);
    // A lower bound only, so that additional notifications during the login do not break the test.
    EXPECT_GE(notified, 2);
}

// Walks one account through all stages: registered but inactive, an empty code, a wrong code, then
// the right one. Until the last step the handshake is done but the request gate stays shut.
TEST_F(SignInTest, RegistrationAwaitsActivationThenTheCodeSignsIn) {
    start();
    runTask(auth().submitRegister(QStringLiteral("zoe"), QStringLiteral("zoe12345"),
                                  QStringLiteral("Zoe")));
    ASSERT_FALSE(auth().authError().has_value()) << auth().authError()->detail.toStdString();
    const int zoe = uidOf("zoe");
    ASSERT_TRUE(auth().user());
    EXPECT_EQ(auth().user()->uid(), zoe);
    EXPECT_FALSE(auth().activated()) << "awaiting activation";
    EXPECT_FALSE(auth().passwordChangePending());
    EXPECT_TRUE(auth().handshakeDone());
    EXPECT_FALSE(graph().transport().isOpen()) << "no AUTH before activation";
    EXPECT_EQ(sim->requestCount(13), 0);
    EXPECT_EQ(graph().catchUps(), 0);
    // The sign-in is saved even before activation, marked as not activated, so it is there before
    // any code is entered.
    const auto saved = runTask(device->readAuth());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uid, zoe);
    EXPECT_FALSE(saved->activated);

    // The counter is attached only now, so it sees nothing of the registration and can show that
    // the empty code causes no change at all.
    int notified = 0;
    graph().addListener([&] { ++notified; });
    runTask(auth().submitActivation(QString()));
    EXPECT_EQ(notified, 0) << "an empty code does nothing";
    EXPECT_FALSE(auth().busy());

    runTask(auth().submitActivation(QStringLiteral("000000")));
    ASSERT_TRUE(auth().authError());
    EXPECT_EQ(auth().authError()->reason, AuthError::Reason::invalidActivationCode);
    EXPECT_FALSE(auth().activated());

    // The accepted code also clears the error of the previous attempt and sets off what login does
    // at once for an active account: the request gate opens, one catch-up runs and the saved
    // sign-in turns activated.
    runTask(auth().submitActivation(QStringLiteral("12345")));
    EXPECT_FALSE(auth().authError().has_value());
    EXPECT_TRUE(auth().activated());
    EXPECT_TRUE(graph().transport().isOpen());
    EXPECT_EQ(graph().catchUps(), 1);
    EXPECT_TRUE(runTask(device->readAuth())->activated);
}

TEST_F(SignInTest, LoginOfAnAccountThatAwaitsActivation) {
    start();
    // The helper requires `signedIn()`, so an account that awaits activation counts as signed in;
    // what it lacks is the AUTH request (command 13) and the catch-up.
    signIn("erin", "erin1234");
    EXPECT_FALSE(auth().activated());
    EXPECT_EQ(graph().catchUps(), 0);
    EXPECT_EQ(sim->requestCount(13), 0);
    const auto saved = runTask(device->readAuth());
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->activated);
}

// The account is bound at login, but the device and the keyring stay empty and no catch-up runs
// until the server takes the new password.
TEST_F(SignInTest, ForcedPasswordChangeSavesNothingUntilTheNewPasswordIsAccepted) {
    start();
    signIn("frank", "frank123");
    EXPECT_TRUE(auth().passwordChangePending());
    EXPECT_TRUE(graph().bound());
    EXPECT_FALSE(runTask(device->readAuth()).has_value()) << "quitting now leaves no sign-in";
    EXPECT_TRUE(keyring.items.isEmpty());
    EXPECT_EQ(graph().catchUps(), 0);

    // A refusal of the session while the change is pending does not sign out.
    sim->faults().refuseNextRequest(1006);
    // Unlike the submit actions, which keep a refusal in `authError()`, this call throws it to the
    // caller. The fault covers one request only, so the same password is accepted when it is sent
    // again below.
    EXPECT_THROW(runTask(auth().changeTemporaryPassword(QStringLiteral("frank999x"))),
                 RpcServerException);
    // The graph must still be the current one and not be logging out, or the user could not try
    // again.
    EXPECT_TRUE(graph().current());
    EXPECT_TRUE(auth().passwordChangePending());
    EXPECT_FALSE(graph().loggingOut());

    runTask(auth().changeTemporaryPassword(QStringLiteral("frank999x")));
    EXPECT_FALSE(auth().passwordChangePending());
    EXPECT_TRUE(auth().activated());
    EXPECT_EQ(graph().catchUps(), 1);
    // The sign-in appears on the device only now, after the accepted change.
    const auto saved = runTask(device->readAuth());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uid, uidOf("frank"));
    EXPECT_TRUE(waitUntil([&] { return sim->requestCount(15) == 1; }))
        << "the session is registered once the change is accepted";
    EXPECT_FALSE(logs.mentions(QStringLiteral("frank999x")));
}

TEST_F(SignInTest, ModeAndErrorAndActivationCodeNotifyOnlyOnChange) {
    start();
    int notified = 0;
    graph().addListener([&] { ++notified; });
    // There is neither an error nor a code to clear yet, so both calls must stay silent.
    auth().clearAuthError();
    auth().clearPendingActivationCode();
    EXPECT_EQ(notified, 0);
    auth().toggleMode();
    EXPECT_FALSE(auth().isLoginMode());
    auth().setPendingActivationCode(QStringLiteral("12345"));
    EXPECT_EQ(auth().pendingActivationCode(), QStringLiteral("12345"));
    auth().clearPendingActivationCode();
    EXPECT_FALSE(auth().pendingActivationCode());
    // One notification each for the mode switch, the code being set and the code being cleared;
    // the two calls at the start added none.
    EXPECT_EQ(notified, 3);
}

TEST_F(SignInTest, SigningInAsAnotherUidNeverReusesABoundGraph) {
    start();
    signIn("frank", "frank123"); // bound to frank, change pending
    // Holding the old graph keeps its address from being reused, so the comparison below is
    // meaningful, and lets its `disposed()` be read after the switch. The pointer goes with the
    // test body, before `TearDown` waits for all graphs to expire.
    const auto frankGraph = session().accountPtr();
    // Submitted through frank's graph, while the checks that follow reach alice's, because
    // `auth()` and `graph()` look up the current account anew.
    runTask(auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}));
    ASSERT_FALSE(auth().authError().has_value());
    EXPECT_NE(session().accountPtr(), frankGraph);
    EXPECT_TRUE(frankGraph->disposed());
    EXPECT_EQ(graph().boundUid(), uidOf("alice"));
    // The new graph may still be connecting and catching up when the submit returns, so its state
    // is waited for.
    EXPECT_TRUE(waitUntil([&] { return auth().handshakeDone() && graph().catchUps() == 1; }));
    EXPECT_TRUE(graph().transport().isOpen());
    EXPECT_EQ(auth().user()->uid(), uidOf("alice"));
    EXPECT_TRUE(graph().db().getUser(uidOf("alice")));
    EXPECT_EQ(runTask(device->readAuth())->uid, uidOf("alice"));
}

// Makes its own session instead of using `start()`, so the fixture does not know its graph and the
// test has to wait for the release itself.
TEST_F(SignInTest, TheLocalEnvironmentSignsInOverPlainTcp) {
    SessionSettings settings;
    settings.dataRoot = dataRoot();
    // The plain TCP port of the simulator; no gateway certificates are set for this session.
    settings.localPort = sim->tcpPort();
    auto local = AppSession::local(*configs, *device, settings);
    runTask(local->account().auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"),
                                               {}));
    EXPECT_FALSE(local->account().auth().authError().has_value());
    EXPECT_TRUE(local->account().auth().handshakeDone());
    EXPECT_EQ(sim->requestCount(13), 1);

    // Taken before the session is destroyed, since the account can no longer be asked for
    // afterwards. Being weak, it does not hold the graph alive.
    std::weak_ptr<AccountSession> graph = local->accountPtr();
    local.reset();
    EXPECT_TRUE(waitUntil([&] { return graph.expired(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records what the configuration endpoint was asked and answers nothing useful.
class CountingConfigHttp final : public HttpClient {
public:
    // The list is shared with the test because the client belongs to the session and may be gone
    // when the list is read.
    explicit CountingConfigHttp(std::shared_ptr<QStringList> urls) : _urls(std::move(urls)) {}
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        *_urls << request.url.toString();
        // Status 503 with an empty body carries no configuration, so the refresh ends without one
        // and only the recorded request matters.
        co_return HttpResponse{503, {}, {}};
    }
    void close() override {}

private:
    std::shared_ptr<QStringList> _urls;
};

TEST_F(SignInTest, OnlyTheProductionEnvironmentAsksTheConfigurationEndpoint) {
    // Both environments get the same settings, HTTP client included, so a difference in requests
    // can come only from the factory function used.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "prod");
        auto urls = std::make_shared<QStringList>();
        SessionSettings settings;
        settings.dataRoot = dataRoot();
        settings.localPort = sim->tcpPort();
        settings.httpClient = [urls] { return std::make_unique<CountingConfigHttp>(urls); };
        auto session = local ? AppSession::local(*configs, *device, settings)
                             : AppSession::fromGateway(*configs, *device, settings);
        // Must finish without throwing in both cases, even though the endpoint answers 503.
        runTask(session->refreshServerConfig());
        if (local) {
            EXPECT_TRUE(urls->isEmpty()) << urls->join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_FALSE(urls->isEmpty());
            EXPECT_TRUE(urls->first().startsWith(QStringLiteral("https://api.")));
        }
        // As these sessions bypass the fixture, each turn waits for its own graph to go before the
        // next one starts.
        std::weak_ptr<AccountSession> graph = session->accountPtr();
        session.reset();
        EXPECT_TRUE(waitUntil([&] { return graph.expired(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Without a keyring the sign-in goes on for this run: it authenticates and catches up, tells
// that it is not kept, and leaves nothing behind for the next start, the token in no file.
TEST_F(SignInTest, WithoutAKeyringTheSignInHoldsForThisRunOnly) {
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "keyring" : "no keyring");
        // Set before `start()`, so the whole sign-in runs with or without the keyring.
        keyring.available = available;
        start();
        runTask(auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}));
        ASSERT_FALSE(auth().authError().has_value()) << auth().authError()->detail.toStdString();
        EXPECT_TRUE(waitUntil([&] { return auth().handshakeDone() && graph().catchUps() == 1; }));
        EXPECT_TRUE(graph().transport().isOpen()) << "AUTH went out after LOGIN";
        // The session reports by itself whether it will be remembered; without a keyring this is
        // false although the login succeeded.
        EXPECT_EQ(auth().signInKept(), available);

        // The keyring is back before the read, so an empty result means that nothing was saved,
        // not that the keyring could not be asked.
        keyring.available = true;
        const auto saved = runTask(device->readAuth());
        EXPECT_EQ(saved.has_value(), available) << "what a restart would restore";
        if (!available) {
            const QByteArray token = auth().token()->toUtf8();
            // SQLite may keep recent writes in the `-wal` file until a checkpoint, so the database
            // file alone would not prove the token's absence. A file that cannot be opened, such
            // as a log that does not exist, is passed over.
            for (const char* name : {"/device.db", "/device.db-wal"}) {
                QFile file(dataRoot() + QLatin1String(name));
                if (file.open(QIODevice::ReadOnly)) {
                    EXPECT_FALSE(file.readAll().contains(token)) << name << ": plain text";
                }
            }
        }
        // The turn with a keyring saves a sign-in, and the next turn expects to find none, so it
        // has to be gone before the loop goes on.
        runTask(session().logout());
        stop();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
