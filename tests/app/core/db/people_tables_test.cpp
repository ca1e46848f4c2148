/*
 * Stores users, groups, group members and contacts through `db`, then checks them by reading back
 * through the same object or by raw SQL through `sql()`. The builders below fill in little more
 * than an id and a stamp, so a test sets just the fields it is about. Stamps drive most of the
 * outcomes: an upsert weighs the incoming stamp against the stored one, and a reconcile weighs
 * stored stamps against a cutoff. Raw SQL also plants rows that the upserts here do not produce,
 * such as a contact without a user, to pin down how reads treat them.
 */
#include "tests/app/core/avatar_record.h"
#include "tests/app/core/db/account_db_fixture.h"

#include <algorithm>
#include <numeric>

using namespace tovik::db;
using tovik::test::AccountDbTest;
using tovik::test::avatarWithFile;
using tovik::test::StatementCounter;

namespace {
namespace TOVIK_UNITY_ID {

proto::User user(std::int32_t uid, std::int64_t stamp, const QString& nickname) {
    proto::User record;
    record.setUid(uid);
    record.setLastUpdated(stamp);
    record.setNickname(nickname);
    return record;
}

proto::Group group(std::int32_t gid, std::int64_t stamp, const QString& name) {
    proto::Group record;
    record.setGid(gid);
    record.setLastUpdated(stamp);
    record.setName(name);
    return record;
}

proto::GroupMember member(std::int32_t uid, std::int64_t stamp,
                          proto::GroupMemberRole role = proto::GroupMemberRole::normal) {
    proto::GroupMember record;
    record.setUid(uid);
    record.setLastUpdated(stamp);
    record.setRole(role);
    return record;
}

// With no user the record carries no uid at all; the stamp test below finds such a contact under
// key 0.
proto::Contact contact(std::optional<proto::User> of, std::int64_t stamp) {
    proto::Contact record;
    if (of) {
        record.setUser(*of);
    }
    record.setLastUpdated(stamp);
    return record;
}

// A std::map iterates in key order, so the uids come out ascending without a sort.
std::vector<std::int64_t> uidsOf(const std::map<std::int64_t, proto::Contact>& contacts) {
    std::vector<std::int64_t> uids;
    for (const auto& [uid, _] : contacts) {
        uids.push_back(uid);
    }
    return uids;
}

// Sorting here keeps the expectations independent of the order in which getGroupMembers returns
// its rows.
std::vector<std::int32_t> uidsOf(std::vector<proto::GroupMember> members) {
    std::vector<std::int32_t> uids;
    for (auto& m : members) {
        uids.push_back(m.uid());
    }
    std::sort(uids.begin(), uids.end());
    return uids;
}

class PeopleTablesTest : public AccountDbTest {};

// A record replaces the stored one unless its stamp is older; equal stamps replace.
TEST_F(PeopleTablesTest, UsersAndGroupsKeepTheNewerRecord) {
    struct Case {
        std::int64_t incoming;
        bool replaces;
    };
    // The stored stamp is 7 in each round: 5 is older and loses, 7 is a tie and wins, 9 is newer
    // and wins.
    for (const Case c : {Case{5, false}, Case{7, true}, Case{9, true}}) {
        SCOPED_TRACE(c.incoming);
        db->upsertUser(user(1, 7, QStringLiteral("stored")));
        db->upsertUser(user(1, c.incoming, QStringLiteral("incoming")));
        EXPECT_EQ(db->getUser(1)->nickname(),
                  c.replaces ? QStringLiteral("incoming") : QStringLiteral("stored"));
        // In the tie both branches expect 7, so only the nickname check above shows which record
        // was kept.
        EXPECT_EQ(db->getUser(1)->lastUpdated(), c.replaces ? c.incoming : 7);

        db->upsertGroup(group(2, 7, QStringLiteral("stored")));
        db->upsertGroup(group(2, c.incoming, QStringLiteral("incoming")));
        EXPECT_EQ(db->getAllGroups().front().name(),
                  c.replaces ? QStringLiteral("incoming") : QStringLiteral("stored"));

        db->upsertGroupMembers(2, {member(3, 7, proto::GroupMemberRole::owner)});
        db->upsertGroupMembers(2, {member(3, c.incoming, proto::GroupMemberRole::admin)});
        EXPECT_EQ(db->getGroupMembers(2).front().role(),
                  c.replaces ? proto::GroupMemberRole::admin : proto::GroupMemberRole::owner);

        // Neither contact has a user, so both go to the row with uid 0, which is why the result is
        // read with at(0).
        db->upsertContact(contact(std::nullopt, 7));
        // Carries this round's incoming stamp, whether 5, 7 or 9. The deleted flag is what tells
        // it from the first contact, and a contact flagged this way is still returned by
        // getAllContacts.
        auto older = contact(std::nullopt, c.incoming);
        older.setDeleted(true);
        db->upsertContact(older);
        EXPECT_EQ(db->getAllContacts().at(0).deleted(), c.replaces);

        // Back to a clean slate for the next stamp.
        for (const auto* table : {"users", "groups", "group_members", "contacts"}) {
            // A row left at stamp 9 would turn away a later round's "stored" record at 7, so
            // clearing keeps the cases independent of their order.
            sql().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        }
    }
}

TEST_F(PeopleTablesTest, UsersRoundTripFieldByFieldWithTheAvatarAsItsWireRecord) {
    auto full = user(4, 10, QStringLiteral("Ann"));
    full.setDeleted(true);
    full.setType(proto::UserType::bot);
    full.setUsername(QStringLiteral("ann"));
    full.setBio(QStringLiteral("hi"));
    full.setAvatar(avatarWithFile(QStringLiteral("f1")));
    const auto bare = user(5, 10, QStringLiteral("Bob"));
    db->upsertUsers({full, bare});

    // Compares the whole record, so a field lost or altered on its way through the table fails
    // here, the avatar included.
    EXPECT_EQ(*db->getUser(4), full);
    const auto storedBare = *db->getUser(5);
    EXPECT_FALSE(storedBare.hasAvatar());
    EXPECT_EQ(storedBare.type(), proto::UserType::normal);
    const auto rows = sql().query(QStringLiteral("SELECT avatar_blob FROM users WHERE uid = 5"));
    // A missing avatar has to be NULL in the column, not a serialized empty record, or the read
    // could not tell the two apart.
    EXPECT_TRUE(rows.front().isNull(QStringLiteral("avatar_blob")));
    EXPECT_FALSE(bare.hasAvatar()) << "storing must not give the caller's record an avatar";

    // Puts values in the row directly: a blob that is empty but not NULL, and a type number the
    // enum does not know. Both must read as defaults instead of failing.
    sql().execute(QStringLiteral("UPDATE users SET avatar_blob = X'', type = 9 WHERE uid = 5"));
    EXPECT_FALSE(db->getUser(5)->hasAvatar()) << "an empty blob is no avatar";
    EXPECT_EQ(db->getUser(5)->type(), proto::UserType::normal) << "unknown types read as normal";
    EXPECT_FALSE(db->getUser(6).has_value());
    EXPECT_EQ(db->getAllUsers().size(), 2u);
}

TEST_F(PeopleTablesTest, ReconcileContactsDeletesOldUnlistedContacts) {
    // Resets the table to uids 1 and 3 at stamp 50 and uid 4 at stamp 150. The users' own stamp of
    // 1 plays no part; the cutoff is compared with the contact's stamp.
    const auto store = [&] {
        sql().exec(QStringLiteral("DELETE FROM contacts"));
        for (const auto& [uid, stamp] : {std::pair{1, 50}, {3, 50}, {4, 150}}) {
            db->upsertContact(contact(user(uid, 1, {}), stamp));
        }
    };
    store();
    // Uid 1 stays because it is listed, uid 4 because 150 is not older than 100, and uid 3 goes.
    // Uid 2 is listed but has no row, and reconciling does not create one.
    db->reconcileContacts({1, 2}, 100);
    EXPECT_EQ(uidsOf(db->getAllContacts()), (std::vector<std::int64_t>{1, 4}));

    store();
    // An empty list is not a no-op: nothing is protected, so each contact older than the cutoff
    // goes and only uid 4 is left.
    db->reconcileContacts({}, 100);
    EXPECT_EQ(uidsOf(db->getAllContacts()), (std::vector<std::int64_t>{4}));
}

TEST_F(PeopleTablesTest, ReconcileBindsTheKeptSetOnceHoweverLargeItIs) {
    // From here a statement on this connection may use at most 8 variables, so a placeholder per
    // kept uid would fail with 1000 of them.
    limitVariables(8);
    // Nine variables must be refused. If the limit had not taken hold, the rest of the test would
    // prove nothing.
    EXPECT_THROW(sql().query(QStringLiteral("SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9")),
                 SqliteException)
        << "the lowered limit must be in force";

    std::vector<std::int64_t> kept(1000);
    std::iota(kept.begin(), kept.end(), 1);
    std::vector<proto::GroupMember> members;
    // Two more rows than the kept list holds. With stamps of 10 against a cutoff of 100, only 1001
    // and 1002 may be deleted.
    for (std::int32_t uid = 1; uid <= 1002; ++uid) {
        members.push_back(member(uid, 10));
        db->upsertContact(contact(user(uid, 1, {}), 10));
    }
    db->upsertGroupMembers(9, members);

    db->reconcileContacts(kept, 100);
    db->reconcileGroupMembers(9, kept, 100);
    EXPECT_EQ(count(QStringLiteral("contacts")), 1000);
    EXPECT_EQ(count(QStringLiteral("group_members")), 1000);
    // begin() + 2 points at uid 3, so uids 3 to 1000 are deleted and 1 and 2 remain. This delete
    // works under the same limit of 8 variables.
    db->deleteGroupMembers(9, std::vector<std::int64_t>(kept.begin() + 2, kept.end()));
    EXPECT_EQ(uidsOf(db->getGroupMembers(9)), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(PeopleTablesTest, ContactsJoinTheirUsersAndStoreThemFirst) {
    db->upsertContact(contact(user(8, 3, QStringLiteral("Eve")), 20));
    // Adds a contact with no matching users row. An inner join would drop it from the result; it
    // has to come back without a user instead.
    sql().execute(QStringLiteral("INSERT INTO contacts (uid, last_updated) VALUES (9, 30)"));

    const auto contacts = db->getAllContacts();
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts.at(8).user().nickname(), QStringLiteral("Eve"));
    EXPECT_EQ(contacts.at(8).lastUpdated(), 20) << "the contact's stamp, not the user's";
    EXPECT_FALSE(contacts.at(9).hasUser()) << "a contact whose user was never stored";
    // The test never calls upsertUser, so this row can only come from upsertContact, which stores
    // the contact's user too.
    EXPECT_EQ(db->getUser(8)->nickname(), QStringLiteral("Eve"));

    db->deleteContact(8);
    EXPECT_EQ(db->getAllContacts().count(8), 0u);
    EXPECT_TRUE(db->getUser(8).has_value()) << "the user stays";
}

TEST_F(PeopleTablesTest, GroupsRoundTripWithoutTheirDescription) {
    auto stored = group(3, 1, QStringLiteral("Team"));
    stored.setDeleted(false);
    stored.setOwnerUid(4);
    stored.setMemberCount(12);
    stored.setMemberUpdated(99);
    stored.setMuteAll(true);
    stored.setHideMembers(false);
    stored.setHideHistoryMessages(true);
    stored.setAvatar(avatarWithFile(QStringLiteral("g")));
    // Copied before the description is set, so the final comparison holds only if the description
    // is dropped and the other fields come back unchanged.
    const auto expected = stored;
    stored.setDesc(QStringLiteral("about us"));
    db->upsertGroup(stored);

    EXPECT_EQ(db->getAllGroups().front(), expected);
}

TEST_F(PeopleTablesTest, MembersAreStoredUnderTheGivenGroup) {
    auto other = member(1, 5);
    // The member names group 99 while the call below names group 7; the argument has to win.
    other.setGid(99);
    auto gone = member(2, 5);
    gone.setDeleted(true);
    db->upsertGroupMembers(7, {other, gone});

    const auto rows = sql().query(QStringLiteral("SELECT DISTINCT gid FROM group_members"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().integer(QStringLiteral("gid")), 7);
    const auto members = db->getGroupMembers(7);
    EXPECT_EQ(uidsOf(members), (std::vector<std::int32_t>{1, 2})) << "deleted members included";
    // Members read back carry no gid, so callers must remember which group they asked for.
    EXPECT_TRUE(std::none_of(members.begin(), members.end(),
                             [](const proto::GroupMember& m) { return m.hasGid(); }));
}

TEST_F(PeopleTablesTest, ReconcileMembersTouchesOnlyTheGivenGroup) {
    db->upsertGroupMembers(1, {member(1, 50), member(2, 50), member(3, 150)});
    // Uid 1 is as old here as in group 1 and is not on the kept list either. It survives only if
    // the delete is limited to the given group.
    db->upsertGroupMembers(2, {member(1, 50)});
    db->reconcileGroupMembers(1, {2}, 100);
    EXPECT_EQ(uidsOf(db->getGroupMembers(1)), (std::vector<std::int32_t>{2, 3}));
    db->reconcileGroupMembers(1, {}, 100);
    EXPECT_EQ(uidsOf(db->getGroupMembers(1)), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(db->getGroupMembers(2).size(), 1u);
}

TEST_F(PeopleTablesTest, DeletingNoMembersRunsNoStatement) {
    db->upsertGroupMembers(1, {member(1, 5)});
    // Created after the upsert, so the insert does not add to the count.
    StatementCounter statements(sql());
    // An empty list means nothing to delete here, the opposite of reconcileGroupMembers, where an
    // empty list leaves old members unprotected.
    db->deleteGroupMembers(1, {});
    EXPECT_EQ(statements.count(), 0);
    EXPECT_EQ(db->getGroupMembers(1).size(), 1u);
}

TEST_F(PeopleTablesTest, DeletingAGroupTakesItsMembersAndMemberOffsetAlong) {
    // Both groups get the same data, so whatever is left of group 2 shows that deleting group 1
    // stayed within its own rows.
    for (std::int64_t gid : {1, 2}) {
        db->upsertGroup(group(static_cast<std::int32_t>(gid), 1, {}));
        db->upsertGroupMembers(gid, {member(1, 5), member(2, 5)});
        db->putSyncOffset(LocalDb::memberSyncKey(gid), 40);
    }
    // Pins the key's exact text, which the checks below spell out as a literal.
    EXPECT_EQ(LocalDb::memberSyncKey(1), QStringLiteral("members:1"));

    db->deleteGroup(1);
    EXPECT_FALSE(db->getSyncOffset(QStringLiteral("members:1")).has_value());
    EXPECT_TRUE(db->getGroupMembers(1).empty());
    ASSERT_EQ(db->getAllGroups().size(), 1u);
    EXPECT_EQ(db->getAllGroups().front().gid(), 2);
    EXPECT_EQ(db->getSyncOffset(QStringLiteral("members:2")), 40);

    // Clearing the members must drop the sync offset as well, just as deleting the group did.
    db->clearGroupMembers(2);
    EXPECT_TRUE(db->getGroupMembers(2).empty());
    EXPECT_FALSE(db->getSyncOffset(QStringLiteral("members:2")).has_value());
    EXPECT_EQ(db->getAllGroups().size(), 1u) << "clearing members keeps the group";
}

} // namespace TOVIK_UNITY_ID
} // namespace
