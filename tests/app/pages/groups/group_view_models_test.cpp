// The group screens' view models against a scripted account: the create and rename checks, the
// exit's order of steps, the optimistic history switch and the member actions.

#include "app/net/rpc_exceptions.h"
#include "app/pages/groups/create_group_view_model.h"
#include "app/pages/groups/edit_group_name_view_model.h"
#include "app/pages/groups/group_detail_view_model.h"
#include "app/pages/groups/group_members_view_model.h"
#include "tests/app/pages/groups/fake_groups_account.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeGroupsAccount;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// Tests put this in the fake account's failure field to drive the error paths; a field left unset
// is the succeeding case.
std::exception_ptr groupsTimeout() {
    return std::make_exception_ptr(RpcServerException(53, 500));
}

// Both ids are narrowed to 32 bits, so callers have to pass values that fit.
proto::Group groupNamed(std::int64_t gid, const QString& name, std::int64_t owner) {
    proto::Group group;
    group.setGid(static_cast<std::int32_t>(gid));
    group.setName(name);
    group.setOwnerUid(static_cast<std::int32_t>(owner));
    group.setMemberUpdated(10);
    return group;
}

// The contacts go in as 5120, 2, 3, which is deliberately not uid order, so a test can tell the
// map's own order from a sorted one. The member initialisers have run before the constructor body,
// which is why account can be filled there.
struct CreateGroupFixture {
    CreateGroupFixture() {
        account->addUser(5120, QStringLiteral("Eve"));
        account->addUser(2, QStringLiteral("Bob"), true, QStringLiteral("bobby"));
        account->addUser(3, QStringLiteral("Carol"));
        // Both callbacks capture this, so the fixture must stay where it was built: a copied or
        // moved one would still report into the old object.
        model = std::make_unique<CreateGroupViewModel>(
            account, [this](const QString& id) { opened << id; }, [this] { ++closes; });
    }
    std::shared_ptr<FakeGroupsAccount> account = std::make_shared<FakeGroupsAccount>();
    std::unique_ptr<CreateGroupViewModel> model;
    QStringList opened;
    int closes = 0;
};

TEST(CreateGroupViewModelTest, NameIsCheckedBeforeMembersAndSentTrimmedWithTheChosenOrder) {
    CreateGroupFixture f;
    // The blank name and the empty selection break both rules at once, so the fault that comes
    // back shows which check runs first.
    runTask(f.model->create(QStringLiteral("   ")));
    EXPECT_EQ(f.model->fault(), GroupFormFault::nameRequired) << "name first, even with nobody";
    runTask(f.model->create(QStringLiteral("Tea")));
    EXPECT_EQ(f.model->fault(), GroupFormFault::noMemberChosen);
    // Neither refused attempt may reach the account.
    EXPECT_TRUE(f.account->log.isEmpty());

    // 3 is chosen before 5120, the reverse of their places among the contacts, so the [3,5120]
    // logged below cannot have come from the contact list's order.
    f.model->toggle(3);
    f.model->toggle(5120);
    f.model->setQuery(QStringLiteral("ZZZ"));
    EXPECT_TRUE(f.model->visibleContacts().empty());
    EXPECT_EQ(f.model->selected().size(), 2u) << "chosen contacts hidden by the filter count";
    // The answer has to be scripted before create runs. The model gets from the created group's id
    // 77 to the dialog id g77, and that is what it hands to the open callback.
    f.account->created = groupNamed(77, QStringLiteral("Tea"), 1);
    f.account->dialogs[77] = QStringLiteral("g77");
    runTask(f.model->create(QStringLiteral("  Tea ")));
    EXPECT_EQ(f.account->log, QStringList{QStringLiteral("create Tea [3,5120]")});
    EXPECT_EQ(f.closes, 1);
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("g77")});
    EXPECT_TRUE(f.model->creating()) << "stays busy while the screen goes";
}

