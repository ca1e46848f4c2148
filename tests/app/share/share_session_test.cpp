/*
 * Exercises a share session from the host's payload to a ready, failed, gated or cancelled share,
 * and the chat list it offers. The chat list test fills its own local database and needs no
 * session. The session tests build collaborators, swap one of them when a failure has to be
 * staged, and give them to a new session, whose state, items, sender and log lines they then
 * check. The program's handle on the device database is closed before a session is built, so
 * whatever a test needs from that handle must be read first. A session has to be disposed before
 * the fixture goes, because its factories point back into it.
 */
#include "app/core/db/local_db.h"
#include "app/net/socket_link.h"
#include "app/share/share_session.h"
#include "tests/app/share/share_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/core/detach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// The deleted mark is set just for true, so an ordinary chat carries no such field at all instead
// of an explicit false.
proto::Dialog dialogTo(QString id, proto::DialogTarget target, std::int64_t updated,
                       bool deleted = false) {
    proto::Dialog dialog;
    dialog.setDialogId(std::move(id));
    dialog.setTarget(std::move(target));
    dialog.setLastUpdated(updated);
    if (deleted) {
        dialog.setDeleted(true);
    }
    return dialog;
}

// Each row is one way a title or a target can be incomplete: groups 7 and 8 and users 21 and 22
// have stored records, while group 9 and user 23 exist as chats without one.
TEST(ShareDialogs, TitlesFallBackAndChatsWithoutATargetAreLeftOut) {
    QTemporaryDir root;
    auto localDb = runTask(db::LocalDb::openAt(root.path(), 1));
    proto::Group named;
    named.setGid(7);
    named.setName(QStringLiteral("<b>Tea</b>"));
    localDb->upsertGroup(named);
    proto::Group unnamed;
    unnamed.setGid(8);
    localDb->upsertGroup(unnamed);
    proto::User nameless;
    nameless.setUid(21);
    localDb->upsertUser(nameless);
    proto::User bob;
    bob.setUid(22);
    bob.setNickname(QStringLiteral("Bob"));
    localDb->upsertUser(bob);
    // Counts down by one for each row, so G-7 gets 100, G-8 gets 99 and the deleted chat gets 91.
    // The braces evaluate their elements from left to right, which makes the rows run from newest
    // to oldest, the same order the expected list has.
    int updated = 100;
    for (auto& dialog : std::vector<proto::Dialog>{
             dialogTo(QStringLiteral("G-7"), proto::DialogTargetGid{7}, updated--),
             dialogTo(QStringLiteral("G-8"), proto::DialogTargetGid{8}, updated--),
             dialogTo(QStringLiteral("G-9"), proto::DialogTargetGid{9}, updated--),
             dialogTo(QStringLiteral("U-1-21"), proto::DialogTargetUid{21}, updated--),
             dialogTo(QStringLiteral("U-1-22"), proto::DialogTargetUid{22}, updated--),
             dialogTo(QStringLiteral("U-1-23"), proto::DialogTargetUid{23}, updated--),
             dialogTo(QStringLiteral("G-0"), proto::DialogTargetGid{0}, updated--),
             dialogTo(QStringLiteral("U-neg"), proto::DialogTargetUid{-4}, updated--),
             dialogTo(QStringLiteral("none"), proto::DialogTargetNone{}, updated--),
             dialogTo(QStringLiteral("U-1-22b"), proto::DialogTargetUid{22}, updated--, true),
         }) {
        localDb->upsertDialog(dialog);
    }

    const auto dialogs = ShareSession::readDialogs(*localDb, root.path());
    std::vector<std::tuple<QString, QString, std::int64_t>> seen;
    for (const ShareDialog& dialog : dialogs) {
        seen.emplace_back(dialog.dialogId, dialog.title, dialog.id);
        EXPECT_FALSE(dialog.avatarPath.has_value());
    }
    // A stored group without a name gives an empty title, while a group with no record gives
    // "Group 9". Users differ: no nickname and no record both give "User" and the number. The name
    // with tags comes through unchanged. Four rows drop out: the ids 0 and -4, the chat with no
    // target, and the deleted one, although its user 22 is known.
    const std::vector<std::tuple<QString, QString, std::int64_t>> expected{
        {QStringLiteral("G-7"), QStringLiteral("<b>Tea</b>"), 7},
        {QStringLiteral("G-8"), QString(), 8},
        {QStringLiteral("G-9"), QStringLiteral("Group 9"), 9},
        {QStringLiteral("U-1-21"), QStringLiteral("User 21"), 21},
        {QStringLiteral("U-1-22"), QStringLiteral("Bob"), 22},
        {QStringLiteral("U-1-23"), QStringLiteral("User 23"), 23},
    };
    EXPECT_EQ(seen, expected);
}

