// The people and group forms as centred modals on wide windows and pages on narrow ones, the member
// preview's one-line names, and the shimmering roster placeholders.

#include "app/core/design/design_text.h"
#include "app/pages/groups/add_members_page.h"
#include "app/pages/groups/create_group_page.h"
#include "app/pages/groups/edit_group_name_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/groups/group_skeletons.h"
#include "app/pages/people/add_friend_page.h"
#include "app/pages/people/profile_page.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/modal_form_frame.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/text_label.h"
#include "tests/app/pages/groups/fake_groups_account.h"
#include "tests/app/pages/people/fake_people_account.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

proto::GroupMember formMemberOf(std::int64_t uid, proto::GroupMemberRole role) {
    proto::GroupMember member;
    member.setUid(static_cast<std::int32_t>(uid));
    member.setRole(role);
    return member;
}

struct GroupFormsFixture {
    // Group 9 belongs to uid 1, which is also the fake account's default self, so a test views the
    // group as its owner unless it changes `self`.
    GroupFormsFixture() {
        proto::Group group;
        group.setGid(9);
        group.setName(QStringLiteral("Tea"));
        group.setOwnerUid(1);
        group.setMemberUpdated(3);
        account->groups[9] = group;
        account->addUser(2, QStringLiteral("Bob"));
        account->addUser(3, QStringLiteral("Carol"));
        // The lambdas reach the account through `this`, so they see later changes to it but must
        // not be used after the fixture is gone.
        context.account = [this] { return account; };
        // A pushed screen is not shown; the caller just gets its result state, which stays open
        // until something pops the screen.
        context.push = [](vexo::ScreenPtr screen) { return screen->resultState(); };
        context.tell = [](auto) {};
        peopleAccount->users[5].setUid(5);
        peopleAccount->users[5].setNickname(QStringLiteral("Tovik News"));
        people.account = [this] { return peopleAccount; };
        people.push = [](vexo::ScreenPtr screen) { return screen->resultState(); };
        people.tell = [](auto) {};
    }
    // Builds the screen's presenter straight in the window. The window gets its size first,
    // because the presenter copies that rectangle and its width decides between modal and page.
    QWidget* show(vexo::Screen& screen, QSize windowSize) {
        window.resize(windowSize);
        QWidget* presenter = screen.buildPresenter(&window);
        presenter->setGeometry(window.rect());
        showActive(window);
        settle();
        return presenter;
    }
    void settle() {
        // Handling one event may post another, such as a resumed coroutine or a delayed layout, so
        // a single round would not be enough.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }

    // Declared first, so the fake time exists before the other members are built and is still
    // there when they are destroyed.
    FakeTime time;
    std::shared_ptr<FakeGroupsAccount> account = std::make_shared<FakeGroupsAccount>();
    GroupsContext context;
    std::shared_ptr<FakePeopleAccount> peopleAccount = std::make_shared<FakePeopleAccount>();
    PeopleContext people;
    // Declared last, so it is destroyed first, taking its child widgets along while the contexts
    // and accounts they use still exist.
    QWidget window;
};

// Just past the wide threshold: room for the largest form (480 x 600) and its margins.
constexpr QSize kWideFormWindow{820, 680};

// `make` takes the fixture because a screen needs its contexts, which exist only once a test has
// built one. `wideSize` is the page size expected on a wide window.
struct FormCase {
    const char* name;
    std::function<std::shared_ptr<vexo::Screen>(const GroupFormsFixture&)> make;
    QSize wideSize;
};

// The bottom bar test picks its cases out of this table by name, so a renamed entry would drop out
// of that test without failing it.
const FormCase kGroupFormCases[] = {
    {"create group",
     [](const GroupFormsFixture& f) { return std::make_shared<CreateGroupScreen>(f.context); },
     {400, 600}},
    {"edit group name",
     [](const GroupFormsFixture& f) {
         return std::make_shared<EditGroupNamePage>(f.context, f.account->groups.at(9));
     },
     {420, 320}},
    {"add members",
     [](const GroupFormsFixture& f) {
         return std::make_shared<AddMembersScreen>(f.context, 9, std::set<std::int64_t>{1});
     },
     {400, 600}},
    {"profile",
     [](const GroupFormsFixture& f) { return std::make_shared<ProfilePage>(f.people, 5); },
     {480, 600}},
    {"add friend",
     [](const GroupFormsFixture& f) { return std::make_shared<AddFriendPage>(f.people); },
     {480, 600}},
};

ModalFormFrame* frameOf(QWidget* presenter) {
    // Gives null when the presenter is not a modal form frame, so callers assert on the result
    // before using it.
    return qobject_cast<ModalFormFrame*>(presenter);
}

TEST(GroupFormsTest, AFormIsACentredModalOnWideWindowsAndAPageOnNarrowOnes) {
    for (const FormCase& c : kGroupFormCases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps a popped screen or changed window from reaching the
        // next form.
        GroupFormsFixture f;
        const auto screen = c.make(f);
        ModalFormFrame* frame = frameOf(f.show(*screen, kWideFormWindow));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isModal());
        EXPECT_TRUE(screen->closesOnEscape());
        const QRect box = frame->pageRect();
        EXPECT_EQ(box.size(), c.wideSize);
        // A 400 x 600 form in the 820 x 680 window starts at (210, 40), and both centres come out
        // as (409, 339). The sizes are even, so integer rounding falls the same way for both.
        EXPECT_EQ(box.center(), frame->rect().center());

        // Narrowing the window turns it into a page that fills the window, keeping its state.
        f.window.resize(420, 800);
        // No layout ties the frame to the window, so it has to be given the new rectangle by hand
        // after each resize.
        frame->setGeometry(f.window.rect());
        f.settle();
        EXPECT_FALSE(frame->isModal());
        EXPECT_EQ(frame->pageRect(), frame->rect());
        EXPECT_FALSE(screen->popped());

        // And back: a tap outside the modal closes it.
        f.window.resize(kWideFormWindow);
        frame->setGeometry(f.window.rect());
        f.settle();
        // Stops here if the frame did not turn back, since the tap below has an outside to hit
        // only while the form is modal.
        ASSERT_TRUE(frame->isModal());
        // Even the largest form, 480 x 600, starts at (170, 40) in this window, so this point lies
        // outside the box in each case.
        clickIn(f.window, QPoint(20, 20));
        EXPECT_TRUE(screen->popped());
    }
}

