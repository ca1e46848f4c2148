// The user service against the simulator: the contact roster swept in the catch-up, profiles
// fetched on demand and once per graph, the signed-in user's profile edits, the user search and
// adding a contact.

#include "app/core/db/local_db.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/user_service.h"
#include "tests/app/core/avatar_record.h"
#include "tests/app/core/users/people_fixture.h"

#include <QElapsedTimer>

using namespace tovik;
using tovik::test::avatarWithFile;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// The simulator counts and scripts requests by these numbers, so they have to match the ones the
// client sends.
constexpr std::uint16_t kListUsersById = 31;
constexpr std::uint16_t kListContacts = 41;

// The uid is narrowed to 32 bits for the record, so a test uid has to fit that range to come back
// unchanged.
proto::User userRecord(std::int64_t uid, const QString& nickname, std::int64_t stamp = 1) {
    proto::User user;
    user.setUid(static_cast<std::int32_t>(uid));
    user.setNickname(nickname);
    user.setLastUpdated(stamp);
    return user;
}

// One stamp goes on both the contact and the user inside it, so a record that is newer as a
// contact is newer as a user as well.
proto::Contact contactRecord(std::int64_t uid, std::int64_t stamp, bool deleted = false,
                             const QString& nickname = QStringLiteral("Someone")) {
    proto::Contact contact;
    contact.setUser(userRecord(uid, nickname, stamp));
    contact.setLastUpdated(stamp);
    contact.setDeleted(deleted);
    return contact;
}

// Every test begins with alice signed in and her catch-up settled, so the roster is already swept
// and the contacts offset is above 0. A fatal failure during SetUp keeps the test body from
// running.
class UserServiceE2eTest : public test::PeopleTest {
protected:
    void SetUp() override {
        PeopleTest::SetUp();
        signInWired("alice", "alice123");
    }

    // Collects the keys into an ordered set, so a comparison with the expected uids doesn't depend
    // on the order in which the roster is held.
    std::set<std::int64_t> contactUids() {
        std::set<std::int64_t> uids;
        for (const auto& [uid, contact] : users().contactsById()) {
            uids.insert(uid);
        }
        return uids;
    }
};

TEST_F(UserServiceE2eTest, TheCatchUpSweepsTheRosterAndStoresIt) {
    const std::set<std::int64_t> expected{uidOf("bob"), uidOf("carol"), uidOf("helper")};
    EXPECT_EQ(contactUids(), expected);
    EXPECT_EQ(users().user(uidOf("bob"))->nickname(), QStringLiteral("Bob"));
    const auto stored = graph().db().getAllContacts();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.at(uidOf("carol")).user().nickname(), QStringLiteral("Carol"));
    // The signed-in user is held and her profile was refreshed by the catch-up.
    ASSERT_NE(users().user(ownUid()), nullptr);
    EXPECT_EQ(users().user(ownUid())->bio(), QStringLiteral("Tea first, then code."));
    EXPECT_TRUE(users().isBotUser(uidOf("helper")));
    EXPECT_FALSE(users().isBotUser(uidOf("bob")));
    // A uid that nobody holds answers false, so callers may ask about a user before the profile
    // has been loaded.
    EXPECT_FALSE(users().isBotUser(987654));
}

// The fixture's settled() looks at the sweeps and the contacts but not at the profiles of dialog
// peers, so this test has to wait for the profile itself.
TEST_F(UserServiceE2eTest, DialogPeersAndOfficialAccountsAreFetched) {
    // The dialog sweep loads the profiles of its peers, among them the official account.
    ASSERT_TRUE(waitUntil([&] { return users().user(uidOf("news")) != nullptr; }));
    EXPECT_TRUE(users().isOfficialUser(uidOf("news")));
    EXPECT_FALSE(users().isOfficialUser(uidOf("bob")));
    EXPECT_TRUE(graph().db().getUser(uidOf("news")).has_value());
}