class ShareSessionTest : public ShareTest {
protected:
    // The session is disposed before the base class takes down what the session's factories and
    // openers use through their pointer to the fixture. A test that has already reset its session
    // leaves null here, and the step is skipped.
    void TearDown() override {
        if (session) {
            session->dispose();
            session.reset();
        }
        ShareTest::TearDown();
    }

    // Returns when the start has run to its end, whatever state that leaves. A test that must act
    // during the start uses launch instead, since this call would not come back in time.
    void open(std::function<vexo::Value()> payload) {
        session = makeSession(std::move(payload));
        runTask(session->start());
    }

    // Every byte of the program's databases, to compare before and after a share. A reader of a
    // database in write-ahead mode may leave the log and its index behind when it closes; the
    // log must then be empty, so nothing was written.
    std::map<QString, QByteArray> databaseBytes() const {
        // Databases are recorded by hash and logs by their size as decimal text, so an empty log
        // reads "0". The index files match neither pattern and are not compared.
        std::map<QString, QByteArray> bytes;
        const QDir root(dataRoot());
        for (const QString& name : root.entryList({QStringLiteral("*.db")}, QDir::Files)) {
            bytes[name] = sha256OfFile(root.filePath(name));
        }
        for (const QString& log : root.entryList({QStringLiteral("*.db-wal")}, QDir::Files)) {
            bytes[log] = QByteArray::number(QFileInfo(root.filePath(log)).size());
        }
        return bytes;
    }

    // Null until a test builds one. Tests that go through several sessions dispose and reset each
    // before building the next.
    std::unique_ptr<ShareSession> session;
};

TEST_F(ShareSessionTest, ANullPayloadIsEmptyAndTheShareStillConnects) {
    open([] { return vexo::Value(); });
    EXPECT_EQ(session->state(), ShareState::ready);
    EXPECT_TRUE(session->items().empty());
    EXPECT_EQ(session->caption(), QString());
    EXPECT_FALSE(session->conversationId().has_value());
    EXPECT_FALSE(session->dialogs().empty());
    EXPECT_NE(session->sender(), nullptr);
}

// The empty text leaves no blank line behind: "first", "" and "second" give one line break, not
// two. Texts do not count as items, so the photo is the single one.
TEST_F(ShareSessionTest, TextsJoinIntoTheCaptionWithoutTheEmptyOnes) {
    const QString photo = writeJpeg(QStringLiteral("photo.jpg"), 64, 48);
    open([photo] {
        return payloadOf({QStringLiteral("first"), QString(), QStringLiteral("second")}, {photo},
                         QStringLiteral("G-1"));
    });
    EXPECT_EQ(session->caption(), QStringLiteral("first\nsecond"));
    ASSERT_EQ(session->items().size(), 1U);
    EXPECT_EQ(session->items()[0].kind, FileKind::image);
    EXPECT_EQ(session->conversationId(), QStringLiteral("G-1"));
}

TEST_F(ShareSessionTest, APayloadFailureFailsTheShare) {
    // The first payload arrives but is malformed, with a number where the path belongs; the second
    // never arrives, because the call for it throws. Both must end in the same state.
    const std::function<vexo::Value()> failures[] = {
        [] {
            return vexo::Value(
                vexo::ValueMap{{QStringLiteral("items"),
                                vexo::ValueList{vexo::ValueMap{{QStringLiteral("path"), 42}}}}});
        },
        []() -> vexo::Value { throw std::runtime_error("host refused"); },
    };
    for (const auto& failure : failures) {
        open(failure);
        EXPECT_EQ(session->state(), ShareState::failed);
        EXPECT_TRUE(session->dialogs().empty());
        session->dispose();
        session.reset();
    }
    // The log is kept across both turns of the loop, so two entries mean one for each failure.
    EXPECT_EQ(logs.withMessage(QStringLiteral("share payload unavailable")).size(), 2U);
}

