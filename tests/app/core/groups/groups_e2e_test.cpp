// The groups service against the simulator: the groups swept in the catch-up with a stored
// offset, single records with their stamps, finding a group it does not hold, and creating,
// renaming, leaving and dismissing groups.

#include "app/core/db/local_db.h"
#include "app/net/rpc_exceptions.h"
#include "tests/app/core/avatar_record.h"
#include "tests/app/core/users/people_fixture.h"

using namespace tovik;
using tovik::test::avatarWithFile;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Tests how the groups service keeps its records in step with the simulator and with the services
// beside it. Records come in by sweep, by single calls to applyGroup() or as answers to the
// client's own requests, and their stamp decides whether they are taken. A group that goes must
// also leave the database, the member rows and the dialog list, so the tests look in those places
// too. One fixture signs in alice, who owns Tea Room, and the other bob, an ordinary member.
// Sweeps are told apart by the stored offset: with one they bring changes, without one the whole
// list.
constexpr std::uint16_t kListGroups = 51;
const QString kTeaRoom = QStringLiteral("Tea Room");

// One stamp fills both lastUpdated and memberUpdated. A test that wants only one of them to move
// sets it afterwards.
proto::Group groupRecord(std::int64_t gid, std::int64_t stamp, bool deleted = false) {
    proto::Group group;
    group.setGid(static_cast<std::int32_t>(gid));
    group.setName(QStringLiteral("Group %1").arg(gid));
    group.setLastUpdated(stamp);
    group.setMemberUpdated(stamp);
    group.setDeleted(deleted);
    return group;
}

proto::GroupMember memberRecord(std::int64_t uid, std::int64_t stamp) {
    proto::GroupMember member;
    member.setUid(static_cast<std::int32_t>(uid));
    member.setLastUpdated(stamp);
    return member;
}

proto::UpdateGroupReq renameRequest(std::int64_t gid, const QString& name) {
    proto::UpdateGroupReq request;
    request.setGid(static_cast<std::int32_t>(gid));
    request.setField(proto::UpdateGroupReqFieldName{name});
    return request;
}

class GroupsE2eTest : public test::PeopleTest {
protected:
    std::int64_t storedOffset() {
        return graph().db().getSyncOffset(QStringLiteral("groups")).value_or(0);
    }
    // Looks in the database, while holds() asks the service's memory. The tests check both,
    // because a group left in only one of them would be gone or back after a restart.
    bool stored(std::int64_t gid) {
        for (const auto& group : graph().db().getAllGroups()) {
            if (group.gid() == gid) {
                return true;
            }
        }
        return false;
    }
    bool listed(const QString& dialogId) {
        return graph().dialogServices().dialogs.listed(dialogId) != nullptr;
    }
    static QString dialogOf(std::int64_t gid) { return QStringLiteral("G-%1").arg(gid); }
};

class AliceGroupsTest : public GroupsE2eTest {
protected:
    // The group is looked up by name because the simulator gives out the gid, and this works only
    // once alice is signed in and has her groups.
    void SetUp() override {
        GroupsE2eTest::SetUp();
        signInWired("alice", "alice123");
        teaRoom = groupNamed(kTeaRoom)->gid();
    }
    std::int64_t teaRoom = 0;
};

TEST_F(AliceGroupsTest, TheCatchUpSweepsTheGroupsAndStoresThemWithTheOffset) {
    const proto::Group* group = groups().group(teaRoom);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->ownerUid(), ownUid());
    EXPECT_EQ(group->memberCount(), 4);
    EXPECT_TRUE(stored(teaRoom));
    EXPECT_GT(storedOffset(), 0);
}