TEST(GroupFormsTest, CreateGroupAndAddMembersStandOnTheBottomActionBar) {
    for (const FormCase& c : kGroupFormCases) {
        // Comparing with a string_view compares the characters; two plain char pointers would
        // compare addresses.
        if (c.name != std::string_view("create group") &&
            c.name != std::string_view("add members")) {
            continue;
        }
        SCOPED_TRACE(c.name);
        GroupFormsFixture f;
        const auto screen = c.make(f);
        QWidget* presenter = f.show(*screen, {420, 800});
        auto* bar = presenter->findChild<BottomActionBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isFlat()) << "a raised, rounded panel on a narrow window";
        // The mapped point lies just below the bar, so its y equals the presenter's height only
        // when the bar sits flush with the bottom edge.
        EXPECT_EQ(bar->mapTo(presenter, QPoint(0, bar->height())).y(), presenter->height())
            << "at the bottom of the page";
        auto* cancel = bar->findChild<SecondaryButton*>();
        auto* confirm = bar->findChild<PrimaryButton*>();
        ASSERT_TRUE(cancel && confirm);
        // QRect::right() is the last pixel inside, one less than x plus width, hence the extra 1.
        // A button at 20 with width 184 ends at 203, and a neighbour at 216 gives 216 - 203 - 1 =
        // 12.
        EXPECT_EQ(confirm->x() - cancel->geometry().right() - 1, 12);
        // One pixel of tolerance covers an odd width that cannot be split evenly.
        EXPECT_NEAR(cancel->width(), confirm->width(), 1) << "two equal halves";
        EXPECT_EQ(cancel->x(), 20);
        click(*cancel);
        EXPECT_TRUE(screen->popped());
    }
}

TEST(GroupFormsTest, ATapInsideTheModalLeavesItOpen) {
    GroupFormsFixture f;
    auto screen = std::make_shared<CreateGroupScreen>(f.context);
    ModalFormFrame* frame = frameOf(f.show(*screen, kWideFormWindow));
    ASSERT_NE(frame, nullptr);
    const QRect box = frame->pageRect();
    // Halfway across and 200 pixels down a form 600 high, so the tap lands well inside the box.
    clickIn(f.window, box.topLeft() + QPoint(box.width() / 2, 200));
    EXPECT_FALSE(screen->popped());
}

TEST(GroupFormsTest, AFormInsideADetailPaneStaysAPage) {
    GroupFormsFixture f;
    // The window is as wide as in the modal test, so the pane is what keeps the form a page here.
    f.window.resize(kWideFormWindow);
    auto* pane = new DetailPane(640, false, &f.window);
    pane->setGeometry(f.window.rect());
    auto screen = std::make_shared<CreateGroupScreen>(f.context);
    // Built with the pane as parent rather than through show(), which would place the form
    // directly in the window.
    QWidget* presenter = screen->buildPresenter(pane);
    pane->setChild(presenter);
    showActive(f.window);
    f.settle();
    ModalFormFrame* frame = frameOf(presenter);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isModal());
    EXPECT_FALSE(screen->closesOnEscape());
}