TEST_F(ShareSessionTest, AMissingDeviceDatabaseIsTheSchemaGate) {
    QFile::remove(dataRoot() + QStringLiteral("/device.db"));
    open([] { return vexo::Value(); });
    EXPECT_EQ(session->state(), ShareState::schemaGate);
    // Exactly one entry is expected, and its field tells a missing database apart from other
    // reasons for the gate.
    const auto gated = logs.withMessage(QStringLiteral("share store gated"));
    ASSERT_EQ(gated.size(), 1U);
    EXPECT_EQ(gated[0].field(QStringLiteral("missing")), QStringLiteral("true"));
    EXPECT_FALSE(logs.mentions(dataRoot())) << "where the databases lie stays out of the log";
}

TEST_F(ShareSessionTest, NoSignInWithoutAnActivatedAccountOrAKeyring) {
    const db::AuthState saved = savedSignIn();
    // The same uid and token are written back with just the flag turned off, so nothing but the
    // flag can explain the missing sign-in.
    runTask(device->writeAuth(saved.uid, saved.token, false));
    open([] { return vexo::Value(); });
    EXPECT_EQ(session->state(), ShareState::noAuth);

    // A later connection attempt does not look at the flag.
    runTask(session->retryConnect());
    EXPECT_EQ(session->state(), ShareState::ready);
    session->dispose();
    session.reset();

    keyring.available = false;
    open([] { return vexo::Value(); });
    EXPECT_EQ(session->state(), ShareState::noAuth);
}

TEST_F(ShareSessionTest, ATokenLeftInTheDatabaseRowIsNotASignIn) {
    // As an older version left it: the token in the row, none in the keyring.
    const db::AuthState saved = savedSignIn();
    // Plain SQL puts the token in the row to build this state directly. The sign-in was read
    // beforehand, while the keyring still held the token, so the value is at hand for the
    // comparison at the end.
    device->connection().execute(QStringLiteral("UPDATE auth_state SET token = ?"), {saved.token});
    keyring.items.remove(QStringLiteral("auth_token"));
    open([] { return vexo::Value(); });
    EXPECT_EQ(session->state(), ShareState::noAuth);
    runTask(session->retryConnect());
    EXPECT_EQ(session->state(), ShareState::noAuth);
    // Read-only: the token stays where it was for the program to move.
    EXPECT_TRUE(keyring.items.isEmpty());
    // Building the session closed the fixture's own handle, so the row is read back through a new
    // one.
    auto reader = runTask(db::DeviceDb::openReadOnly(keyring, dataRoot()));
    EXPECT_EQ(reader->connection()
                  .query(QStringLiteral("SELECT token FROM auth_state"))
                  .front()
                  .text(QStringLiteral("token")),
              saved.token);
}

