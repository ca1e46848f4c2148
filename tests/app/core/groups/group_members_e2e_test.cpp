// The group member lists against the simulator: listed with their roles and kept per group, the
// cache answering while the group's member stamp shows no change, hidden members refused to
// ordinary members, the full sweep's order and cleanup, and changes applied as deltas.

#include "app/core/db/local_db.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "tests/app/core/users/people_fixture.h"

#include <algorithm>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Tests how a client keeps the member list of a group and when it asks the service again. list()
// answers from the cached list while the group's member stamp lies below the stored offset and
// sweeps otherwise; applyDelta() merges single records, and forget() drops what is kept. Whether a
// sweep took place is read from the simulator's count of requests of the type below. The list
// object is shared: the tests hold on to one and watch sweeps and deltas change it. The database
// keeps its own rows and offset, so cleanup is checked there as well.
constexpr std::uint16_t kListGroupMembers = 52;

proto::GroupMember memberRecord(std::int64_t uid, std::int64_t stamp,
                                proto::GroupMemberRole role = proto::GroupMemberRole::normal,
                                bool deleted = false) {
    proto::GroupMember member;
    // The helpers take 64-bit ids while the record holds 32 bits, so only ids that fit come back
    // unchanged.
    member.setUid(static_cast<std::int32_t>(uid));
    member.setLastUpdated(stamp);
    member.setRole(role);
    member.setDeleted(deleted);
    return member;
}

std::vector<std::int64_t> uidsOf(const GroupMembersService::Members& members) {
    std::vector<std::int64_t> uids;
    for (const auto& member : members) {
        uids.push_back(member.uid());
    }
    return uids;
}

proto::UpdateGroupReq hideMembersRequest(std::int64_t gid) {
    proto::UpdateGroupReq request;
    request.setGid(static_cast<std::int32_t>(gid));
    request.setField(proto::UpdateGroupReqFieldHideMembers{true});
    return request;
}

class GroupMembersE2eTest : public test::PeopleTest {
protected:
    void SetUp() override {
        PeopleTest::SetUp();
        signInWired("alice", "alice123");
        teaRoom = groupNamed(QStringLiteral("Tea Room"))->gid();
    }

    // A missing offset reads as 0 here. A test that has to tell the two apart asks the database
    // itself.
    std::int64_t memberOffset() {
        return graph().db().getSyncOffset(db::LocalDb::memberSyncKey(teaRoom)).value_or(0);
    }
    int memberRequests() { return sim->requestCount(kListGroupMembers); }

    std::int64_t teaRoom = 0;
};

TEST_F(GroupMembersE2eTest, ListingShowsEveryMemberWithTheirRoleAndKeepsThem) {
    const auto shown = runTask(members().list(teaRoom));
    // A map, because this test is about who is listed with which role and not about the order.
    std::map<std::int64_t, proto::GroupMemberRole> roles;
    for (const auto& member : *shown) {
        roles[member.uid()] = member.role();
    }
    const std::map<std::int64_t, proto::GroupMemberRole> expected{
        {uidOf("alice"), proto::GroupMemberRole::owner},
        {uidOf("bob"), proto::GroupMemberRole::admin},
        {uidOf("carol"), proto::GroupMemberRole::normal},
        {uidOf("dave"), proto::GroupMemberRole::normal},
    };
    EXPECT_EQ(roles, expected);
    EXPECT_EQ(graph().db().getGroupMembers(teaRoom).size(), 4u);
    EXPECT_GT(memberOffset(), 0);
    // The members' profiles were refreshed.
    ASSERT_NE(users().user(uidOf("dave")), nullptr);
    EXPECT_EQ(users().user(uidOf("dave"))->nickname(), QStringLiteral("Dave"));
    // The same list object is handed out from then on.
    EXPECT_EQ(members().cached(teaRoom), shown);
}