TEST(CreateGroupViewModelTest, FilterMatchesNicknameUserNameOrUidDigitsIgnoringCase) {
    CreateGroupFixture f;
    struct Case {
        const char* query;
        std::vector<std::int64_t> uids;
    };
    // "12" sits inside 5120, so a uid matches on any run of its digits, not just its start.
    // "bobby" is longer than the nickname Bob and so can match only through the user name.
    const Case cases[] = {
        {"12", {5120}}, // only the uid has the digits
        {"BOB", {2}},
        {"bobby", {2}},
        {"", {5120, 2, 3}}, // the contact map's order, unsorted
    };
    for (const Case& c : cases) {
        // One model serves all the cases, so each query has to replace the one before; the empty
        // query at the end brings all three contacts back.
        f.model->setQuery(QString::fromLatin1(c.query));
        std::vector<std::int64_t> shown;
        for (const auto& user : f.model->visibleContacts()) {
            shown.push_back(user.uid());
        }
        EXPECT_EQ(shown, c.uids) << c.query;
    }
}

TEST(CreateGroupViewModelTest, NoGroupInTheAnswerClosesWithoutAChatAndAFailureStaysOpen) {
    CreateGroupFixture f;
    // The created group is left unset here, so the request succeeds without naming a group. That
    // still counts as done: the screen closes once and no chat is opened.
    f.model->toggle(2);
    runTask(f.model->create(QStringLiteral("Tea")));
    EXPECT_EQ(f.closes, 1);
    EXPECT_TRUE(f.opened.isEmpty());

    // A second fixture starts the counters and the selection afresh, so closes stays 0 unless the
    // failing attempt itself closes the screen.
    CreateGroupFixture g;
    g.model->toggle(2);
    g.account->failure = groupsTimeout();
    runTask(g.model->create(QStringLiteral("Tea")));
    EXPECT_EQ(g.model->fault(), GroupFormFault::failed);
    EXPECT_NE(g.model->failure(), nullptr);
    // After a failure the busy flag must drop, unlike after a success, and the selection is kept
    // so that the user can try again.
    EXPECT_FALSE(g.model->creating());
    EXPECT_EQ(g.closes, 0);
    EXPECT_EQ(g.model->selected().size(), 1u);
}

TEST(EditGroupNameViewModelTest, UnchangedNameClosesWithoutARequestAndFailuresKeepThePage) {
    struct Case {
        const char* typed;
        bool fails;
        QStringList log;
        int closes;
        std::optional<GroupFormFault> fault;
    };
    // The typed text is trimmed before it is compared: "  Tea  " equals the current name and
    // closes without a request, while "   " becomes empty and is refused. Only "Coffee" is a real
    // change and reaches the account.
    const Case cases[] = {
        {"Tea", false, {}, 1, std::nullopt},
        {"  Tea  ", false, {}, 1, std::nullopt},
        {"   ", false, {}, 0, GroupFormFault::nameRequired},
        {"Coffee", false, {QStringLiteral("update 1")}, 1, std::nullopt},
        {"Coffee", true, {QStringLiteral("update 1")}, 0, GroupFormFault::failed},
    };
    for (const Case& c : cases) {
        // Each case needs its own account and model, because the log accumulates and saving stays
        // set after a successful request.
        auto account = std::make_shared<FakeGroupsAccount>();
        account->groups[9] = groupNamed(9, QStringLiteral("Tea"), 1);
        if (c.fails) {
            account->failure = groupsTimeout();
        }
        int closes = 0;
        EditGroupNameViewModel model(account, 9, [&] { ++closes; });
        runTask(model.save(QString::fromUtf8(c.typed)));
        EXPECT_EQ(account->log, c.log) << c.typed;
        EXPECT_EQ(closes, c.closes) << c.typed;
        EXPECT_EQ(model.fault(), c.fault) << c.typed;
        // Saving stays true only where a request went out and the page closed, the first "Coffee"
        // case. Closing with an unchanged name never sets it for good, and a failure clears it.
        EXPECT_EQ(model.saving(), c.closes == 1 && !c.log.isEmpty()) << c.typed;
    }
}