TEST(GroupFormsTest, ChoosingAContactKeepsTheAddMembersListWhereItWas) {
    GroupFormsFixture f;
    // Twenty contacts on top of Bob and Carol make the list long enough to scroll.
    for (std::int64_t uid = 10; uid < 30; ++uid) {
        f.account->addUser(uid, QStringLiteral("Contact %1").arg(uid));
    }
    auto screen = std::make_shared<AddMembersScreen>(f.context, 9, std::set<std::int64_t>{1});
    f.show(*screen, {420, 600});
    auto* list = screen->view()->findChild<PageScrollBody*>();
    ASSERT_NE(list, nullptr);
    // The offset used below must lie within the scroll range, or the final comparison would not
    // show that the list kept its place.
    ASSERT_GT(list->maxOffset(), 300);
    list->setOffset(300);
    const QPoint middle = list->mapTo(&f.window, list->rect().center());
    clickIn(f.window, middle);
    f.settle();
    EXPECT_EQ(screen->view()->model().selected().size(), 1u);
    // Looked up again because choosing a contact may rebuild the view, and the old pointer might
    // then refer to a deleted widget.
    list = screen->view()->findChild<PageScrollBody*>();
    ASSERT_NE(list, nullptr);
    EXPECT_DOUBLE_EQ(list->offset(), 300);
}

TEST(GroupFormsTest, MemberTileNamesStayOnOneLine) {
    GroupFormsFixture f;
    f.account->self = 1;
    f.account->addUser(1, QStringLiteral("Owner"));
    f.account->addUser(4, QStringLiteral("Maximilian Featherstonehaugh"));
    f.account->addUser(5, QStringLiteral("Li Na"));
    // Set before the page is shown, because the page requests the list while it is being brought
    // up.
    f.account->listed = {formMemberOf(1, proto::GroupMemberRole::owner),
                         formMemberOf(4, proto::GroupMemberRole::normal),
                         formMemberOf(5, proto::GroupMemberRole::normal)};
    GroupDetailPage page(f.context, f.account->groups[9]);
    f.show(page, {420, 800});
    const auto captions = page.view()->findChildren<TextLabel*>(QStringLiteral("tile-caption"));
    // A lower bound rather than an exact count, since tiles other than the three members' may
    // carry the same caption name.
    ASSERT_GE(captions.size(), 3);
    // Line heights can be fractional while widgets have whole pixels, so a line of 15.6 may take
    // 16.
    const int oneLine = static_cast<int>(std::ceil(designText().caption.lineHeight()));
    bool sawLongName = false;
    for (TextLabel* caption : captions) {
        EXPECT_LE(caption->height(), oneLine) << caption->text().toStdString();
        sawLongName = sawLongName || caption->text().startsWith(QStringLiteral("Maximilian"));
    }
    // Without this the height checks would pass even if the long name had never been shown.
    EXPECT_TRUE(sawLongName);
}

TEST(GroupFormsTest, TheRosterPlaceholderShimmersOnTheFrameTicker) {
    GroupFormsFixture f;
    // Declared before the page, so the gate outlives the page whose request waits on it.
    Gate hold;
    f.account->listHold = &hold;
    // Viewed by a member who is not the owner, with no cached members, so the page has no roster
    // to show while the request is held.
    f.account->self = 3;
    GroupDetailPage page(f.context, f.account->groups[9]);
    f.show(page, {420, 800});
    auto* skeleton = page.view()->part<Skeleton>(QStringLiteral("group-roster-placeholder"));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_FALSE(skeleton->isShown()) << "nothing flashes during the first 300 ms";
    f.time.advance(kSkeletonDelay);
    EXPECT_TRUE(skeleton->isShown());
    ASSERT_TRUE(skeleton->isSweeping());
    runFrames(f.time, 200ms);
    // Both readings must fall within one pass of the highlight; if it started over in between, the
    // later value could be the smaller one.
    const double early = skeleton->sweep();
    runFrames(f.time, 200ms);
    EXPECT_GT(skeleton->sweep(), early) << "the highlight moves with the frames";
    EXPECT_EQ(skeleton->findChildren<SkeletonBlock*>().size(), 4 + 4 + 1)
        << "a header line, four avatars and four caption lines";
    hold.open();
    f.settle();
    EXPECT_EQ(page.view()->part(QStringLiteral("group-roster-placeholder")), nullptr);
}

TEST(GroupFormsTest, TheMemberRowsPlaceholderHasSixRowsOfVaryingWidths) {
    FakeTime time;
    // Built without a parent widget, so the test owns it and has to delete it.
    std::unique_ptr<Skeleton> skeleton(memberRowsSkeleton());
    skeleton->resize(400, 600);
    const auto blocks = skeleton->findChildren<SkeletonBlock*>();
    // Six rows of two blocks each: one 40 pixels wide and one line.
    ASSERT_EQ(blocks.size(), 12);
    std::vector<int> lineWidths;
    for (SkeletonBlock* block : blocks) {
        // Width is what tells the two kinds apart, so this works as long as no line is itself 40
        // wide. The remaining widths keep the order of the rows.
        if (block->width() != 40) {
            lineWidths.push_back(block->width());
        }
    }
    EXPECT_EQ(lineWidths, (std::vector<int>{128, 96, 160, 112, 144, 80}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