TEST_F(ShareSessionTest, ASendWhileConnectingWaitsAndSurvivesAFailedConnection) {
    // The first connection attempt fails as an unreachable gateway would.
    auto use = collaborators([] { return payloadOf({QStringLiteral("hello there")}); });
    // Fails as many times as the counter says and then hands over to the real connector. With 1,
    // the first call sees 1, leaves 0 and throws; the second sees 0 and connects. The function is
    // a coroutine, so the error reaches whoever awaits the task and is not thrown by the call
    // itself.
    struct FlakyConnector final : ShareConnector {
        std::unique_ptr<ShareConnector> real;
        int failures = 1;
        QCoro::Task<std::unique_ptr<ShareLink>> connect(db::AuthState signIn,
                                                        proto::ServerConfig config) override {
            if (failures-- > 0) {
                throw LinkError(QStringLiteral("unreachable"));
            }
            co_return co_await real->connect(signIn, config);
        }
    };
    auto flaky = std::make_unique<FlakyConnector>();
    flaky->real = std::move(use.connector);
    use.connector = std::move(flaky);
    // The same two steps as in makeSession, done by hand because this test changes the
    // collaborators before the session takes them.
    configs.reset();
    device->close();
    session = std::make_unique<ShareSession>(std::move(use));

    // Launched and not waited for, so that the send below is asked for before the test has seen
    // the start finish.
    auto started = launch(session->start());
    const QString bob = directDialogOf("alice", "bob");
    runTask(session->send(session->caption(), {bob}));
    ASSERT_TRUE(waitUntil([&] { return started.finished(); }));
    EXPECT_EQ(session->state(), ShareState::failed);
    // The failed connection must keep the request, since the retry below is not given the caption
    // or the chat again.
    ASSERT_TRUE(session->pendingSend().has_value());

    // The second connection succeeds, and the retry itself delivers the waiting send: it is no
    // longer pending and the sender is done. The state still reads sending afterwards, not ready.
    runTask(session->retry());
    EXPECT_FALSE(session->pendingSend().has_value());
    ASSERT_NE(session->sender(), nullptr);
    EXPECT_TRUE(session->sender()->done());
    EXPECT_EQ(session->state(), ShareState::sending);
}

TEST_F(ShareSessionTest, AfterADroppedLinkRetryBuildsANewLinkAndSendsTheFailedJob) {
    open([] { return payloadOf({QStringLiteral("after the drop")}); });
    ASSERT_EQ(session->state(), ShareState::ready);
    // The count is taken once the session is connected. It must not move through the drop and the
    // failed send, and must grow by exactly one with the retry.
    const int auths = sim->requestCount(13);
    sim->dropLinks();
    // Without this wait the send could still find the link up and succeed, and there would be no
    // failed job to retry.
    ASSERT_TRUE(waitUntil([&] { return sim->linkCount() == 0; }));

    const QString bob = directDialogOf("alice", "bob");
    runTask(session->send(session->caption(), {bob}));
    ASSERT_NE(session->sender()->failedJob(), nullptr);
    EXPECT_EQ(sim->requestCount(13), auths) << "nothing reconnects by itself";
    // Kept to show that the retry sends the same job again: a new job with another id would fail
    // the last check.
    const QString id = session->sender()->jobs()[0].clientMessageId;

    runTask(session->retry());
    EXPECT_EQ(sim->requestCount(13), auths + 1);
    ASSERT_TRUE(session->sender()->done());
    EXPECT_EQ(session->sender()->jobs()[0].clientMessageId, id);
}

TEST_F(ShareSessionTest, AnUnreadableChatListFailsWithRetryInsteadOfConnectingForever) {
    auto use = collaborators([] { return vexo::Value(); });
    auto realOpen = use.openLocalDb;
    // The counter is shared because the opener captures by value and its call is const, so a plain
    // int could not be changed there. The coroutine reads it through the closure after the wait,
    // so the function object has to live until the task ends.
    auto opens = std::make_shared<int>(0);
    use.openLocalDb = [realOpen,
                       opens](std::int64_t uid) -> QCoro::Task<std::unique_ptr<db::LocalDb>> {
        auto localDb = co_await realOpen(uid);
        // Just the first handle is handed over closed. The retry can succeed only by opening the
        // database again, which takes the count past 0 and leaves that handle open.
        if ((*opens)++ == 0) {
            localDb->close(); // the first read of the chat list fails
        }
        co_return localDb;
    };
    configs.reset();
    device->close();
    session = std::make_unique<ShareSession>(std::move(use));
    runTask(session->start());
    EXPECT_EQ(session->state(), ShareState::failed);
    EXPECT_TRUE(session->dialogs().empty());

    runTask(session->retry());
    EXPECT_EQ(session->state(), ShareState::ready);
    EXPECT_FALSE(session->dialogs().empty());
}