// The detail page's model with the steps of leaving and disbanding in one log.
struct DetailFixture {
    // The group and its dialog are put in the account before the model is built. With dialogListed
    // false the group has no dialog id, which is how the exit without an open chat is tested.
    explicit DetailFixture(std::int64_t owner, bool dialogListed = true) {
        account->groups[9] = groupNamed(9, QStringLiteral("Tea"), owner);
        if (dialogListed) {
            account->dialogs[9] = QStringLiteral("g9");
        }
        GroupDetailViewModel::Actions actions;
        // The page's own steps go into the account's log rather than a list of their own, so their
        // order relative to the requests can be checked.
        actions.close = [this] { account->log << QStringLiteral("close"); };
        actions.closeChat = [this](const QString& id) {
            account->log << QStringLiteral("closeChat ") + id;
        };
        // Phrases are kept as member pointers, so a test can compare which phrase was told
        // whatever the language.
        actions.tell = [this](QString (AppLocalizations::*phrase)() const) {
            told.push_back(phrase);
        };
        model = std::make_unique<GroupDetailViewModel>(account, account->groups[9], actions);
        // Building the model starts work of its own. It is allowed to finish and its log entries
        // are cleared, so a test sees only what it caused.
        settleGroups();
        account->log.clear();
    }
    // Several passes are made because work finished in one pass can queue more for the next. It is
    // static so that tests without this fixture can use it too.
    static void settleGroups() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    std::shared_ptr<FakeGroupsAccount> account = std::make_shared<FakeGroupsAccount>();
    std::unique_ptr<GroupDetailViewModel> model;
    std::vector<QString (AppLocalizations::*)() const> told;
};

TEST(GroupDetailViewModelTest, LeaveAndDisbandRunTheirStepsInOrder) {
    struct Case {
        const char* name;
        std::int64_t owner;
        bool dialogListed;
        bool fails;
        QStringList log;
    };
    // The request comes first, and the rest follows only if it succeeds: the page closes, then the
    // chat, then the dialog is dropped and the list rebuilt. Without a listed dialog, closeChat
    // and drop fall away but the rebuild remains.
    const Case cases[] = {
        {"owner disbands",
         1,
         true,
         false,
         {"dismiss 9", "close", "closeChat g9", "drop g9", "rebuild"}},
        {"member leaves",
         2,
         true,
         false,
         {"leave 9", "close", "closeChat g9", "drop g9", "rebuild"}},
        {"dialog not listed: no chat to close", 2, false, false, {"leave 9", "close", "rebuild"}},
        {"refused: nothing is forgotten", 2, true, true, {"leave 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailFixture f(c.owner, c.dialogListed);
        if (c.fails) {
            f.account->failure = groupsTimeout();
        }
        EXPECT_EQ(f.model->isOwner(), c.owner == 1);
        // The flag picks the request: true sends dismiss, false sends leave.
        runTask(f.model->exit(f.model->isOwner()));
        QStringList expected;
        for (const auto& step : c.log) {
            expected << step;
        }
        // The pattern keeps entries that do not start with "list", so member list requests cannot
        // disturb the comparison; "leave 9" still passes.
        EXPECT_EQ(f.account->log.filter(QRegularExpression(QStringLiteral("^(?!list)"))), expected);
        EXPECT_EQ(f.told.size(), c.fails ? 1u : 0u);
    }
}

TEST(GroupDetailViewModelTest, HistorySwitchMovesAtOnceAndReturnsWhenTheSaveFails) {
    DetailFixture f(1);
    ASSERT_TRUE(f.model->historyShown());
    // The failure is set only after the fixture has loaded, so it hits the save and not the
    // initial requests.
    f.account->failure = groupsTimeout();
    std::vector<bool> shown;
    const auto listening =
        vexo::subscribe(*f.model, [&] { shown.push_back(f.model->historyShown()); });
    // This call is not awaited through runTask, so the event loop has to be pumped before the
    // outcome can be checked.
    f.model->toggleHistory(false);
    DetailFixture::settleGroups();
    listening();
    EXPECT_EQ(shown, (std::vector<bool>{false, true})) << "moves at once, then back";
    EXPECT_TRUE(f.model->historyShown());
    EXPECT_EQ(f.told.size(), 1u);
}

TEST(GroupDetailViewModelTest, MuteAllThatFailsKeepsTheSwitchAndTells) {
    DetailFixture f(1);
    f.account->failure = groupsTimeout();
    runTask(f.model->toggleMuteAll(true));
    // Only the end state is checked here: the group still has muteAll false, the switch is free
    // again and one phrase was told.
    EXPECT_FALSE(f.model->group().muteAll());
    EXPECT_FALSE(f.model->switchBusy(true));
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.told.front(), &AppLocalizations::couldntSave);
}

TEST(GroupDetailViewModelTest, MemberTapOpensOnlyProfilesTheViewerMayInteractWith) {
    DetailFixture f(1);
    // The fixture's own model has no openProfile action, so the test builds another on the same
    // account and group, with tell still feeding the fixture's list.
    std::vector<std::int64_t> opened;
    GroupDetailViewModel::Actions actions;
    actions.openProfile = [&](std::int64_t uid) { opened.push_back(uid); };
    actions.tell = [&](QString (AppLocalizations::*phrase)() const) { f.told.push_back(phrase); };
    GroupDetailViewModel model(f.account, f.account->groups[9], actions);
    f.account->addUser(2, QStringLiteral("Bob"));
    f.account->addUser(3, QStringLiteral("News"));
    f.account->users[3].setType(proto::UserType::admin);
    model.onMemberTap(44); // unknown: nothing
    model.onMemberTap(2);  // ordinary user, customer viewer: toast
    model.onMemberTap(3);  // official account: profile
    EXPECT_EQ(opened, std::vector<std::int64_t>{3});
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.told.front(), &AppLocalizations::onlyOfficialInteraction);
    // The flag changes after the model was built, and the same tap on 2 now opens the profile, so
    // the viewer's rights are read at each tap rather than kept from construction.
    f.account->isStaff = true;
    model.onMemberTap(2);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{3, 2}));
}