TEST_F(AliceGroupsTest, RecordsOfAHeldGroupKeepTheNewerStampAndDropTheMemberCacheOnlyOnChange) {
    const std::int64_t gid = 5150;
    ASSERT_TRUE(groups().applyGroup(groupRecord(gid, 100)));
    members().cached(gid);
    members().applyDelta(gid, memberRecord(1, 1)); // no list cached yet: nothing
    graph().db().upsertGroupMembers(gid, {memberRecord(1, 1)});
    ASSERT_EQ(members().cached(gid)->size(), 1u);
    // Kept to compare pointers later: the same one means that the cached list survived, another
    // that it was dropped and read again.
    const auto held = members().cached(gid);

    // An equal stamp is taken; the member list stays cached while its stamp is unchanged.
    auto same = groupRecord(gid, 100);
    same.setName(QStringLiteral("Renamed"));
    EXPECT_TRUE(groups().applyGroup(same));
    EXPECT_EQ(groups().group(gid)->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(members().cached(gid), held);

    // A changed member stamp drops the cached list (the stored rows stay).
    auto changed = groupRecord(gid, 100);
    // The group's own stamp stays at 100 and only the member stamp moves, from 100 to 150, so the
    // drop can be due to nothing else.
    changed.setMemberUpdated(150);
    EXPECT_TRUE(groups().applyGroup(changed));
    EXPECT_NE(members().cached(gid), held);

    // Older records are ignored, deletions among them.
    EXPECT_FALSE(groups().applyGroup(groupRecord(gid, 99)));
    EXPECT_FALSE(groups().applyGroup(groupRecord(gid, 50, true)));
    EXPECT_TRUE(groups().holds(gid));

    // A newer deletion purges the group, its stored rows and its member offset.
    graph().db().putSyncOffset(db::LocalDb::memberSyncKey(gid), 77);
    // Stamp 101 against the held 100. The offset stored just before has to go as well: if it
    // stayed, a later sweep of the members would start in the middle of a list that is no longer
    // there.
    EXPECT_TRUE(groups().applyGroup(groupRecord(gid, 101, true)));
    EXPECT_FALSE(groups().holds(gid));
    EXPECT_FALSE(stored(gid));
    EXPECT_TRUE(graph().db().getGroupMembers(gid).empty());
    EXPECT_FALSE(graph().db().getSyncOffset(db::LocalDb::memberSyncKey(gid)).has_value());
    // A deletion of a group that is not held is taken.
    EXPECT_TRUE(groups().applyGroup(groupRecord(6160, 1, true)));
}

TEST_F(AliceGroupsTest, AnIncrementalSweepRemovesNothingAndAFullOneRemovesWhatItDidNotList) {
    const std::int64_t offset = storedOffset();
    ASSERT_GT(offset, 0);
    // These two groups exist only on this client, so no sweep will ever list them. Their stamps
    // lie on either side of the limit: with an offset of 1000 they are 999 and 1000.
    groups().applyGroup(groupRecord(7001, offset - 1));
    groups().applyGroup(groupRecord(7002, offset));
    // Starts from the stored offset and so lists only what changed since. That a group is missing
    // from the answer says nothing about whether it still exists.
    runTask(groups().loadGroups());
    EXPECT_TRUE(groups().holds(7001));
    EXPECT_TRUE(groups().holds(7002));

    // From offset 0: the unlisted group below the final offset goes, the one at it stays.
    graph().db().deleteSyncOffset(QStringLiteral("groups"));
    runTask(groups().loadGroups());
    // Nothing changed on the service, so the full sweep ends on the same offset. The limit is
    // therefore the one that the two stamps were chosen for.
    EXPECT_EQ(storedOffset(), offset);
    EXPECT_FALSE(groups().holds(7001));
    EXPECT_FALSE(stored(7001));
    // The group is not only dropped but also marked as disbanded, in the same way as one dismissed
    // by its owner.
    EXPECT_TRUE(disbanded().contains(7001));
    EXPECT_TRUE(groups().holds(7002));
    EXPECT_TRUE(groups().holds(teaRoom));
}

TEST_F(AliceGroupsTest, EnsuringAGroupTheServiceNeverListsSweepsTwiceTheSecondTimeInFull) {
    const std::int64_t stale = 7003;
    // A marker for the kind of sweep: unknown to the service and with stamp 1, it outlives an
    // incremental sweep and goes in a full one.
    groups().applyGroup(groupRecord(stale, 1));
    const int requests = sim->requestCount(kListGroups);
    const int sweeps = groups().sweeps();
    runTask(groups().ensureGroup(424242));
    // The first sweep asks for changes only. As the gid is still missing after it, the second
    // starts from 0, in case the group is older than the offset. After that the search ends
    // without an exception.
    EXPECT_EQ(groups().sweeps() - sweeps, 2);
    EXPECT_EQ(sim->requestCount(kListGroups) - requests, 2);
    // Only a sweep from offset 0 removes the stale group.
    EXPECT_FALSE(groups().holds(stale));

    // A held group, and gids of 0 or below, need no sweep.
    runTask(groups().ensureGroup(teaRoom));
    runTask(groups().ensureGroup(0));
    runTask(groups().ensureGroup(-3));
    // Still measured from the count before the first call, so 2 means that these three calls added
    // none.
    EXPECT_EQ(groups().sweeps() - sweeps, 2);
}

TEST_F(AliceGroupsTest, ASweepFailureIsSwallowed) {
    sim->faults().script(kListGroups, gwsim::FaultScript{.status = 500});
    // The failure stays inside the sweep, so the caller is not told. The groups held before must
    // remain: an answer that failed is not an empty list.
    EXPECT_NO_THROW(runTask(groups().loadGroups()));
    EXPECT_TRUE(groups().holds(teaRoom));
}

TEST_F(AliceGroupsTest, CreatingAGroupListsItAndItsDialog) {
    std::vector<std::int64_t> invited{uidOf("bob"), uidOf("carol")};
    const auto created =
        runTask(groups().createGroup(QStringLiteral("Book Club"), std::move(invited)));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->name(), QStringLiteral("Book Club"));
    // Checked without waiting: by the time the task ends, the answer must already be in the
    // service, in the database and in the dialog list.
    ASSERT_TRUE(groups().holds(created->gid()));
    EXPECT_EQ(groups().group(created->gid())->ownerUid(), ownUid());
    EXPECT_TRUE(stored(created->gid()));
    EXPECT_TRUE(listed(dialogOf(created->gid())));
}

