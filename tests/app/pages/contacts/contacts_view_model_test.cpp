// The contacts panel's rules without widgets: who is listed for a staff or a customer account,
// the search over nickname, user name and uid, the member loads keyed by stamp, and what a tap
// opens.

#include "app/pages/contacts/contacts_view_model.h"
#include "tests/app/pages/contacts/fake_contacts_session.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Checks what a ContactsViewModel lists, when it asks for group members and what its taps hand to
// the callbacks. make() moves the prepared fake into the model; later changes go through `session`
// and reach the model when the test calls `changed.notifyListeners()`. Member loads stay open
// until finishLoad() settles them, unless `instantMembers` is set. The list helpers reduce entries
// to their ids in listed order, so one comparison covers both content and order.
std::vector<std::int64_t> listedUids(const ContactsViewModel& model) {
    std::vector<std::int64_t> uids;
    for (const ContactEntry& contact : model.contacts()) {
        uids.push_back(contact.uid);
    }
    return uids;
}

std::vector<std::int64_t> listedGids(const ContactsViewModel& model) {
    std::vector<std::int64_t> gids;
    for (const GroupEntry& group : model.groups()) {
        gids.push_back(group.gid);
    }
    return gids;
}

class ContactsViewModelTest : public ::testing::Test {
protected:
    // Call it once per test, with the groups already in the seed: the model starts its member
    // loads while it is being built, and the seed is gone afterwards.
    ContactsViewModel& make(bool staff = true) {
        seed->isStaff = staff;
        // Read before the move; the pointer is good for as long as the model lives.
        session = seed.get();
        model = std::make_unique<ContactsViewModel>(
            std::move(seed), ContactsViewModel::Actions{
                                 [this](ContactsDetail detail) { details.push_back(detail); },
                                 [this](const QString& dialogId) { chats.push_back(dialogId); }});
        return *model;
    }

    std::unique_ptr<FakeContactsSession> seed = std::make_unique<FakeContactsSession>();
    FakeContactsSession* session = nullptr;
    std::unique_ptr<ContactsViewModel> model;
    std::vector<ContactsDetail> details;
    std::vector<QString> chats;
};

// One search with the ids expected from it, in the order the seed lists them.
struct QueryCase {
    const char* query;
    std::vector<std::int64_t> uids;
    std::vector<std::int64_t> gids;
};

TEST_F(ContactsViewModelTest, SearchMatchesNicknameUserNameAndUidButGroupsByNameOnly) {
    seed->contactList = {contactOf(5120, QStringLiteral("Ann"), QStringLiteral("ann")),
                         contactOf(7, QStringLiteral("Bob 12"), QStringLiteral("bob")),
                         contactOf(8, QStringLiteral("Carl"), QStringLiteral("carl12")),
                         contactOf(9, QStringLiteral("Dana"), QStringLiteral("DanaK"), true)};
    seed->groupList = {{1200, QStringLiteral("Ops"), 1, {}},
                       {30, QStringLiteral("Team 12"), 1, {}}};
    seed->instantMembers = 3;
    ContactsViewModel& contacts = make();
    // "12" finds contact 5120 by uid, 7 by nickname and 8 by user name. Group 1200 stays out
    // although its gid contains 12, while "Team 12" matches by name. "ANN" and "danak" show that
    // case does not matter. One model serves all the cases, so each query has to replace the one
    // before.
    const QueryCase cases[] = {
        {"", {5120, 7, 8, 9}, {1200, 30}},
        {"12", {5120, 7, 8}, {30}},
        {"ANN", {5120}, {}},
        {"danak", {9}, {}},
        {"team", {}, {30}},
        {"zz", {}, {}},
    };
    for (const QueryCase& test : cases) {
        contacts.setQuery(QString::fromUtf8(test.query));
        EXPECT_EQ(listedUids(contacts), test.uids) << test.query;
        EXPECT_EQ(listedGids(contacts), test.gids) << test.query;
    }
}

TEST_F(ContactsViewModelTest, ACustomerListsOnlyOfficialContactsAndAStaffAccountEveryone) {
    seed->contactList = {contactOf(1, QStringLiteral("Ann"), QStringLiteral("ann")),
                         contactOf(2, QStringLiteral("Help desk"), QStringLiteral("help"), true)};
    ContactsViewModel& customer = make(false);
    EXPECT_EQ(listedUids(customer), std::vector<std::int64_t>{2});
    EXPECT_FALSE(customer.staff());

    // The official contact goes and an ordinary one stays, which leaves a customer with an empty
    // list.
    session->contactList = {contactOf(1, QStringLiteral("Ann"), QStringLiteral("ann"))};
    session->changed.notifyListeners();
    EXPECT_TRUE(customer.contacts().empty());

    // The same model follows the account's role: the contact hidden a moment ago is listed as soon
    // as the account is staff.
    session->isStaff = true;
    session->changed.notifyListeners();
    EXPECT_EQ(listedUids(customer), std::vector<std::int64_t>{1});
    EXPECT_TRUE(customer.staff());
}

// The contact is official and the account is staff, so nothing but `isCurrent` can empty the
// lists. staff() turns false too, although the fake's own flag is still true.
TEST_F(ContactsViewModelTest, AnAccountNoLongerCurrentListsNothing) {
    seed->contactList = {contactOf(1, QStringLiteral("Ann"), QStringLiteral("ann"), true)};
    seed->groupList = {{5, QStringLiteral("G"), 1, {}}};
    ContactsViewModel& contacts = make();
    session->finishLoad(5, 2);
    session->isCurrent = false;
    session->changed.notifyListeners();
    EXPECT_TRUE(contacts.contacts().empty());
    EXPECT_TRUE(contacts.groups().empty());
    EXPECT_FALSE(contacts.staff());
}