TEST(GroupMembersViewModelTest, ActionsReloadTheListAndFailuresTell) {
    auto account = std::make_shared<FakeGroupsAccount>();
    account->groups[9] = groupNamed(9, QStringLiteral("Tea"), 1);
    // Bob is listed as a member but never added as a user, which is why his row falls back to the
    // name "User 2".
    proto::GroupMember bob;
    bob.setUid(2);
    account->listed = {bob};
    std::vector<QString (AppLocalizations::*)() const> told;
    GroupMembersViewModel model(account, 9, [&](auto phrase) { told.push_back(phrase); });
    // The model asks for the list by itself once built, so the rows are there only after the
    // queued work has run.
    DetailFixture::settleGroups();
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows().front().name, QStringLiteral("User 2")) << "unknown user";
    EXPECT_TRUE(model.canManage(model.rows().front()));
    EXPECT_EQ(model.actionsFor(model.rows().front()),
              (std::vector{GroupMemberAction::setAdmin, GroupMemberAction::remove}));
    account->log.clear();
    runTask(model.setRole(2, proto::GroupMemberRole::admin));
    // The entry reads as uid 2 and role value 1, and the list request after it shows that the rows
    // are fetched again instead of being patched locally.
    EXPECT_EQ(account->log, (QStringList{QStringLiteral("role 2 1"), QStringLiteral("list")}));
    account->failure = groupsTimeout();
    runTask(model.remove(2));
    EXPECT_EQ(told.size(), 1u);
}

TEST(AddMembersViewModelTest, OffersOnlyNonMembersAndClosesWithTrueAfterAdding) {
    auto account = std::make_shared<FakeGroupsAccount>();
    account->addUser(2, QStringLiteral("Bob"));
    account->addUser(3, QStringLiteral("Carol"));
    // An optional tells "not closed yet" apart from "closed with false".
    std::optional<bool> closedWith;
    // Uid 2 is passed in as an existing member, so of the two contacts only Carol is offered.
    AddMembersViewModel model(account, 9, {2}, [&](bool added) { closedWith = added; }, {});
    ASSERT_EQ(model.candidates().size(), 1u);
    EXPECT_EQ(model.candidates().front().uid(), 3);
    runTask(model.add());
    EXPECT_TRUE(account->log.isEmpty()) << "nothing chosen: nothing sent";
    model.toggle(3);
    runTask(model.add());
    EXPECT_EQ(closedWith, std::optional(true));
}

} // namespace TOVIK_UNITY_ID
} // namespace
