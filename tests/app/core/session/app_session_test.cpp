// The application session against the simulator: the sign-in surviving a restart, refused
// sessions, logout with the deletion of the account's files, and retired accounts.

#include "app/core/db/boot_recovery.h"
#include "app/core/db/local_db.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/notif_handler.h"
#include "app/net/rpc_exceptions.h"
#include "app/net/tcp_socket_link.h"
#include "shared/proto/messages/connection.h"
#include "tests/app/core/session/session_test_support.h"

#include <QDir>
#include <QFile>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Succeeds only when all the bytes were accepted; the QFile closes itself on return.
bool writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class AppSessionTest : public test::SessionTest {
protected:
    // A missing mark reads as an empty string, which compares equal to the QString() that the
    // tests expect.
    QString retiredMark(std::int64_t uid) {
        return device->getLocalPref(QStringLiteral("retired_account:%1").arg(uid)).value_or("");
    }
    // The wildcard takes in the database, its side files and the uploads directory; for uid 88
    // that is account_88.db, account_88.db-shm and account_88_uploads.
    QStringList accountFiles(std::int64_t uid) {
        return QDir(dataRoot())
            .entryList({QStringLiteral("account_%1*").arg(uid)},
                       QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // AUTH with `token` on a link of its own: true when the service takes it.
    bool serviceTakes(std::int64_t uid, const QString& token) {
        // Each object is built on the one before it, and the reverse order of destruction takes
        // the client down before the gate and the connection.
        NotifHandler notifications;
        Connection connection(
            [port = sim->tcpPort()] {
                return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port);
            },
            notifications);
        ConcurrentTransport gate(connection);
        TovikClient client(gate);
        runTask(connection.open());
        proto::ConnectReq connect;
        connect.setDeviceInfo(SessionAuth::deviceInfo());
        runTask(client.connect(connect));
        proto::AuthReq request;
        request.setUid(static_cast<std::int32_t>(uid));
        request.setToken(token);
        bool taken = true;
        // Only a refusal by the service counts as "not taken", and it has to carry 1006. Any other
        // exception leaves this function and fails the test, so a broken link is not mistaken for
        // a dead token.
        try {
            runTask(client.auth(request));
        } catch (const RpcServerException& refusal) {
            EXPECT_EQ(refusal.code(), 1006);
            taken = false;
        }
        runTask(connection.close());
        return taken;
    }
};

TEST_F(AppSessionTest, TheSignInSurvivesARestartAndReauthenticatesInTheBackground) {
    int catchUps = 0;
    // Hooks belong to one graph, so the same wiring goes to start() and to restart(). The counter
    // lives outside the graphs and adds up the catch-ups of both.
    const auto wire = [&](AccountSession& graph) {
        graph.hooks().catchUp.dialogs = [&]() -> QCoro::Task<void> {
            ++catchUps;
            co_return;
        };
    };
    start(wire);
    signIn("alice", "alice123");
    const int alice = uidOf("alice");
    EXPECT_EQ(catchUps, 1);

    restart(wire);
    EXPECT_FALSE(graph().bound());
    ASSERT_TRUE(runTask(session().restoreSession()));
    EXPECT_EQ(graph().boundUid(), alice);
    ASSERT_TRUE(auth().user());
    EXPECT_EQ(auth().user()->uid(), alice);
    EXPECT_EQ(auth().user()->nickname(), QStringLiteral("Alice"));
    EXPECT_TRUE(auth().activated());
    EXPECT_FALSE(auth().handshakeDone()) << "nothing connects before the background reauth";

    auth().reauthInBackground();
    // Polled because the work goes on after reauthInBackground() returns. The graph is new and
    // counts its own catch-ups from zero, so it reaches 1 while the test's counter reaches 2.
    ASSERT_TRUE(waitUntil([&] { return auth().handshakeDone() && graph().catchUps() == 1; }));
    EXPECT_TRUE(auth().sessionId().has_value());
    EXPECT_TRUE(graph().transport().isOpen());
    EXPECT_EQ(catchUps, 2) << "the catch-up follows the handshake of the restored sign-in";
    EXPECT_TRUE(waitUntil([&] { return sim->requestCount(15) == 2; }));
}

TEST_F(AppSessionTest, RestoreWithoutASavedSignInLeavesTheGraphUnbound) {
    start();
    EXPECT_FALSE(runTask(session().restoreSession()));
    EXPECT_FALSE(graph().bound());
    EXPECT_FALSE(auth().signedIn());
}

TEST_F(AppSessionTest, RestoreWithoutTheUserRowClearsTheSignInAndUnbinds) {
    // Saves a sign-in for uid 77 without ever creating that user's data, so the restore finds a
    // token but no user row.
    runTask(device->writeAuth(77, QStringLiteral("t-77"), true));
    start();
    const auto first = session().accountPtr();
    EXPECT_FALSE(runTask(session().restoreSession()));
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    EXPECT_TRUE(keyring.items.isEmpty());
    EXPECT_NE(session().accountPtr(), first) << "a graph bound to uid 77 is not reused";
    EXPECT_FALSE(graph().bound());
    EXPECT_TRUE(QFile::exists(accountFile(77))) << "the account database stays";

    // Shows that the replacement graph is usable: it can bind to a different uid than the failed
    // one.
    signIn("alice", "alice123");
    EXPECT_EQ(graph().boundUid(), uidOf("alice"));
}

TEST_F(AppSessionTest, AFailingRestoreIsAnAccountBootFailure) {
    runTask(device->writeAuth(5, QStringLiteral("t-5"), true));
    // Puts a directory where the database file belongs, so the database of uid 5 cannot be opened.
    // This must surface as an exception, unlike a missing user row, which only makes the restore
    // return false.
    ASSERT_TRUE(QDir(dataRoot()).mkpath(QStringLiteral("account_5.db/blocked")));
    start();
    EXPECT_THROW(runTask(session().restoreSession()), AccountBootFailure);
}

TEST_F(AppSessionTest, AuthRefusedWith1006LogsOutAndDeletesTheAccountData) {
    start();
    signIn("alice", "alice123");
    const int alice = uidOf("alice");
    // Puts a file into the uploads directory, so the deletion has to cope with a directory that is
    // not empty.
    ASSERT_TRUE(writeFile(graph().db().uploads() + QStringLiteral("/staged.enc")));

    restart();
    ASSERT_TRUE(runTask(session().restoreSession()));
    // Taken before the reauth, because graph() gives the replacement once the logout is through,
    // and disposed() has to be asked of the old graph.
    const auto restored = session().accountPtr();
    // Request 13 is AUTH. The answer must be scripted before the reauth starts, or the real one
    // could arrive first.
    sim->faults().script(13, {.status = 1006});
    auth().reauthInBackground();

    ASSERT_TRUE(waitUntil([&] { return restored->disposed(); }));
    EXPECT_FALSE(graph().bound());
    EXPECT_FALSE(auth().signedIn());
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    EXPECT_TRUE(accountFiles(alice).isEmpty()) << accountFiles(alice).join(' ').toStdString();
    EXPECT_EQ(retiredMark(alice), QString()) << "deleted, so no longer marked";
    EXPECT_EQ(sim->requestCount(25), 0) << "the service ended the session already";
    // The 1006 refusal is handled as a logout and leaves no "reauth failed" line in the log.
    EXPECT_EQ(logs.withMessage(QStringLiteral("reauth failed")).size(), 0u);
}

TEST_F(AppSessionTest, AuthRefusedWithAnotherStatusResetsButKeepsTheData) {
    start();
    signIn("alice", "alice123");
    const int alice = uidOf("alice");

    restart();
    ASSERT_TRUE(runTask(session().restoreSession()));
    const auto restored = session().accountPtr();
    // Any status other than 1006 says nothing final about the account. The sign-in is dropped and
    // the graph replaced, but the database stays and no retired mark is written.
    sim->faults().script(13, {.status = 500});
    auth().reauthInBackground();

    ASSERT_TRUE(waitUntil([&] { return restored->disposed(); }));
    EXPECT_FALSE(graph().bound());
    EXPECT_FALSE(auth().signedIn());
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    // Polled, so the keyring may be emptied a little after the graph is disposed.
    EXPECT_TRUE(waitUntil([&] { return keyring.items.isEmpty(); }));
    EXPECT_TRUE(QFile::exists(accountFile(alice))) << "a reset keeps the account's database";
    EXPECT_EQ(retiredMark(alice), QString());
}

TEST_F(AppSessionTest, AnyRequestRefusedWith1006LogsOut) {
    start();
    signIn("alice", "alice123");
    const int alice = uidOf("alice");
    const auto signedIn = session().accountPtr();

    // The refusal goes two ways: the caller gets the exception, and the session logs out as well.
    // The logout may still be running when the call throws, hence the wait that follows.
    sim->faults().refuseNextRequest(1006);
    EXPECT_THROW(runTask(session().listSessions()), RpcServerException);
    ASSERT_TRUE(waitUntil([&] { return signedIn->disposed(); }));
    EXPECT_FALSE(auth().signedIn());
    EXPECT_FALSE(QFile::exists(accountFile(alice)));
    EXPECT_EQ(sim->requestCount(25), 0);
}

TEST_F(AppSessionTest, LogoutEndsTheSessionDeletesTheFilesAndLeavesAnUnboundGraph) {
    start();
    signIn("alice", "alice123");
    const int alice = uidOf("alice");
    // The token and the uploads path are read first, because after the logout auth() and graph()
    // belong to a new, unbound graph.
    const QString token = *auth().token();
    const QString uploads = graph().db().uploads();
    ASSERT_TRUE(writeFile(uploads + QStringLiteral("/staged.enc")));
    const auto signedIn = session().accountPtr();
    int notified = 0;
    // Counts the session's notifications; the test asks for at least one and does not fix how many
    // a logout sends.
    session().addListener([&] { ++notified; });

    runTask(session().logout());

    EXPECT_TRUE(signedIn->retired());
    EXPECT_TRUE(signedIn->disposed());
    EXPECT_FALSE(signedIn->current());
    EXPECT_TRUE(graph().current());
    EXPECT_FALSE(graph().bound());
    EXPECT_FALSE(auth().signedIn());
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(accountFiles(alice).isEmpty()) << accountFiles(alice).join(' ').toStdString();
    EXPECT_FALSE(QDir(uploads).exists());
    EXPECT_EQ(retiredMark(alice), QString());
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    EXPECT_TRUE(keyring.items.isEmpty());
    EXPECT_EQ(sim->requestCount(25), 1);
    // Offers the old token on a fresh link. The request count above shows that the terminate was
    // sent, and this shows that it took effect.
    EXPECT_FALSE(serviceTakes(alice, token)) << "the session was terminated at the service";
}

TEST_F(AppSessionTest, LogoutWithoutASessionIdSendsNoTerminate) {
    start();
    signIn("frank", "frank123"); // forced change pending: AUTH never completed
    const int frank = uidOf("frank");
    runTask(session().logout());
    EXPECT_EQ(sim->requestCount(25), 0);
    EXPECT_FALSE(graph().bound());
    EXPECT_TRUE(accountFiles(frank).isEmpty());
}

TEST_F(AppSessionTest, LogoutOfAnUnboundGraphOnlyReplacesIt) {
    start();
    const auto first = session().accountPtr();
    // With no uid bound there is nothing to delete, so the old graph is disposed but not retired,
    // and the device records no retired account.
    runTask(session().logout());
    EXPECT_NE(session().accountPtr(), first);
    EXPECT_TRUE(first->disposed());
    EXPECT_FALSE(first->retired());
    EXPECT_TRUE(device->retiredAccounts().empty());
}

TEST_F(AppSessionTest, ResetOfAGraphThatIsNoLongerCurrentDoesNothing) {
    start();
    signIn("alice", "alice123");
    const auto old = session().accountPtr();
    session().resetSession(*old);
    const auto fresh = session().accountPtr();
    ASSERT_NE(fresh, old);
    // The second reset names a graph that was already replaced. It must not touch the current one,
    // or a late failure on an old graph would end a newer sign-in.
    session().resetSession(*old);
    EXPECT_EQ(session().accountPtr(), fresh);
    EXPECT_TRUE(QFile::exists(accountFile(uidOf("alice"))));
}

TEST_F(AppSessionTest, ARetiredAccountWhoseDeletionFailedGoesAtTheNextStart) {
    // What a logout leaves when deleting the files failed: the mark, and the files.
    runTask(device->clearAuth(88));
    // A directory with something inside cannot be deleted as a file, so the first attempt fails
    // whatever the platform's file locking does.
    ASSERT_TRUE(QDir(dataRoot()).mkpath(QStringLiteral("account_88.db/held-open")));
    ASSERT_TRUE(QDir(dataRoot()).mkpath(QStringLiteral("account_88_uploads")));
    ASSERT_TRUE(writeFile(dataRoot() + QStringLiteral("/account_88.db-shm")));

    start();
    EXPECT_FALSE(runTask(session().restoreSession()));
    const auto survived = logs.withMessage(QStringLiteral("retired account files survive"));
    ASSERT_EQ(survived.size(), 1u);
    EXPECT_EQ(survived[0].field(QStringLiteral("uid")), QStringLiteral("88"));
    EXPECT_EQ(retiredMark(88), QStringLiteral("1")) << "the mark stays for the next attempt";

    // Removes the obstacle, so the second start can finish the deletion and only then drop the
    // mark.
    ASSERT_TRUE(QDir(dataRoot() + QStringLiteral("/account_88.db")).removeRecursively());
    restart();
    EXPECT_FALSE(runTask(session().restoreSession()));
    EXPECT_TRUE(accountFiles(88).isEmpty()) << accountFiles(88).join(' ').toStdString();
    EXPECT_EQ(retiredMark(88), QString());
}

TEST_F(AppSessionTest, BindingARetiredUidDeletesItsOldFilesFirst) {
    // The uid is needed before start(), as the leftovers must be on disk and marked as retired
    // before the sign-in binds it.
    const int alice = uidOf("alice");
    runTask(device->clearAuth(alice));
    ASSERT_TRUE(QDir(dataRoot()).mkpath(QStringLiteral("account_%1_uploads").arg(alice)));
    const QString stale = dataRoot() + QStringLiteral("/account_%1_uploads/stale.enc").arg(alice);
    ASSERT_TRUE(writeFile(stale));
    // Opening this file as a database would fail, so the sign-in can only work if the old file is
    // deleted before the new database is opened. The user row read at the end comes from the new
    // one.
    ASSERT_TRUE(writeFile(accountFile(alice), "not a database"));

    start();
    signIn("alice", "alice123");
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_EQ(retiredMark(alice), QString());
    EXPECT_TRUE(graph().db().getUser(alice));
}

} // namespace TOVIK_UNITY_ID
} // namespace