TEST_F(AliceGroupsTest, RenamingAppliesTheAnswerAndARefusalChangesNothing) {
    const auto renamed = runTask(groups().updateGroup(renameRequest(teaRoom, "Tea House")));
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(groups().group(teaRoom)->name(), QStringLiteral("Tea House"));
    // Relies on Tea Room being the first row that the database returns.
    EXPECT_EQ(graph().db().getAllGroups().front().name(), QStringLiteral("Tea House"));

    // The service refuses an empty name. The refusal arrives as an exception and not as an empty
    // result, and the old name must stay in place.
    EXPECT_THROW(runTask(groups().updateGroup(renameRequest(teaRoom, ""))), RpcServerException);
    EXPECT_EQ(groups().group(teaRoom)->name(), QStringLiteral("Tea House"));
}

TEST_F(AliceGroupsTest, AGroupAvatarIsUploadedUnderTheGroupsPrefix) {
    QString usedPrefix;
    // Replaces the real upload, so the test sees the prefix and decides the avatar that comes
    // back. The parameters are taken by value, which lets the coroutine own them for as long as it
    // runs.
    groups().setAvatarUploader([&](QByteArray, QString prefix) -> QCoro::Task<proto::Avatar> {
        usedPrefix = prefix;
        co_return avatarWithFile(QStringLiteral("g-avatar"));
    });
    const auto updated = runTask(groups().updateAvatar(teaRoom, QByteArray("png")));
    EXPECT_EQ(usedPrefix, QStringLiteral("avatar:group:") + QString::number(teaRoom));
    ASSERT_TRUE(updated.has_value());
    // The uploaded file must end up in the held record, so the answer to the update was applied
    // and not only returned.
    EXPECT_EQ(groups().group(teaRoom)->avatar().loRes().file().fileId(),
              QStringLiteral("g-avatar"));
}