TEST_F(UserServiceE2eTest, ContactRecordsKeepTheNewerStamp) {
    const std::int64_t uid = 4242;
    users().applyContact(contactRecord(uid, 100, false, QStringLiteral("First")));
    struct Case {
        const char* name;
        std::int64_t stamp;
        bool deleted;
        bool heldAfter;
        QString nicknameAfter;
    };
    const Case cases[] = {
        {"an older record is ignored", 99, false, true, QStringLiteral("First")},
        {"an equal stamp replaces", 100, false, true, QStringLiteral("Equal")},
        {"an older deletion is ignored", 50, true, true, QStringLiteral("Equal")},
        {"a deletion drops the contact but keeps the user", 101, true, false,
         QStringLiteral("Equal")},
    };
    // The cases share one uid and build on each other, so their order matters. The held stamp is
    // 100: 99 loses to it, a second 100 replaces the record, a deletion stamped 50 loses, and a
    // deletion stamped 101 wins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sends the nickname "Equal", so the ignored record with stamp 99 would give
        // itself away by replacing "First".
        users().applyContact(contactRecord(uid, c.stamp, c.deleted, QStringLiteral("Equal")));
        EXPECT_EQ(users().contactsById().contains(uid), c.heldAfter);
        EXPECT_EQ(graph().db().getAllContacts().contains(uid), c.heldAfter);
        ASSERT_NE(users().user(uid), nullptr);
        if (c.heldAfter) {
            // The roster entry is read only while the contact is held, because at() throws for a
            // missing key.
            EXPECT_EQ(users().contactsById().at(uid).user().nickname(), c.nicknameAfter);
        }
    }
    // A record without a user is ignored.
    proto::Contact bare;
    // Without a user the record has no uid to be filed under, however new its stamp is; the check
    // below looks for a stray entry under 0.
    bare.setLastUpdated(500);
    users().applyContact(bare);
    EXPECT_FALSE(users().contactsById().contains(0));
}

TEST_F(UserServiceE2eTest, AFullSweepRemovesUnlistedContactsOlderThanItsFinalOffset) {
    const std::int64_t finalOffset = users().contactsOffset();
    // With an offset of 0 the next sweep would be a full one, and keeping 7001 below would no
    // longer show the difference between the two kinds of sweep.
    ASSERT_GT(finalOffset, 0);
    // A later sweep of the same graph continues from the offset and removes nothing.
    users().applyContact(contactRecord(7001, 1));
    runTask(users().loadContacts());
    EXPECT_TRUE(users().contactsById().contains(7001));

    // A new graph's first sweep starts at 0 and is full.
    UserService fresh(graph());
    // Contact 7001 was stored with stamp 1 by the graph's own service. Loading the database brings
    // it into this service, so the full sweep has an old stored contact to remove besides the one
    // applied directly.
    fresh.hydrateFromDb();
    fresh.applyContact(contactRecord(7002, finalOffset - 1));
    // The two stamps sit on either side of the bound. Neither contact is listed by the simulator,
    // yet only the one stamped finalOffset - 1 goes; a stamp equal to the final offset is kept,
    // since such a contact may have changed during the sweep.
    fresh.applyContact(contactRecord(7003, finalOffset));
    runTask(fresh.loadContacts());
    EXPECT_EQ(fresh.contactsOffset(), finalOffset);
    EXPECT_FALSE(fresh.contactsById().contains(7001));
    EXPECT_FALSE(fresh.contactsById().contains(7002));
    EXPECT_TRUE(fresh.contactsById().contains(7003));
    EXPECT_TRUE(fresh.contactsById().contains(uidOf("bob")));
    const auto stored = graph().db().getAllContacts();
    EXPECT_FALSE(stored.contains(7001));
    EXPECT_FALSE(stored.contains(7002));
    EXPECT_TRUE(stored.contains(7003));
    // The users of removed contacts stay known.
    EXPECT_NE(fresh.user(7002), nullptr);
}

TEST_F(UserServiceE2eTest, CallsDuringARunningSweepCoalesceIntoOneMoreSweep) {
    // The sign-in has already swept the contacts, so the test compares the difference and not the
    // total.
    const int before = sim->requestCount(kListContacts);
    gwsim::FaultScript slow;
    // The delay holds the first sweep open long enough for the other three calls to arrive while
    // it is running.
    slow.delay = std::chrono::milliseconds(300);
    sim->faults().script(kListContacts, slow);
    auto first = users().loadContacts();
    ASSERT_TRUE(users().loadingContacts());
    auto second = users().loadContacts();
    auto third = users().loadContacts();
    auto fourth = users().loadContacts();
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
    runTask(std::move(fourth));
    // Four calls cost two requests: one for the first sweep, and one for the single follow-up
    // sweep that the other three share.
    EXPECT_EQ(sim->requestCount(kListContacts) - before, 2);
    EXPECT_FALSE(users().loadingContacts());
}

