// People and groups against the simulator through the running application and its real widgets:
// alice (a staff account) looks people up and adds them, creates a group with bob and carol and
// lands in its chat, hands bob the admin role, mutes the group and disbands it; bob and carol
// are further signed-in clients that see each change arrive.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/groups/create_group_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/people/add_friend_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/app_router.h"
#include "app/shell/people_pages_wiring.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/search_field.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QLineEdit>
#include <QTest>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Three clients share one simulator: Alice acts mostly through the application's widgets, while
// Bob and Carol are SecondClient graphs with no window. This seed gives the simulator its users
// and contact pairs. The fixture signs Bob and Carol in first, then the test launches Alice,
// pushes pages by route and picks them up from the router. Alice's actions are checked in her own
// models, and their effects on the others by polling Bob's and Carol's graphs. The scenario is one
// chain: the group id, the dialog id and Bob's role come from earlier steps, so the order matters.
const char* const kPeopleSeed = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice", "type": "admin"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"},
    {"username": "carol", "password": "carol123", "nickname": "Carol"},
    {"username": "dave", "password": "dave1234", "nickname": "Dave"}
  ],
  "contacts": [["alice", "bob"], ["alice", "carol"], ["bob", "carol"]]
})";

class PeopleEndToEndTest : public AppLaunchTest {
protected:
    // Keeps the base fixture's options and changes only the seed: the file path is emptied and the
    // inline JSON set instead. The expected contact count in launchAlice depends on this seed.
    gwsim::GatewaySim::Options simOptions() override {
        auto options = AppLaunchTest::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(kPeopleSeed);
        return options;
    }

    // The base goes first because the clients are built over its sim and configs. Both get
    // wireAccountServices, and the test later reads GroupsService from their graphs.
    void SetUp() override {
        AppLaunchTest::SetUp();
        bob = std::make_unique<SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        carol = std::make_unique<SecondClient>(*sim, *configs, wireAccountServices);
        carol->signIn("carol", "carol123");
    }
    // Reverse of SetUp: the clients are released before the base tears down, since they were built
    // over its simulator and configs.
    void TearDown() override {
        bob.reset();
        carol.reset();
        AppLaunchTest::TearDown();
    }

    // Dereferences without a check, so it may be used only once the application exists;
    // launchAlice tests appOrNull() before its first use.
    App& alice() { return *appOrNull(); }
    AccountSession& aliceGraph() { return alice().session().account(); }

    // Returns once the handshake is done and the contacts have arrived, so searches and contact
    // rows have data to work on. The seed has three contact pairs but only two include Alice (with
    // Bob and with Carol), hence the size of 2.
    void launchAlice() {
        saveSignIn("alice", "alice123");
        launch();
        ASSERT_TRUE(waitUntil([&] { return appOrNull() && aliceGraph().auth().handshakeDone(); }));
        ASSERT_TRUE(waitUntil([&] {
            const auto* users = aliceGraph().services().find<UserService>();
            return users && users->contactsById().size() == 2;
        }));
    }

    // Goes through the application's own route parser, so a path such as "/g/5" is resolved by the
    // same routes the program uses.
    void open(const QString& path) {
        alice().router().push(makeAppRouteParser()->parseRouteInformation(QUrl(path)));
    }
    // Looks at the top screen only: null when there is none or when it is of another type, even if
    // a Page lies further down.
    template <typename Page> Page* active() {
        const auto& screen = alice().router().activeScreen();
        return screen ? dynamic_cast<Page*>(screen.get()) : nullptr;
    }
    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
    // timeout the result is null unless a Page was on top without its view, so callers check it
    // before use.
    template <typename Page> Page* waitFor() {
        Page* page = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            page = active<Page>();
            return page != nullptr && page->view() != nullptr;
        })) << typeid(Page).name()
            << " never showed";
        return page;
    }
    // Clearing first matters on the second search in the same field: without it "carol" would be
    // typed after "nobody-here". Return submits the text.
    static void search(SearchField& field, const QString& text) {
        field.input().clear();
        QTest::keyClicks(&field.input(), text);
        key(field.input(), Qt::Key_Return);
    }
    static GroupsService& groupsOf(AccountSession& graph) {
        return graph.services().get<GroupsService>();
    }

    std::unique_ptr<SecondClient> bob;
    std::unique_ptr<SecondClient> carol;
};