TEST_F(GroupMembersE2eTest, TheCacheAnswersWhileTheMemberStampIsBelowTheStoredOffset) {
    const auto first = runTask(members().list(teaRoom));
    // The condition for the cached answer, asserted first so that a failure below means the rule
    // broke and not that the data did not fit. The comparison is strict.
    ASSERT_LT(groups().group(teaRoom)->memberUpdated(), memberOffset());
    const int requests = memberRequests();
    const auto second = runTask(members().list(teaRoom));
    EXPECT_EQ(memberRequests(), requests);
    EXPECT_EQ(second, first);

    // Not below: sweep (from the stored offset).
    graph().db().putSyncOffset(db::LocalDb::memberSyncKey(teaRoom),
                               groups().group(teaRoom)->memberUpdated());
    // The offset now equals the member stamp, so a stamp of 100 meets an offset of 100. That is
    // not below, and the listing costs one request.
    runTask(members().list(teaRoom));
    EXPECT_EQ(memberRequests(), requests + 1);
    EXPECT_EQ(first->size(), 4u);
}

TEST_F(GroupMembersE2eTest, AGroupTheGroupsServiceDoesNotHoldAlwaysSweeps) {
    // The lookup finds no group for any gid, so there is no member stamp to compare. The second
    // call sweeps too, although the first has already filled the list.
    GroupMembersService blind(graph(), users(), [](std::int64_t) { return nullptr; });
    const int requests = memberRequests();
    runTask(blind.list(teaRoom));
    runTask(blind.list(teaRoom));
    EXPECT_EQ(memberRequests(), requests + 2);
}

TEST_F(GroupMembersE2eTest, AFullSweepListsTheServicesOrderFirstAndDropsOldUnlistedMembers) {
    const auto shown = runTask(members().list(teaRoom));
    const auto listedOrder = uidsOf(*shown);
    const std::int64_t offset = memberOffset();
    // A member the service does not list: one changed at or after the final offset stays (after
    // the listed ones), an older one goes, here and in the database.
    members().applyDelta(teaRoom, memberRecord(7777, offset + 3600000));
    // Both members go into the cached list and, separately, into the database rows, so that the
    // cleanup can be seen in each. Stamp 1 is far below the final offset, while the margin of
    // 3600000 keeps 7777 above it even if the sweep ends on a later offset than the one read here.
    members().applyDelta(teaRoom, memberRecord(8888, 1));
    graph().db().upsertGroupMembers(teaRoom, {memberRecord(7777, offset + 3600000)});
    graph().db().upsertGroupMembers(teaRoom, {memberRecord(8888, 1)});
    // Without a stored offset the next sweep starts from the beginning. Only such a full sweep
    // names every member, so only then does a missing one count as gone.
    graph().db().deleteSyncOffset(db::LocalDb::memberSyncKey(teaRoom));

    runTask(members().list(teaRoom));
    auto expected = listedOrder;
    expected.push_back(7777);
    // "shown" was taken before the sweep and still has the result, so the sweep must change the
    // list in place. A screen holding it sees the new members.
    EXPECT_EQ(uidsOf(*shown), expected);
    std::vector<std::int64_t> stored = uidsOf(graph().db().getGroupMembers(teaRoom));
    // Sorted on both sides, so the check does not depend on the order in which the database
    // returns rows.
    std::sort(stored.begin(), stored.end());
    auto expectedStored = expected;
    std::sort(expectedStored.begin(), expectedStored.end());
    EXPECT_EQ(stored, expectedStored);
}