TEST_F(AliceGroupsTest, TheOwnerCannotLeaveButDismissesTheGroup) {
    // A refused leave must not remove the group on this client, or the owner would lose sight of a
    // group that still exists.
    EXPECT_THROW(runTask(groups().leaveGroup(teaRoom)), RpcServerException);
    EXPECT_TRUE(groups().holds(teaRoom));

    runTask(groups().dismissGroup(teaRoom));
    EXPECT_FALSE(groups().holds(teaRoom));
    EXPECT_FALSE(stored(teaRoom));
}

TEST_F(AliceGroupsTest, AGroupDisbandedRemotelyComesBackWhenItIsStoredAgain) {
    ASSERT_TRUE(listed(dialogOf(teaRoom)));
    std::vector<std::int64_t> told;
    graph().onGroupDisbanded = [&](std::int64_t gid) { told.push_back(gid); };
    disbanded().tearDown(teaRoom);
    // Exactly one entry: a single teardown tells the listener once.
    EXPECT_EQ(told, std::vector<std::int64_t>{teaRoom});
    EXPECT_FALSE(listed(dialogOf(teaRoom)));
    EXPECT_TRUE(disbanded().contains(teaRoom));

    // The teardown took away the dialog but left the record with the service, so it can still be
    // read here. It is copied, so that the new stamp does not alter the held record before
    // applyGroup() compares the two.
    auto record = *groups().group(teaRoom);
    record.setLastUpdated(record.lastUpdated() + 1);
    EXPECT_TRUE(groups().applyGroup(record));
    // Taking a record that is not a deletion lifts the mark. While the mark stands, the group's
    // dialogs are kept out of the list.
    EXPECT_FALSE(disbanded().contains(teaRoom));
    // The dialog list takes the group's dialogs again.
    graph().db().deleteSyncOffset(QStringLiteral("dialogs"));
    // The dialog itself did not change, so a sweep from the stored offset would not have to list
    // it again. With the offset deleted just before, the whole list comes back.
    runTask(graph().dialogServices().dialogs.loadDialogs());
    EXPECT_TRUE(listed(dialogOf(teaRoom)));
}

// The same group seen by a member who does not own it, so leaving is allowed here and a dismissal
// has to come from someone else.
class BobGroupsTest : public GroupsE2eTest {
protected:
    void SetUp() override {
        GroupsE2eTest::SetUp();
        signInWired("bob", "bob12345");
        teaRoom = groupNamed(kTeaRoom)->gid();
    }
    std::int64_t teaRoom = 0;
};

TEST_F(BobGroupsTest, AMemberLeavesAGroup) {
    runTask(groups().leaveGroup(teaRoom));
    EXPECT_FALSE(groups().holds(teaRoom));
    EXPECT_FALSE(stored(teaRoom));
}

TEST_F(BobGroupsTest, ADismissalByTheOwnerTearsTheGroupDownLive) {
    // Without this wait the last check could pass simply because the dialog had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return listed(dialogOf(teaRoom)); }));
    test::SecondClient alice(*sim, *configs, wireAccountServices);
    alice.signIn("alice", "alice123");
    auto& aliceGroups = alice.graph().services().get<GroupsService>();
    ASSERT_TRUE(waitUntil([&] { return aliceGroups.holds(teaRoom); }));
    runTask(aliceGroups.dismissGroup(teaRoom));
    // The task above ends on alice's side. Bob's client hears of the dismissal on its own and
    // sends no request for it here, so the mark is waited for, and the group and its dialog must
    // be gone once it is set.
    ASSERT_TRUE(waitUntil([&] { return disbanded().contains(teaRoom); }));
    EXPECT_FALSE(groups().holds(teaRoom));
    EXPECT_FALSE(listed(dialogOf(teaRoom)));
}

} // namespace TOVIK_UNITY_ID
} // namespace