TEST_F(ContactsViewModelTest, MembersAreLoadedOncePerStampAndAMovedStampOnceAfterTheRunningLoad) {
    seed->groupList = {{5, QStringLiteral("A"), 100, {}}, {6, QStringLiteral("B"), 200, {}}};
    ContactsViewModel& contacts = make();
    // Both loads were asked for during make(), without a turn of the event loop.
    EXPECT_EQ(session->memberLoads, (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(contacts.memberCount(5), std::nullopt) << "no count before the members came";

    // The account notifies while the loads run: same stamps, nothing new.
    session->changed.notifyListeners();
    EXPECT_EQ(session->memberLoads.size(), 2U);

    // Group 5's stamp moves twice while its load runs: one more load, for the latest stamp, after.
    session->groupList[0].memberStamp = 101;
    session->changed.notifyListeners();
    session->groupList[0].memberStamp = 102;
    session->changed.notifyListeners();
    EXPECT_EQ(session->memberLoads.size(), 2U) << "no second load while one runs";

    int notified = 0;
    // The subscription gives back a callable that ends it, called at the end of the test while
    // `notified` still exists.
    auto counting = vexo::subscribe(contacts, [&notified] { ++notified; });
    // Settles the load started for stamp 100. finishLoad() also runs the event loop, so the
    // follow-up load for stamp 102 has started when it returns; 101 never gets a load of its own.
    session->finishLoad(5, 4);
    EXPECT_EQ(session->memberLoads, (std::vector<std::int64_t>{5, 6, 5}));
    EXPECT_EQ(contacts.memberCount(5), 4) << "the count shows without user action";
    // Only a lower bound, as the number of notifications per load is not part of the rule.
    EXPECT_GE(notified, 1);

    // This settles the follow-up load of group 5, the only one still waiting for that group.
    session->finishLoad(5, 5);
    session->finishLoad(6, 7);
    EXPECT_EQ(contacts.memberCount(6), 7);
    session->changed.notifyListeners();
    EXPECT_EQ(session->memberLoads.size(), 3U) << "stamps already asked for";

    // Only group 6 moves, from 200 to 201, so one load is added and group 5 is left alone.
    session->groupList[1].memberStamp = 201;
    session->changed.notifyListeners();
    EXPECT_EQ(session->memberLoads, (std::vector<std::int64_t>{5, 6, 5, 6}));
    session->finishLoad(6, 8);
    counting();
}

TEST_F(ContactsViewModelTest, AFailedMemberLoadIsNotRepeatedUntilTheStampMoves) {
    seed->groupList = {{5, QStringLiteral("A"), 100, {}}};
    ContactsViewModel& contacts = make();
    // No count makes the load fail. Stamp 100 still counts as asked for, so the next notification
    // starts nothing; only the move to 101 brings a second load.
    session->finishLoad(5, std::nullopt);
    EXPECT_EQ(contacts.memberCount(5), std::nullopt);
    session->changed.notifyListeners();
    EXPECT_EQ(session->memberLoads.size(), 1U);
    session->groupList[0].memberStamp = 101;
    session->changed.notifyListeners();
    EXPECT_EQ(session->memberLoads.size(), 2U);
    session->finishLoad(5, 2);
    EXPECT_EQ(contacts.memberCount(5), 2);
}

// No contact or group is listed here, so the taps work from the id and the width flag alone.
TEST_F(ContactsViewModelTest, TapsOpenDetailsBesideOnWideWindowsAndTheChatOnNarrowOnes) {
    seed->instantMembers = 1;
    seed->groupDialogs[5] = QStringLiteral("g5");
    ContactsViewModel& contacts = make();
    contacts.tapContact(7, true);
    ASSERT_EQ(details.size(), 1U);
    EXPECT_EQ(details[0], (ContactsDetail{ContactsDetail::Kind::profile, 7}));

    // The callback only records the detail, so the test itself tells the model that the profile is
    // now shown.
    contacts.setShown(ContactsDetail{ContactsDetail::Kind::profile, 7});
    EXPECT_TRUE(contacts.contactSelected(7, true));
    EXPECT_FALSE(contacts.contactSelected(7, false)) << "narrow windows mark nothing";
    contacts.tapContact(7, true);
    EXPECT_EQ(details.size(), 1U) << "the shown profile is not opened again";
    contacts.tapContact(8, true);
    EXPECT_EQ(details.size(), 2U);

    contacts.tapGroup(5, true);
    ASSERT_EQ(details.size(), 3U);
    EXPECT_EQ(details[2], (ContactsDetail{ContactsDetail::Kind::group, 5}));
    EXPECT_TRUE(chats.empty());

    contacts.tapGroup(5, false);
    // Checked without running the event loop: the fake's lookup never suspends, so the chat is
    // recorded before tapGroup() returns.
    EXPECT_EQ(chats, std::vector<QString>{QStringLiteral("g5")});
    contacts.tapGroup(6, false);
    // Two lookups for three group taps: the wide tap needed no dialog, the narrow ones asked for 5
    // and for 6, which has none.
    EXPECT_EQ(session->groupLookups, (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(chats.size(), 1U) << "a group without a dialog opens nothing";

    // On a narrow window a contact opens the one-to-one chat, not the profile.
    contacts.tapContact(7, false);
    // Still profile 7, profile 8 and group 5 from the wide taps.
    EXPECT_EQ(details.size(), 3U);
    ASSERT_EQ(chats.size(), 2U);
    EXPECT_EQ(chats.back(), QStringLiteral("u7"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