TEST_F(UserServiceE2eTest, AFailedSweepIsSwallowedAndKeepsTheOffset) {
    const std::int64_t offset = users().contactsOffset();
    gwsim::FaultScript refusal;
    refusal.status = 500;
    sim->faults().script(kListContacts, refusal);
    // A background sweep reports no error to its caller. The offset stays where it was, so a later
    // sweep can ask again from the same point, and the three contacts stay held.
    EXPECT_NO_THROW(runTask(users().loadContacts()));
    EXPECT_EQ(users().contactsOffset(), offset);
    EXPECT_EQ(contactUids().size(), 3u);
}

TEST_F(UserServiceE2eTest, HydrateAsksOnlyForUsefulUidsAndEachOnlyOnce) {
    // The graph's own lookups (the senders of synced messages, the catch-up's profiles) run on
    // their own after the sign-in: let them end before counting this test's.
    ASSERT_TRUE(waitUntil([&] { return test::dialogsCaughtUp(graph().dialogServices()); }));
    // No request count equals -1, so the first poll always starts the timer before hasExpired
    // reads it.
    int seen = -1;
    QElapsedTimer quiet;
    // Waits until the count has stood still for 500 ms. If a request arrives 300 ms after the
    // first poll, the timer restarts and the wait ends at about 800 ms.
    ASSERT_TRUE(waitUntil([&] {
        const int now = sim->requestCount(kListUsersById);
        if (now != seen) {
            seen = now;
            quiet.start();
        }
        return quiet.hasExpired(500);
    }));
    const int before = sim->requestCount(kListUsersById);
    // Zero and negative uids are dropped before anything is sent. The result tells whether a
    // profile was loaded, so it is false both here and for the unknown uid below, although that
    // one does cost a request.
    EXPECT_FALSE(runTask(users().hydrate({0, -5, -1})));
    EXPECT_EQ(sim->requestCount(kListUsersById), before);

    // A uid the service does not know is asked for once in this graph.
    EXPECT_FALSE(runTask(users().hydrate({888888})));
    EXPECT_EQ(sim->requestCount(kListUsersById), before + 1);
    EXPECT_FALSE(runTask(users().hydrate({888888, 888888})));
    EXPECT_EQ(sim->requestCount(kListUsersById), before + 1);

    // A held user without a name is fetched, once; a named one is not.
    const std::int64_t frank = uidOf("frank");
    // Caching a record with an empty nickname makes frank a held user who still counts as
    // incomplete, which is the state that lets hydrate fetch him.
    users().cacheUser(userRecord(frank, QString()));
    EXPECT_FALSE(runTask(users().hydrate({uidOf("bob")})));
    EXPECT_EQ(sim->requestCount(kListUsersById), before + 1);
    EXPECT_TRUE(runTask(users().hydrate({frank})));
    EXPECT_EQ(users().user(frank)->nickname(), QStringLiteral("Frank"));
    EXPECT_EQ(graph().db().getUser(frank)->nickname(), QStringLiteral("Frank"));
    users().cacheUser(userRecord(frank, QString()));
    const int afterFirst = sim->requestCount(kListUsersById);
    EXPECT_FALSE(runTask(users().hydrate({frank})));
    EXPECT_EQ(sim->requestCount(kListUsersById), afterFirst);

    // `refresh` always asks.
    std::vector<std::int64_t> again{frank, frank, 0};
    EXPECT_TRUE(runTask(users().refresh(std::move(again))));
    EXPECT_GT(sim->requestCount(kListUsersById), afterFirst);
}

TEST_F(UserServiceE2eTest, ProfileEditsReachTheServiceTheCacheTheDatabaseAndTheSignIn) {
    int rebuilds = 0;
    graph().addListener([&] { ++rebuilds; });
    runTask(users().updateNickname(QStringLiteral("Alicia")));
    runTask(users().updateBio(QStringLiteral("Oolong now.")));
    EXPECT_EQ(users().user(ownUid())->nickname(), QStringLiteral("Alicia"));
    EXPECT_EQ(users().user(ownUid())->bio(), QStringLiteral("Oolong now."));
    EXPECT_EQ(graph().auth().user()->nickname(), QStringLiteral("Alicia"));
    EXPECT_EQ(graph().db().getUser(ownUid())->bio(), QStringLiteral("Oolong now."));
    // Each of the two edits has to notify the listeners at least once; further notifications are
    // allowed, so the check is a lower bound.
    EXPECT_GE(rebuilds, 2);
    // The service keeps it too.
    auto fetched = runTask(graph().client().listUsersById([&] {
        proto::ListUsersByIdReq request;
        request.setUids({static_cast<std::int32_t>(ownUid())});
        return request;
    }()));
    EXPECT_EQ(fetched.users().at(0).nickname(), QStringLiteral("Alicia"));
}