TEST_F(GroupMembersE2eTest, DeltasKeepTheNewerStampAndNeedACachedList) {
    const std::int64_t gid = 9090;
    members().applyDelta(gid, memberRecord(5, 10));
    // The delta found no list to change and was not kept for later. The empty answer is not kept
    // either: once rows are stored below, the next call returns them.
    EXPECT_TRUE(members().cached(gid)->empty());

    graph().db().upsertGroupMembers(gid, {memberRecord(5, 10), memberRecord(6, 10)});
    const auto list = members().cached(gid);
    ASSERT_EQ(list->size(), 2u);
    struct Case {
        const char* name;
        proto::GroupMember record;
        std::vector<std::int64_t> uidsAfter;
        proto::GroupMemberRole roleOf5;
    };
    // The cases build on each other and must stay in this order. Member 5 starts at stamp 10, so 9
    // is ignored and 10 is taken; 7 is then added, and 6 is removed because 12 is newer than its
    // 10. The admin role set in the second case therefore lasts to the end.
    const Case cases[] = {
        {"an older record is ignored",
         memberRecord(5, 9, proto::GroupMemberRole::admin),
         {5, 6},
         proto::GroupMemberRole::normal},
        {"an equal stamp replaces in place",
         memberRecord(5, 10, proto::GroupMemberRole::admin),
         {5, 6},
         proto::GroupMemberRole::admin},
        {"a new member is appended", memberRecord(7, 11), {5, 6, 7}, proto::GroupMemberRole::admin},
        {"an older removal is ignored",
         memberRecord(5, 9, proto::GroupMemberRole::normal, true),
         {5, 6, 7},
         proto::GroupMemberRole::admin},
        {"a removal drops the member",
         memberRecord(6, 12, proto::GroupMemberRole::normal, true),
         {5, 7},
         proto::GroupMemberRole::admin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        members().applyDelta(gid, c.record);
        // The same list object is read after each delta, so a delta that put a new list in its
        // place would fail here.
        EXPECT_EQ(uidsOf(*list), c.uidsAfter);
        EXPECT_EQ(list->front().role(), c.roleOf5);
    }
}

TEST_F(GroupMembersE2eTest, HiddenMembersAreRefusedToOrdinaryMembersWhoThenForgetTheList) {
    runTask(groups().updateGroup(hideMembersRequest(teaRoom)));
    ASSERT_TRUE(groups().group(teaRoom)->hideMembers());
    // The owner still sees them, by the usual cache rule.
    runTask(members().list(teaRoom));
    const int requests = memberRequests();
    // Only this second listing is counted. The one before it may sweep, since the group has just
    // been changed.
    runTask(members().list(teaRoom));
    EXPECT_EQ(memberRequests(), requests);

    test::SecondClient carol(*sim, *configs, wireAccountServices);
    carol.signIn("carol", "carol123");
    ASSERT_TRUE(waitUntil([&] { return settled(carol.graph()); }));
    auto& carolGroups = carol.graph().services().get<GroupsService>();
    auto& carolMembers = carol.graph().services().get<GroupMembersService>();
    ASSERT_TRUE(carolGroups.holds(teaRoom));
    ASSERT_TRUE(carolGroups.group(teaRoom)->hideMembers());
    auto& carolDb = carol.graph().db();
    // What carol stored before the members were hidden.
    carolDb.upsertGroupMembers(teaRoom, {memberRecord(uidOf("bob"), 1)});
    // An old row and an offset of 1 give carol something to forget. Without them the checks at the
    // end would pass on an empty database.
    carolDb.putSyncOffset(db::LocalDb::memberSyncKey(teaRoom), 1);

    // Asked twice to show that a refusal is not remembered: each attempt must reach the service
    // and be refused there. The stored row of bob must not be handed out in its place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int before = memberRequests();
        try {
            runTask(carolMembers.list(teaRoom));
            // Reached only when the listing returns normally, since a refusal leaves the block by
            // the exception.
            ADD_FAILURE() << "the listing was not refused";
        } catch (const RpcServerException& refusal) {
            EXPECT_EQ(refusal.code(), 403);
        }
        EXPECT_EQ(memberRequests(), before + 1);
    }
    // What the screens do on a 403: the list, its rows and its offset go.
    carolMembers.forget(teaRoom);
    EXPECT_TRUE(carolDb.getGroupMembers(teaRoom).empty());
    EXPECT_FALSE(carolDb.getSyncOffset(db::LocalDb::memberSyncKey(teaRoom)).has_value());
    // After forget() the cache still answers with a list, only an empty one, so a caller can read
    // it without checking for null first.
    EXPECT_TRUE(carolMembers.cached(teaRoom)->empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