TEST_F(PeopleEndToEndTest, AliceRunsAGroupFromCreationToDisbanding) {
    launchAlice();
    const int bobUid = uidOf("bob");
    const int carolUid = uidOf("carol");

    // Looking people up: an unknown handle, then a contact already added.
    open(QStringLiteral("/add-friend"));
    AddFriendPage* addFriend = waitFor<AddFriendPage>();
    ASSERT_NE(addFriend, nullptr);
    search(addFriend->view()->searchField(), QStringLiteral("nobody-here"));
    EXPECT_TRUE(waitUntil([&] {
        return addFriend->view()->part(QStringLiteral("add-friend-not-found")) != nullptr;
    })) << "\"User not found\" for an unknown handle";
    search(addFriend->view()->searchField(), QStringLiteral("carol"));
    EXPECT_TRUE(waitUntil([&] {
        return addFriend->view()->part(QStringLiteral("add-friend-added")) != nullptr;
    })) << "\"Added\" for a contact";
    // Checked after the wait above, when the result for Carol is already showing: a contact gets
    // the "added" part and no add button.
    EXPECT_EQ(addFriend->view()->part(QStringLiteral("add-friend-add")), nullptr);
    addFriend->pop();

    // Creating the group lands in its chat.
    open(QStringLiteral("/create-group"));
    CreateGroupScreen* create = waitFor<CreateGroupScreen>();
    ASSERT_NE(create, nullptr);
    CreateGroupView& form = *create->view();
    QTest::keyClicks(&form.nameField().input(), QStringLiteral("Tea Party"));
    // Rows are found by uid in their object name and may appear late, so each pass starts from
    // null and polls. Events are processed after each click, before the next row is looked up.
    for (const int uid : {bobUid, carolUid}) {
        QWidget* row = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            row = form.findChild<QWidget*>(QStringLiteral("contact-choice-%1").arg(uid));
            return row != nullptr;
        }));
        click(*row);
        QCoreApplication::processEvents();
    }
    // Both choices must have reached the model before the create button is pressed, or the group
    // could lack a member.
    ASSERT_TRUE(waitUntil([&] { return form.model().selected().size() == 2; }));
    click(form.createButton());
    // Held here: the chat may be hosted in the home's pane rather than stacked.
    std::shared_ptr<ChatPage> chat;
    ASSERT_TRUE(waitUntil([&] {
        // The shared pointer keeps the page alive after the router lets it go, so popped() can
        // still be read after the disbanding. Popped pages are skipped.
        for (const auto& screen : alice().router().hosted()) {
            if (auto page = std::dynamic_pointer_cast<ChatPage>(screen); page && !page->popped()) {
                chat = page;
            }
        }
        return chat != nullptr;
    })) << "the new group's chat opens";
    EXPECT_TRUE(create->popped());
    // Zero stands for "not found" and is caught by the ASSERT_GT below. The seed holds no groups,
    // so the name alone identifies this one.
    std::int64_t gid = 0;
    for (const proto::Group& group : groupsOf(aliceGraph()).groupsById()) {
        if (group.name() == QStringLiteral("Tea Party")) {
            gid = group.gid();
        }
    }
    ASSERT_GT(gid, 0);
    const QString dialogId = chat->dialogId();
    EXPECT_EQ(makeGroupsAccount(alice().session())->groupDialogId(gid), dialogId);

    // Bob and Carol see it appear.
    EXPECT_TRUE(waitUntil([&] { return groupsOf(bob->graph()).holds(gid); }));
    EXPECT_TRUE(waitUntil([&] { return groupsOf(carol->graph()).holds(gid); }));

    // Bob, an ordinary member, may not remove anyone: the service refuses.
    {
        // Collects the phrases the view model would tell the user, as pointers to AppLocalizations
        // members, so the comparison does not depend on a language's text.
        std::vector<QString (AppLocalizations::*)() const> told;
        GroupMembersViewModel bobsView(makeGroupsAccount(bob->session()), gid,
                                       [&](auto phrase) { told.push_back(phrase); });
        runTask(bobsView.remove(carolUid));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front(), &AppLocalizations::couldntSave);
    }

    // The group's details, then its members: Alice makes Bob an admin.
    open(QStringLiteral("/g/%1").arg(gid));
    GroupDetailPage* detail = waitFor<GroupDetailPage>();
    ASSERT_NE(detail, nullptr);
    // Waits for the header too, as it is dereferenced for the click below. The three members are
    // Alice, Bob and Carol; Dave is never chosen.
    ASSERT_TRUE(waitUntil([&] {
        return detail->view()->model().roster().access() == RosterAccess::confirmed &&
               detail->view()->part(QStringLiteral("group-members-header")) != nullptr;
    }));
    EXPECT_EQ(detail->view()->model().roster().members().size(), 3u);
    click(*detail->view()->part(QStringLiteral("group-members-header")));
    GroupMemberPage* members = waitFor<GroupMemberPage>();
    ASSERT_NE(members, nullptr);
    QWidget* bobRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bobRow = members->view()->row(bobUid);
        return bobRow != nullptr && bobRow->isVisible();
    }));
    // The menu opens on the press; the button comes up again as a hand lets go of it.
    QTest::mousePress(bobRow, Qt::RightButton, {}, bobRow->rect().center());
    QTest::mouseRelease(bobRow, Qt::RightButton, {}, bobRow->rect().center());
    ActionSheet* sheet = nullptr;
    // The tests run from outer to inner, so nothing null or empty is dereferenced. The row must
    // also be visible and have a size before it can be clicked.
    ASSERT_TRUE(waitUntil([&] {
        sheet = active<ActionSheet>();
        if (!sheet || !sheet->content() || sheet->content()->rows().empty()) {
            return false;
        }
        const QWidget* first = sheet->content()->rows().front();
        return first->isVisible() && !first->rect().isEmpty();
    }));
    // The click goes to the first row, so the first action's label is asserted beforehand; a
    // changed order stops the test here instead of running another action.
    ASSERT_EQ(sheet->level().actions.front().label, QStringLiteral("Set as Admin"));
    click(*sheet->content()->rows().front());
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& row : members->view()->model().rows()) {
            if (row.uid == bobUid) {
                return row.role == proto::GroupMemberRole::admin;
            }
        }
        return false;
    })) << "Bob is an admin";

    // Bob, now an admin, removes Carol; Carol gets the removal.
    {
        std::vector<QString (AppLocalizations::*)() const> told;
        GroupMembersViewModel bobsView(makeGroupsAccount(bob->session()), gid,
                                       [&](auto phrase) { told.push_back(phrase); });
        // This is a new view model, so the roster is reloaded, now with Bob as admin, before the
        // removal. An empty list afterwards means no failure was told.
        runTask(bobsView.roster().reload());
        runTask(bobsView.remove(carolUid));
        EXPECT_TRUE(told.empty());
    }
    // Any one of three states counts as being out: the group is no longer held, it is held but
    // marked deleted, or its dialog is not listed. Null is tested first, which guards the
    // deleted() call.
    EXPECT_TRUE(waitUntil([&] {
        const auto* held = groupsOf(carol->graph()).group(gid);
        return !held || held->deleted() ||
               !carol->graph().dialogServices().dialogs.listed(dialogId);
    })) << "Carol is out of the group";
    members->pop();

    // Mute all: the switch moves once the service agreed, and the others read it.
    ASSERT_TRUE(waitUntil([&] { return active<GroupDetailPage>() == detail; }));
    SettingsRow* mute = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        mute = detail->view()->part<SettingsRow>(QStringLiteral("group-mute-all"));
        return mute != nullptr;
    }));
    click(*mute);
    EXPECT_TRUE(waitUntil([&] { return groupsOf(aliceGraph()).group(gid)->muteAll(); }));
    EXPECT_TRUE(waitUntil([&] {
        const auto* held = groupsOf(bob->graph()).group(gid);
        return held && held->muteAll();
    })) << "the state Bob's chat reads for its composer";

    // Disbanding: the question, then the page and the chat close and the dialog goes.
    QWidget* exit = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        exit = detail->view()->part(QStringLiteral("group-exit"));
        return exit != nullptr;
    }));
    click(*exit);
    TovikDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = active<TovikDialog>();
        return question && question->confirmButton();
    }));
    // The title confirms that the exit row leads to disbanding for Alice, who created the group.
    EXPECT_EQ(question->title(), QStringLiteral("Disband this group?"));
    click(*question->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return detail->popped() && chat->popped(); }))
        << "the page and the group's chat closed";
    // Alice's side is checked without waiting: her dialog and group must be gone by the time both
    // pages have closed. Bob's side is polled because the change has to reach his client, and
    // either loss is enough.
    EXPECT_FALSE(aliceGraph().dialogServices().dialogs.listed(dialogId));
    EXPECT_FALSE(groupsOf(aliceGraph()).holds(gid));
    EXPECT_TRUE(waitUntil([&] {
        return !groupsOf(bob->graph()).holds(gid) ||
               !bob->graph().dialogServices().dialogs.listed(dialogId);
    })) << "the group disappears for Bob";
}

} // namespace TOVIK_UNITY_ID
} // namespace