TEST_F(UserServiceE2eTest, ARefusedEditChangesNothing) {
    // The blank name is refused with a server error that reaches the caller, and neither the
    // cached user nor the sign-in's user has taken the new name by then.
    EXPECT_THROW(runTask(users().updateNickname(QStringLiteral("   "))), RpcServerException);
    EXPECT_EQ(users().user(ownUid())->nickname(), QStringLiteral("Alice"));
    EXPECT_EQ(graph().auth().user()->nickname(), QStringLiteral("Alice"));
}

TEST_F(UserServiceE2eTest, AnAvatarIsUploadedUnderTheUsersPrefixThenSent) {
    // Without an uploader there is nothing to upload with.
    users().setAvatarUploader({});
    EXPECT_THROW(runTask(users().updateAvatar(QByteArray("png"))), std::logic_error);
    QString usedPrefix;
    QByteArray uploaded;
    // Stands in for the upload: it records what it was given and answers with a known file id,
    // which the checks below follow into the cache and the database. The parameters are taken by
    // value, so they live in the coroutine's own frame.
    users().setAvatarUploader([&](QByteArray image, QString prefix) -> QCoro::Task<proto::Avatar> {
        usedPrefix = prefix;
        uploaded = image;
        co_return avatarWithFile(QStringLiteral("f-avatar"));
    });
    runTask(users().updateAvatar(QByteArray("png bytes")));
    // The prefix ends in the user's own uid, so a user with uid 12 would upload under
    // "avatar:user:12".
    EXPECT_EQ(usedPrefix, QStringLiteral("avatar:user:") + QString::number(ownUid()));
    EXPECT_EQ(uploaded, QByteArray("png bytes"));
    EXPECT_EQ(users().user(ownUid())->avatar().loRes().file().fileId(), QStringLiteral("f-avatar"));
    EXPECT_EQ(graph().db().getUser(ownUid())->avatar().loRes().file().fileId(),
              QStringLiteral("f-avatar"));
}

TEST_F(UserServiceE2eTest, SearchFindsAndKeepsAUserOrAnswersNothing) {
    const auto found = runTask(users().searchUser(QStringLiteral("dave")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->uid(), uidOf("dave"));
    EXPECT_EQ(users().user(uidOf("dave"))->nickname(), QStringLiteral("Dave"));
    EXPECT_TRUE(graph().db().getUser(uidOf("dave")).has_value());
    // A search without a match is a normal answer, an empty optional, and doesn't throw.
    EXPECT_FALSE(runTask(users().searchUser(QStringLiteral("nobody-here"))).has_value());
}

TEST_F(UserServiceE2eTest, AddingAContactPutsItIntoTheRosterOrReportsTheRefusal) {
    // Dave is not among the three contacts of the first sweep, so finding him in the roster and
    // the database is the effect of this call.
    runTask(users().addContact(uidOf("dave")));
    ASSERT_TRUE(users().contactsById().contains(uidOf("dave")));
    EXPECT_EQ(users().contactsById().at(uidOf("dave")).user().nickname(), QStringLiteral("Dave"));
    EXPECT_TRUE(graph().db().getAllContacts().contains(uidOf("dave")));
    // Unlike a failed sweep, a refused addition is thrown to the caller, and no entry for the uid
    // is left behind.
    EXPECT_THROW(runTask(users().addContact(999999)), RpcServerException);
    EXPECT_FALSE(users().contactsById().contains(999999));
}

TEST_F(UserServiceE2eTest, AProfileChangeOfAContactArrivesLive) {
    // Bob signs in as a second client with the same wiring and renames himself through his own
    // service. Alice's side makes no request of its own for it; the test only polls what she
    // holds.
    test::SecondClient bob(*sim, *configs, wireAccountServices);
    bob.signIn("bob", "bob12345");
    auto& bobUsers = bob.graph().services().get<UserService>();
    runTask(bobUsers.updateNickname(QStringLiteral("Bobby")));
    ASSERT_TRUE(waitUntil([&] {
        const auto* held = users().user(uidOf("bob"));
        return held && held->nickname() == QStringLiteral("Bobby");
    }));
    // Checked without another wait: once the cached user has the new name, the copy inside the
    // roster entry must have it too.
    EXPECT_EQ(users().contactsById().at(uidOf("bob")).user().nickname(), QStringLiteral("Bobby"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
