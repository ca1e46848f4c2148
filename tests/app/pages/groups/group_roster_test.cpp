// The rights of a group's viewer and the roster's states and loads, as tables.

#include "app/net/rpc_exceptions.h"
#include "app/pages/groups/group_rights.h"
#include "app/pages/groups/group_roster.h"
#include "tests/support/run_task.h"
#include "vexo/src/async/promise.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using Role = proto::GroupMemberRole;

// Puts together the facts that the rights functions decide from, so that each row of a table names
// just its own combination.
GroupViewer viewerOf(bool hides, bool owner, std::optional<Role> listed, RosterAccess access,
                     bool known = true) {
    GroupViewer viewer;
    viewer.groupKnown = known;
    viewer.hidesMembers = hides;
    viewer.owner = owner;
    viewer.listedRole = listed;
    viewer.roster = access;
    return viewer;
}

TEST(GroupRightsTest, AdminRightsAndHiddenListFollowRoleAndRosterState) {
    struct Case {
        const char* name;
        GroupViewer viewer;
        bool admin;
        // Three answers: true is hidden, false is shown, and no value means it cannot be said yet
        // because a hiding group has not answered.
        std::optional<bool> hidden;
        bool manageNormal;
        bool manageAdmin;
    };
    // An owner has the rights before any answer. In a hiding group a listed admin role counts only
    // once the roster is confirmed, while in an open group the cached role is enough. A group not
    // known yet is treated like an open one, even with its hiding flag set.
    const Case cases[] = {
        {"owner of a hiding group before any answer",
         viewerOf(true, true, {}, RosterAccess::unknown), true, false, true, true},
        {"admin of a hiding group before the answer",
         viewerOf(true, false, Role::admin, RosterAccess::unknown), false, std::nullopt, false,
         false},
        {"admin of a hiding group, confirmed",
         viewerOf(true, false, Role::admin, RosterAccess::confirmed), true, false, true, true},
        {"member of a hiding group, refused", viewerOf(true, false, {}, RosterAccess::denied),
         false, true, false, false},
        {"member of a hiding group, confirmed (flag just turned on)",
         viewerOf(true, false, Role::normal, RosterAccess::confirmed), false, true, false, false},
        {"member of a hiding group, failed",
         viewerOf(true, false, Role::normal, RosterAccess::failed), false, std::nullopt, false,
         false},
        {"member of an open group, cached list",
         viewerOf(false, false, Role::normal, RosterAccess::unknown), false, false, false, false},
        {"admin of an open group, cached list",
         viewerOf(false, false, Role::admin, RosterAccess::unknown), true, false, true, true},
        {"group not known yet: not hidden, no owner rights",
         viewerOf(true, false, Role::admin, RosterAccess::unknown, false), true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(viewerIsAdmin(c.viewer), c.admin);
        EXPECT_EQ(membersHiddenFrom(c.viewer), c.hidden);
        EXPECT_EQ(canManageMember(c.viewer, Role::normal), c.manageNormal);
        EXPECT_EQ(canManageMember(c.viewer, Role::admin), c.manageAdmin);
        EXPECT_FALSE(canManageMember(c.viewer, Role::owner)) << "nobody acts on the owner's row";
    }
}

TEST(GroupRightsTest, SheetOffersRoleChangesToTheOwnerOnly) {
    using A = GroupMemberAction;
    struct Case {
        bool memberIsAdmin;
        bool viewerIsOwner;
        std::vector<A> actions;
    };
    const Case cases[] = {
        {false, true, {A::setAdmin, A::remove}},
        {true, true, {A::cancelAdmin, A::remove}},
        {true, false, {A::remove}},
        {false, false, {A::remove}},
    };
    for (const Case& c : cases) {
        // Vectors compare in order, so this also fixes the order in which the sheet lists its
        // actions.
        EXPECT_EQ(memberSheetActions(c.memberIsAdmin, c.viewerIsOwner), c.actions)
            << c.memberIsAdmin << c.viewerIsOwner;
    }
}

TEST(GroupRightsTest, PreviewShowsFourTilesThenPlusKOrTheAdminsIconTile) {
    struct Case {
        int count;
        bool admin;
        int tiles;
        // The number left over after the tiles, so 9 members give 4 tiles and 5 more. Zero stands
        // for the administrator's icon tile when nobody is left over, and no value means there is
        // no extra tile.
        std::optional<int> more;
    };
    const Case cases[] = {
        {4, true, 4, 0},
        {4, false, 4, std::nullopt},
        {9, false, 4, 5},
        {9, true, 4, 5},
        {5, false, 4, 1},
        {0, true, 0, 0},
        {2, false, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const MemberPreview preview = memberPreview(c.count, c.admin);
        EXPECT_EQ(preview.tiles, c.tiles) << c.count;
        EXPECT_EQ(preview.more, c.more) << c.count << " admin " << c.admin;
    }
}

TEST(GroupRightsTest, DetailOffersOnlyAdminVisibleTagAndExitByRole) {
    // The owner gets everything while the roster is still unknown, so the offers do not wait for
    // the list.
    const auto owner = groupDetailOffers(viewerOf(true, true, {}, RosterAccess::unknown));
    EXPECT_TRUE(owner.adminSettings);
    EXPECT_TRUE(owner.onlyAdminVisibleTag);
    EXPECT_TRUE(owner.disband);
    const auto admin =
        groupDetailOffers(viewerOf(true, false, Role::admin, RosterAccess::confirmed));
    EXPECT_TRUE(admin.adminSettings);
    EXPECT_TRUE(admin.onlyAdminVisibleTag);
    EXPECT_FALSE(admin.disband);
    // The tag tells administrators that others cannot see the list, so it has no place in an open
    // group, even for an administrator.
    const auto openAdmin =
        groupDetailOffers(viewerOf(false, false, Role::admin, RosterAccess::confirmed));
    EXPECT_FALSE(openAdmin.onlyAdminVisibleTag);
    const auto member = groupDetailOffers(viewerOf(true, false, {}, RosterAccess::denied));
    EXPECT_FALSE(member.adminSettings);
    EXPECT_FALSE(member.onlyAdminVisibleTag);
    EXPECT_FALSE(member.disband);
}

// A group and a service whose answers the test gives one at a time.
class ScriptedRoster {
public:
    // Differs from the default owner, uid 1, so the viewer is an ordinary member unless a test
    // passes this uid as the owner.
    static constexpr std::int64_t kSelf = 7;

    explicit ScriptedRoster(bool hides, std::vector<proto::GroupMember> cachedMembers = {},
                            std::int64_t owner = 1) {
        group.setGid(40);
        group.setOwnerUid(static_cast<std::int32_t>(owner));
        group.setHideMembers(hides);
        // The starting stamp. Tests raise it to signal that the members changed, and compare it
        // with the stamp the roster last loaded for.
        group.setMemberUpdated(100);
        cache = std::move(cachedMembers);
    }

    // The callbacks read this object's fields at each call, so a test can change them between
    // steps. They hold `this`, so the script must be declared before the roster and outlive it.
    GroupRosterSource source() {
        GroupRosterSource source;
        source.group = [this] { return known ? &group : nullptr; };
        source.selfUid = [] { return kSelf; };
        source.catchUps = [this] { return catchUps; };
        source.cached = [this] { return cache; };
        source.storedRole = [this] { return storedRole; };
        source.list = [this]() { return answer(); };
        source.forget = [this] {
            ++forgets;
            // Clearing the cache as well makes a forgotten roster stay gone if it is read again.
            cache.clear();
        };
        return source;
    }

    QCoro::Task<GroupRosterSource::Members> answer() {
        ++requests;
        vexo::Promise<GroupRosterSource::Members> reply;
        // The stored copy shares its state with the local promise, so completing it from succeed()
        // or fail() resumes the await below.
        pending.push_back(reply);
        co_return co_await reply.result();
    }
    // Answers the oldest open request and lets the roster react. At least one request must be
    // pending, which tests assert where it is not obvious.
    void succeed(std::vector<proto::GroupMember> members) {
        auto reply = pending.front();
        // Removed before it is completed, because the roster may respond by sending its next
        // request, which adds to this same vector.
        pending.erase(pending.begin());
        reply.complete(std::move(members));
        settle();
    }
    void fail(std::exception_ptr failure) {
        auto reply = pending.front();
        pending.erase(pending.begin());
        reply.fail(std::move(failure));
        settle();
    }
    static void settle() {
        // An answer travels through more than one coroutine, and each may resume in a later round
        // of the event loop.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    proto::Group group;
    bool known = true;
    int catchUps = 0;
    std::vector<proto::GroupMember> cache;
    std::optional<Role> storedRole;
    int requests = 0;
    int forgets = 0;
    std::vector<vexo::Promise<GroupRosterSource::Members>> pending;
};

proto::GroupMember memberOf(std::int64_t uid, Role role = Role::normal) {
    proto::GroupMember member;
    member.setUid(static_cast<std::int32_t>(uid));
    member.setRole(role);
    return member;
}

// The code is what matters to the roster: 403 means the list is refused, and the tests use 500 for
// an ordinary failure.
std::exception_ptr refusalOf(int code) {
    return std::make_exception_ptr(RpcServerException(52, code));
}

TEST(GroupRosterTest, EndOfLoadGivesTheStateTheAnswerAndTheGroupCallFor) {
    enum class Answer { members, forbidden, failure };
    struct Case {
        const char* name;
        bool hides;
        bool cached;
        Answer answer;
        RosterAccess access;
        int membersAfter;
        bool forgotten;
    };
    // A 403 denies only in a hiding group. Any failure in an open group with cached members leaves
    // them in place and the state unknown, while a hiding group reports the failure even though
    // its two cached members remain.
    const Case cases[] = {
        {"hiding group, 403: denied and cache forgotten", true, true, Answer::forbidden,
         RosterAccess::denied, 0, true},
        {"open group, 403 with cached members: they stay", false, true, Answer::forbidden,
         RosterAccess::unknown, 2, false},
        {"open group, failure with nothing cached", false, false, Answer::failure,
         RosterAccess::failed, 0, false},
        {"hiding group, failure with cached members", true, true, Answer::failure,
         RosterAccess::failed, 2, false},
        {"open group, failure with cached members: they stay", false, true, Answer::failure,
         RosterAccess::unknown, 2, false},
        {"success", true, false, Answer::members, RosterAccess::confirmed, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cached roster has two members, the owner and the viewer with the normal role, which
        // is where the counts of 2 in the table come from.
        ScriptedRoster script(c.hides, c.cached ? std::vector{memberOf(1, Role::owner),
                                                              memberOf(ScriptedRoster::kSelf)}
                                                : std::vector<proto::GroupMember>{});
        GroupRoster roster(script.source(), script.group);
        // Loading means that there is nothing to show yet, so it is true before the first request
        // when the cache is empty and false when it is not.
        EXPECT_EQ(roster.loading(), !c.cached);
        roster.load();
        // Checked first, since answering takes the front of `pending` and needs an entry there.
        ASSERT_EQ(script.pending.size(), 1u);
        switch (c.answer) {
        case Answer::members:
            script.succeed({memberOf(1, Role::owner), memberOf(2), memberOf(3)});
            break;
        case Answer::forbidden:
            script.fail(refusalOf(403));
            break;
        case Answer::failure:
            script.fail(refusalOf(500));
            break;
        }
        EXPECT_EQ(roster.access(), c.access);
        EXPECT_EQ(static_cast<int>(roster.members().size()), c.membersAfter);
        EXPECT_EQ(script.forgets, c.forgotten ? 1 : 0);
        // The error is kept only in the failed state; an open group that falls back on its cached
        // members does not report it.
        EXPECT_EQ(roster.failure() != nullptr, c.access == RosterAccess::failed);
        EXPECT_FALSE(roster.loading());
        // The stamp counts as loaded even after a failure, so later notifications with the same
        // stamp do not repeat the request.
        EXPECT_EQ(roster.loadedStamp(), 100);
    }
}

TEST(GroupRosterTest, ALaterFailureKeepsTheConfirmedListButA403HidesIt) {
    // The viewer owns this group, which shows that a refusal from the server hides the list even
    // from an owner.
    ScriptedRoster script(true, {}, ScriptedRoster::kSelf);
    GroupRoster roster(script.source(), script.group);
    roster.load();
    script.succeed({memberOf(ScriptedRoster::kSelf, Role::owner), memberOf(2)});
    ASSERT_EQ(roster.access(), RosterAccess::confirmed);
    roster.load();
    // Once a list is confirmed, an ordinary failure changes neither the state nor the two members,
    // unlike a failure on the first load.
    script.fail(refusalOf(500));
    EXPECT_EQ(roster.access(), RosterAccess::confirmed);
    EXPECT_EQ(roster.members().size(), 2u);
    roster.load();
    script.fail(refusalOf(403));
    EXPECT_EQ(roster.access(), RosterAccess::denied);
    EXPECT_TRUE(roster.members().empty());
    roster.load();
    script.succeed({memberOf(2)});
    EXPECT_EQ(roster.access(), RosterAccess::confirmed) << "a later success replaces denied";
}

TEST(GroupRosterTest, RetryAfterAFailureShowsThePlaceholderAgainUntilTheAnswer) {
    ScriptedRoster script(true, {});
    GroupRoster roster(script.source(), script.group);
    roster.load();
    script.fail(refusalOf(500));
    ASSERT_EQ(roster.access(), RosterAccess::failed);
    // Starting the retry puts the failed state back to unknown at once, before any answer, and
    // that brings the placeholder back.
    roster.load();
    EXPECT_EQ(roster.access(), RosterAccess::unknown);
    EXPECT_TRUE(rosterPlaceholder(roster.viewer(), roster.members().empty()));
    // The answer lists the viewer as an administrator, so one load both removes the placeholder
    // and grants the rights.
    script.succeed({memberOf(ScriptedRoster::kSelf, Role::admin)});
    EXPECT_FALSE(rosterPlaceholder(roster.viewer(), roster.members().empty()));
    EXPECT_TRUE(viewerIsAdmin(roster.viewer()));
}

TEST(GroupRosterTest, NotificationsLoadOncePerStampAndOnceMoreWhenItMoved) {
    ScriptedRoster script(false, {});
    GroupRoster roster(script.source(), script.group);
    roster.load();
    for (int i = 0; i < 20; ++i) {
        // The running load was started for stamp 100 and the group still has 100, so there is
        // nothing new to ask for.
        roster.onSession(); // a busy account while the first load is slow
    }
    EXPECT_EQ(script.requests, 1) << "no request per notification";
    // Moves the stamp while the first request is open. The roster must not send a second one
    // alongside it, but has to remember that its answer will be out of date.
    script.group.setMemberUpdated(200);
    for (int i = 0; i < 20; ++i) {
        roster.onSession();
    }
    EXPECT_EQ(script.requests, 1);
    // The first answer belongs to stamp 100 and the group is now at 200, so finishing it starts
    // exactly one more load, whatever the number of notifications.
    script.succeed({memberOf(1)});
    EXPECT_EQ(script.requests, 2) << "one more load for the moved stamp";
    script.succeed({memberOf(1), memberOf(2)});
    EXPECT_EQ(roster.loadedStamp(), 200);
    roster.onSession();
    EXPECT_EQ(script.requests, 2) << "nothing moved";
}

TEST(GroupRosterTest, ARefusedMemberAsksAgainAfterACatchUpOrOnceStoredAsAdmin) {
    ScriptedRoster script(true, {});
    GroupRoster roster(script.source(), script.group);
    roster.load();
    script.fail(refusalOf(403));
    ASSERT_EQ(membersHiddenFrom(roster.viewer()), std::optional<bool>(true));
    // Nothing has changed since the refusal, so a notification alone must not send the same
    // request again.
    roster.onSession();
    EXPECT_EQ(script.requests, 1);
    // The counter differs from its value at the refused load, which is reason enough to ask once
    // more.
    script.catchUps = 1;
    roster.onSession();
    EXPECT_EQ(script.requests, 2) << "after a catch-up";
    script.fail(refusalOf(403));
    // The second refusal was given at the current catch-up count, so the roster rests again.
    roster.onSession();
    EXPECT_EQ(script.requests, 2);
    // The server may now answer differently, so a stored admin role starts a load although neither
    // the stamp nor the catch-up count moved.
    script.storedRole = Role::admin;
    roster.onSession();
    EXPECT_EQ(script.requests, 3) << "the stored roles made them an administrator";
    script.succeed({memberOf(ScriptedRoster::kSelf, Role::admin)});
    EXPECT_EQ(roster.access(), RosterAccess::confirmed);
}

TEST(GroupRosterTest, AGroupMissingFromTheMapCountsAsNotHiding) {
    ScriptedRoster script(true, {memberOf(ScriptedRoster::kSelf, Role::admin)},
                          ScriptedRoster::kSelf);
    // The scripted group hides its members and belongs to the viewer, but the source now returns
    // null for it, so the roster can see neither fact.
    script.known = false;
    GroupRoster roster(script.source(), std::nullopt);
    const GroupViewer viewer = roster.viewer();
    EXPECT_FALSE(viewer.owner) << "no owner rights for a group not known yet";
    EXPECT_EQ(membersHiddenFrom(viewer), std::optional<bool>(false));
    roster.load();
    // With its hiding flag out of sight the group is handled as an open one, so the refusal leaves
    // the cached member in place instead of denying the list.
    script.fail(refusalOf(403));
    EXPECT_EQ(roster.access(), RosterAccess::unknown) << "cached members of an open group stay";
    EXPECT_EQ(roster.members().size(), 1u);
}

TEST(GroupRosterTest, ReloadWaitsForTheRunningLoadAndTheOneAfterIt) {
    ScriptedRoster script(false, {});
    GroupRoster roster(script.source(), script.group);
    roster.load();
    bool done = false;
    // The lambda must be a named variable that outlives the task, because the coroutine reads its
    // captures from the lambda object after each suspension.
    auto waiting = [&]() -> QCoro::Task<void> {
        co_await roster.reload();
        done = true;
    };
    // Runs up to the await inside reload() while the first request is still open, so the reload
    // has to queue behind it.
    auto task = waiting();
    script.succeed({memberOf(1)});
    // The first answer may predate whatever the caller wants to see, so it must not complete the
    // reload.
    EXPECT_FALSE(done);
    // Finishing the first load has started the second, and that is the one the waiting caller
    // depends on.
    ASSERT_EQ(script.pending.size(), 1u);
    script.succeed({memberOf(1), memberOf(2)});
    // The waiting coroutine may resume a few event rounds after the answer, so the test polls for
    // it instead of checking once.
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(roster.members().size(), 2u);
}

} // namespace TOVIK_UNITY_ID
} // namespace
