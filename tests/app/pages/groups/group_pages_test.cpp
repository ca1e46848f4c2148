// The group pages' widgets over a scripted account: the member list with its rows and the
// sheet a long press opens, and the detail page of a member from whom the list is hidden.

#include "app/net/rpc_exceptions.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/dialogs.h"
#include "tests/app/pages/groups/fake_groups_account.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeGroupsAccount;

namespace {
namespace TOVIK_UNITY_ID {

proto::GroupMember pageMemberOf(std::int64_t uid, proto::GroupMemberRole role) {
    proto::GroupMember member;
    member.setUid(static_cast<std::int32_t>(uid));
    member.setRole(role);
    return member;
}

// The sheet opens on the press; the release follows so that QTest's record of held buttons
// does not leak a held right button into later tests in the same process.
void rightPress(QWidget& row) {
    QTest::mousePress(&row, Qt::RightButton, {}, row.rect().center());
    QTest::mouseRelease(&row, Qt::RightButton, {}, row.rect().center());
}

// A group that hides its members, seen by the uid passed in: 1 is the owner, 2 an administrator
// and 3 an ordinary member.
struct GroupPagesFixture {
    explicit GroupPagesFixture(std::int64_t self) {
        account->self = self;
        proto::Group group;
        group.setGid(9);
        group.setName(QStringLiteral("Tea"));
        group.setOwnerUid(1);
        // With hiding on, what a viewer other than the owner may see depends on the answer to the
        // list request, not just on the stored group.
        group.setHideMembers(true);
        group.setMemberUpdated(3);
        account->groups[9] = group;
        account->listed = {pageMemberOf(1, proto::GroupMemberRole::owner),
                           pageMemberOf(2, proto::GroupMemberRole::admin),
                           pageMemberOf(3, proto::GroupMemberRole::normal)};
        context.account = [this] { return account; };
        context.push = [this](vexo::ScreenPtr screen) {
            // Keeps the screen alive for inspection without showing it. Its result stays open
            // until the test pops it, so the page goes on waiting for an answer.
            pushed.push_back(screen);
            return screen->resultState();
        };
        context.tell = [](auto) {};
        window.resize(420, 800);
    }
    void show(vexo::Screen& screen) {
        screen.buildPresenter(&window)->setGeometry(window.rect());
        tovik::test::showActive(window);
        // Several rounds let the list request started by the page finish and its rows be laid out
        // before the test looks at them.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }

    std::shared_ptr<FakeGroupsAccount> account = std::make_shared<FakeGroupsAccount>();
    GroupsContext context;
    std::vector<vexo::ScreenPtr> pushed;
    QWidget window;
};

TEST(GroupPagesTest, MemberListShowsEveryMemberAndOpensActionsOnlyWhereAllowed) {
    GroupPagesFixture f(1);
    GroupMemberPage page(f.context, 9);
    f.show(page);
    for (const std::int64_t uid : {1, 2, 3}) {
        QWidget* row = page.view()->row(uid);
        ASSERT_NE(row, nullptr) << uid;
        EXPECT_TRUE(row->isVisible()) << uid;
        EXPECT_GT(row->height(), 30) << uid;
    }
    // The owner's row comes first, while `pushed` is still empty, so the single entry expected
    // after the second press can only come from row 2.
    rightPress(*page.view()->row(1));
    EXPECT_TRUE(f.pushed.empty()) << "nobody acts on the owner's row";
    rightPress(*page.view()->row(2));
    ASSERT_EQ(f.pushed.size(), 1u);
    // The cast only borrows the sheet; `pushed` goes on owning it.
    auto* sheet = dynamic_cast<ActionSheet*>(f.pushed.front().get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->level().actions.size(), 2u);
    // The viewer owns the group and uid 2 is already an administrator, so the role action takes
    // the right away instead of granting it.
    EXPECT_EQ(sheet->level().actions[0].label, QStringLiteral("Cancel Admin"));
    EXPECT_EQ(sheet->level().actions[1].label, QStringLiteral("Remove from group"));
    EXPECT_TRUE(sheet->level().actions[1].danger);
}

TEST(GroupPagesTest, AMemberRefusedTheListSeesItHiddenAndMayOnlyLeave) {
    GroupPagesFixture f(3);
    // Set before the page is shown, because the request goes out during show(). On a group that
    // hides its members, code 403 counts as a refusal and not as a passing failure.
    f.account->listFailure = std::make_exception_ptr(RpcServerException(52, 403));
    GroupDetailPage page(f.context, f.account->groups[9]);
    f.show(page);
    EXPECT_NE(page.view()->part(QStringLiteral("group-members-hidden")), nullptr);
    // Muting everyone and editing the avatar belong to administrators, so an ordinary member's
    // page leaves these parts out altogether.
    EXPECT_EQ(page.view()->part(QStringLiteral("group-mute-all")), nullptr);
    EXPECT_EQ(page.view()->part(QStringLiteral("group-avatar-edit")), nullptr);
    // A refusal must also drop the stored members, or a later visit could show the hidden list
    // from the cache.
    EXPECT_TRUE(f.account->log.contains(QStringLiteral("forget")));
    ASSERT_NE(page.view()->part(QStringLiteral("group-exit")), nullptr);
    tovik::test::click(*page.view()->part(QStringLiteral("group-exit")));
    ASSERT_EQ(f.pushed.size(), 1u);
    auto* question = dynamic_cast<TovikDialog*>(f.pushed.front().get());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Leave this group?"));
    question->pop(); // unanswered: nothing happens
    // Gives the page's waiting coroutine a chance to resume after the pop, so a request sent by
    // mistake would already be in the log.
    QApplication::processEvents();
    // The list compares whole entries, so this text has to match the fake's line for gid 9
    // exactly.
    EXPECT_FALSE(f.account->log.contains(QStringLiteral("leave 9")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