TEST_F(ShareSessionTest, CancelEndsTheShareOnceAndTheDatabasesAreUntouched) {
    session = makeSession([] { return payloadOf({QStringLiteral("hi")}); });
    // Taken after makeSession has closed the program's handle and before the start opens anything,
    // so differences come from the share alone.
    const auto before = databaseBytes();
    runTask(session->start());
    ASSERT_EQ(session->state(), ShareState::ready);
    // Sending first makes this the harder case: the cancel must also drop a sender that has
    // already worked.
    runTask(session->send(session->caption(), {directDialogOf("alice", "bob")}));
    runTask(session->cancel());
    EXPECT_EQ(channelCalls->cancels, 1);
    EXPECT_EQ(channelCalls->completes, 0);
    EXPECT_EQ(session->sender(), nullptr);
    auto after = databaseBytes();
    // Forgives a log that is new and empty. A log that was there before, or a new one with any
    // bytes in it, stays in the map and makes the comparison fail.
    std::erase_if(after, [&](const auto& entry) {
        return !before.contains(entry.first) && entry.second == "0";
    });
    EXPECT_EQ(after, before);
}

TEST_F(ShareSessionTest, ASharedFolderPacksFirstAndItsCancelOrFailureEndsOrHoldsTheShare) {
    const QString folder = files.filePath(QStringLiteral("Album"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString archive = writeFile(QStringLiteral("Album.zip"), 100);
    const QString photo = writeJpeg(QStringLiteral("photo.jpg"), 64, 48);
    enum class Outcome { packed, cancelledByTheRing, cancelledByTheBar, failedThenRetried };
    for (const Outcome outcome : {Outcome::packed, Outcome::cancelledByTheRing,
                                  Outcome::cancelledByTheBar, Outcome::failedThenRetried}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        // New counters for each turn, so that one cancel means one in this turn. They must be in
        // place before the collaborators are built, because the channel receives them there.
        channelCalls = std::make_shared<FakeShareChannel::Calls>();
        // The packer below writes to both lists by reference. They are declared ahead of it and
        // outlive the session, which is reset at the end of the turn.
        std::vector<vexo::XZipJob> jobs;
        std::vector<vexo::XDropFile> asked;
        auto use = collaborators([&] {
            return payloadOf({QStringLiteral("hi")}, {photo, folder});
        });
        use.packFolder = [&](const vexo::XDropFile& given) {
            asked.push_back(given);
            vexo::XZipJob job;
            job.id = QStringLiteral("zip%1").arg(jobs.size());
            job.progress = std::make_shared<vexo::ValueEmitter<double>>(0.0);
            // As the host does: a cancelled job answers with no archive.
            job.cancel = [result = job.result]() mutable { result.complete(std::nullopt); };
            jobs.push_back(job);
            return job;
        };
        configs.reset();
        device->close();
        session = std::make_unique<ShareSession>(std::move(use));
        // The start cannot finish until the packing job gets an answer, and that answer is given
        // further down, so running it to its end here would hang.
        auto started = launch(session->start());
        // Declared outside the switch so that the running retry is still held while the checks
        // after the switch wait for the share to become ready.
        std::optional<Running<void>> retried;
        ASSERT_TRUE(waitUntil([&] { return session->packing().has_value(); }));
        EXPECT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked.back().path, folder);
        EXPECT_TRUE(asked.back().isDirectory);
        EXPECT_EQ(session->sender(), nullptr) << "nothing connects before the folder is packed";

        switch (outcome) {
        case Outcome::packed:
            jobs.back().result.complete(vexo::XDropFile{.path = archive, .name = "Album.zip"});
            break;
        case Outcome::cancelledByTheRing:
            jobs.back().cancel();
            break;
        case Outcome::cancelledByTheBar:
            // Cancels through the session and not through the job. Nothing awaits the call here;
            // the waits below see its effect in the channel's counter and in the end of the start.
            vexo::detach(session->cancel());
            break;
        case Outcome::failedThenRetried:
            jobs.back().result.fail(std::make_exception_ptr(std::runtime_error("zip_failed")));
            ASSERT_TRUE(waitUntil([&] { return started.finished(); }));
            EXPECT_EQ(session->state(), ShareState::failed);
            EXPECT_FALSE(session->packing().has_value());
            retried.emplace(launch(session->retry()));
            // The retry asks the packer for a second job. Waiting for both conditions makes sure
            // the last job in the list is the new one and not the one that failed.
            ASSERT_TRUE(waitUntil([&] { return jobs.size() == 2 && session->packing(); }));
            jobs.back().result.complete(vexo::XDropFile{.path = archive, .name = "Album.zip"});
            break;
        }
        if (outcome == Outcome::cancelledByTheRing || outcome == Outcome::cancelledByTheBar) {
            ASSERT_TRUE(waitUntil([&] { return channelCalls->cancels > 0; }));
            ASSERT_TRUE(waitUntil([&] { return started.finished(); }));
            EXPECT_EQ(channelCalls->cancels, 1) << "the share ends once";
            EXPECT_EQ(session->sender(), nullptr);
        } else {
            ASSERT_TRUE(waitUntil([&] { return session->state() == ShareState::ready; }));
            ASSERT_EQ(session->items().size(), 2U);
            EXPECT_EQ(session->items()[0].kind, FileKind::image);
            // The archive takes the folder's place in the payload, after the photo, with its own
            // name and type. Nothing of the folder remains among the items.
            EXPECT_EQ(session->items()[1].file, (ShareFileItem{archive, QStringLiteral("Album.zip"),
                                                               QStringLiteral("application/zip")}));
            EXPECT_EQ(session->items()[1].kind, FileKind::file);
            EXPECT_EQ(channelCalls->cancels, 0);
        }
        EXPECT_FALSE(session->packing().has_value());
        session->dispose();
        session.reset();
        // The next turn reads the signed-in state from disk and closes this handle again before it
        // builds its session.
        device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
    }
}

TEST_F(ShareSessionTest, AFolderThatIsNotPackedIsLoggedWithoutItsPath) {
    const QString folder = files.filePath(QStringLiteral("Holiday of Bob"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        bool packer;
        QString message;
    };
    // Without a packer the folder cannot be packed at all; with one, the packing itself fails.
    // Each case has its own message, so one entry for each is right although the log spans both.
    const Case cases[] = {
        {"no packer", false, QStringLiteral("share cannot pack a folder")},
        {"the packer fails", true, QStringLiteral("share folder packing failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto use = collaborators([&] { return payloadOf({}, {folder}); });
        if (c.packer) {
            use.packFolder = [&](const vexo::XDropFile& given) {
                // As the host answers: its text names what it could not read.
                vexo::XZipJob job;
                // The error text contains the full path on purpose: logging it as it came would
                // fail the two checks on the log below. The result has failed before the job is
                // returned, so the session meets an answer that is already there.
                job.result.fail(std::make_exception_ptr(vexo::PlatformException(
                    {QStringLiteral("zip_failed"), QStringLiteral("cannot read ") + given.path,
                     vexo::Value()})));
                return job;
            };
        }
        configs.reset();
        device->close();
        session = std::make_unique<ShareSession>(std::move(use));
        runTask(session->start());
        EXPECT_EQ(session->state(), ShareState::failed);
        ASSERT_EQ(logs.withMessage(c.message).size(), 1U);
        EXPECT_FALSE(logs.mentions(files.path())) << "the folder's place stays out of the log";
        EXPECT_FALSE(logs.mentions(QStringLiteral("Holiday of Bob"))) << "and so does its name";
        session->dispose();
        session.reset();
        device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
    }
}

TEST_F(ShareSessionTest, NothingPacksForAShareThatCannotGoOn) {
    const QString folder = files.filePath(QStringLiteral("Album"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The payload does hold a folder, so the packer would have work to do. The missing sign-in has
    // to be noticed before it is asked.
    keyring.available = false;
    int packs = 0;
    auto use = collaborators([&] { return payloadOf({}, {folder}); });
    use.packFolder = [&](const vexo::XDropFile&) {
        ++packs;
        vexo::XZipJob job;
        // If the packer were called after all, the failed result would let the start end and the
        // count show the mistake, where a result left open would hang the test.
        job.result.fail(std::make_exception_ptr(std::runtime_error("zip_failed")));
        return job;
    };
    configs.reset();
    device->close();
    session = std::make_unique<ShareSession>(std::move(use));
    runTask(session->start());
    EXPECT_EQ(session->state(), ShareState::noAuth);
    EXPECT_EQ(packs, 0);
    EXPECT_FALSE(session->packing().has_value());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
