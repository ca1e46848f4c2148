// The contacts panel's widgets over a fake session, driven with real clicks and key presses:
// the section headers and the empty state in both languages, the search field, the rows' taps
// and the staff-only "Create Group".

#include "app/l10n/current_l10n.h"
#include "app/pages/contacts/contacts_panel.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/list_card.h"
#include "app/widgets/search_field.h"
#include "tests/app/pages/contacts/fake_contacts_session.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Each test fills `seed`, then calls open(), which moves the fake into a panel inside a shown
// window. From then on `seed` is null and `session` is the borrowed way to the same fake. Clicks
// end in lambdas that append to `details` and `chats` or raise a counter, and the tests compare
// those records. settle() has to run before a check that depends on queued events or a new layout.
class ContactsPanelTest : public ::testing::Test {
protected:
    // The language is shared by the whole process and one test switches it to Chinese, so it goes
    // back to English for tests that compare English texts.
    void TearDown() override {
        // Takes the panel along as the window's child, while the vectors and counters its actions
        // write to still exist.
        window.reset();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    }

    // Works once per test, because the seed is moved into the panel. The default width of 380
    // gives the narrow behaviour, where taps open chats; 1200 gives the wide one.
    ContactsPanel& open(QSize size = {380, 720}) {
        // Must come before the move below, after which `seed` holds nothing.
        session = seed.get();
        ContactsPanel::Actions actions;
        actions.showDetail = [this](ContactsDetail detail) { details.push_back(detail); };
        actions.openChat = [this](const QString& dialogId) { chats.push_back(dialogId); };
        actions.addFriend = [this] { ++addFriend; };
        actions.createGroup = [this] { ++createGroup; };
        window = std::make_unique<QWidget>();
        window->resize(size);
        panel = new ContactsPanel(std::move(seed), std::move(actions), window.get());
        panel->setGeometry(window->rect());
        showActive(*window);
        settle();
        return *panel;
    }

    // Runs the event loop several times because work done in one pass can queue more for the next,
    // then lays the panel out so that rows and geometry are current. Needs the panel that open()
    // creates.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        panel->layOutNow();
    }

    std::unique_ptr<FakeContactsSession> seed = std::make_unique<FakeContactsSession>();
    // Not owned: the panel holds the fake after open().
    FakeContactsSession* session = nullptr;
    std::unique_ptr<QWidget> window;
    ContactsPanel* panel = nullptr;
    std::vector<ContactsDetail> details;
    std::vector<QString> chats;
    int addFriend = 0;
    int createGroup = 0;
};

// Neither contact is official, so a customer is shown none of them and the header counts 0, while
// the group stays listed.
TEST_F(ContactsPanelTest, ACustomerWithOnlyOrdinaryContactsSeesTheEmptyStateAndItsGroups) {
    seed->isStaff = false;
    seed->contactList = {contactOf(1, QStringLiteral("Ann"), QStringLiteral("ann")),
                         contactOf(2, QStringLiteral("Ben"), QStringLiteral("ben"))};
    seed->groupList = {{5, QStringLiteral("Buyers"), 1, {}}};
    // Any value but zero lets a member load finish at once with this count, so no load stays
    // pending.
    seed->instantMembers = 12;
    ContactsPanel& contacts = open();
    EXPECT_EQ(contacts.contactsHeaderText(), QStringLiteral("CONTACTS (0)"));
    auto* empty = qobject_cast<EmptyState*>(contacts.emptyState());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->settings().title, QStringLiteral("No contacts yet"));
    EXPECT_EQ(contacts.contactRow(1), nullptr);
    EXPECT_EQ(contacts.createGroupButton(), nullptr) << "customers create no groups";
    EXPECT_EQ(contacts.groupsHeaderText(), QStringLiteral("GROUP (1)"));
    ASSERT_NE(contacts.groupRow(5), nullptr);
    // geometry() is relative to the parent, so this comparison needs both widgets to share one.
    EXPECT_GT(contacts.groupRow(5)->geometry().top(), empty->geometry().bottom());

    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    settle();
    EXPECT_EQ(contacts.contactsHeaderText(), QStringLiteral("联系人 (0)"));
    EXPECT_EQ(contacts.groupsHeaderText(), QStringLiteral("群聊 (1)"));
    // Asked for again instead of reusing the old pointer, which would dangle if the new language
    // had the widget replaced.
    empty = qobject_cast<EmptyState*>(contacts.emptyState());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->settings().title, QStringLiteral("暂无联系人"));
}

// "12" finds uid 5120 by its digits and Bob by the user name bob12. Carl, uid 8, has it nowhere,
// so two of three remain.
TEST_F(ContactsPanelTest, TypingInTheSearchFieldFiltersByNicknameUserNameAndUid) {
    seed->contactList = {contactOf(5120, QStringLiteral("Ann"), QStringLiteral("ann")),
                         contactOf(7, QStringLiteral("Bob"), QStringLiteral("bob12")),
                         contactOf(8, QStringLiteral("Carl"), QStringLiteral("carl"))};
    ContactsPanel& contacts = open();
    EXPECT_EQ(contacts.contactsHeaderText(), QStringLiteral("CONTACTS (3)"));
    SearchField* search = contacts.searchField();
    ASSERT_NE(search, nullptr);
    click(search->input());
    QTest::keyClicks(&search->input(), QStringLiteral("12"));
    settle();
    EXPECT_EQ(contacts.contactsHeaderText(), QStringLiteral("CONTACTS (2)"));
    EXPECT_NE(contacts.contactRow(5120), nullptr);
    EXPECT_NE(contacts.contactRow(7), nullptr);
    EXPECT_EQ(contacts.contactRow(8), nullptr);
    EXPECT_EQ(search->text(), QStringLiteral("12")) << "the field keeps its text across lists";

    // Escape drops the filter, so all three contacts are counted again.
    key(search->input(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(contacts.contactsHeaderText(), QStringLiteral("CONTACTS (3)"));
}

TEST_F(ContactsPanelTest, ClickingRowsAndActionsOpensWhatTheyName) {
    seed->contactList = {contactOf(5120, QStringLiteral("Ann"), QStringLiteral("ann"), true)};
    seed->groupList = {{5, QStringLiteral("Team"), 1, {}}};
    // Without this entry the fake knows no dialog for the group, and its tap would open no chat.
    seed->groupDialogs[5] = QStringLiteral("g5");
    seed->instantMembers = 3;
    ContactsPanel& contacts = open();
    ASSERT_NE(contacts.contactRow(5120), nullptr);
    EXPECT_NE(contacts.contactRow(5120)->tag(), nullptr) << "official accounts carry the tag";
    // Narrow: a contact row opens the one-to-one chat and a group row the group's.
    click(*contacts.contactRow(5120));
    settle();
    EXPECT_TRUE(details.empty()) << "no profile beside the list on a narrow window";
    click(*contacts.groupRow(5));
    settle();
    EXPECT_EQ(chats, (std::vector<QString>{QStringLiteral("u5120"), QStringLiteral("g5")}));

    // The fake is a staff account unless a test says otherwise, so the button exists here.
    ASSERT_NE(contacts.createGroupButton(), nullptr);
    click(*contacts.createGroupButton());
    EXPECT_EQ(createGroup, 1);
    click(contacts.addFriendButton());
    EXPECT_EQ(addFriend, 1);
}

TEST_F(ContactsPanelTest, OnWideWindowsTheShownProfileIsMarkedAndAGroupOpensItsDetail) {
    seed->contactList = {contactOf(1, QStringLiteral("Ann"), QStringLiteral("ann")),
                         contactOf(2, QStringLiteral("Ben"), QStringLiteral("ben"))};
    seed->groupList = {{5, QStringLiteral("Team"), 1, {}}};
    seed->instantMembers = 3;
    ContactsPanel& contacts = open({1200, 800});
    // The test has to say what is shown, because its showDetail action only records. Profile 1
    // therefore stays the shown one through all the clicks below.
    contacts.setShownDetail(ContactsDetail{ContactsDetail::Kind::profile, 1});
    settle();
    EXPECT_TRUE(contacts.contactRow(1)->states().testFlag(PressableState::selected));
    EXPECT_FALSE(contacts.contactRow(2)->states().testFlag(PressableState::selected));
    click(*contacts.contactRow(1));
    EXPECT_TRUE(details.empty()) << "the shown profile is not opened again";
    click(*contacts.contactRow(2));
    click(*contacts.groupRow(5));
    ASSERT_EQ(details.size(), 2U);
    EXPECT_EQ(details[0], (ContactsDetail{ContactsDetail::Kind::profile, 2}));
    EXPECT_EQ(details[1], (ContactsDetail{ContactsDetail::Kind::group, 5}));
    EXPECT_TRUE(chats.empty());
}

// A null contactRow() can mean a listed contact outside the view as well as one filtered out:
// contact 2000 is listed here and still has no row.
TEST_F(ContactsPanelTest, RowsAreBuiltOnlyWhileInView) {
    for (int i = 1; i <= 2000; ++i) {
        seed->contactList.push_back(
            contactOf(i, QStringLiteral("User %1").arg(i), QStringLiteral("u%1").arg(i)));
    }
    ContactsPanel& contacts = open();
    EXPECT_NE(contacts.contactRow(1), nullptr);
    EXPECT_EQ(contacts.contactRow(2000), nullptr);
    // Counts only the list's own children, so cards nested deeper would not add to the number. The
    // limit leaves room for rows just outside the 720 pixel window but fails if rows grow with the
    // 2000 contacts.
    EXPECT_LT(contacts.list().findChildren<ListCard*>(QString(), Qt::FindDirectChildrenOnly).size(),
              30);
}

} // namespace TOVIK_UNITY_ID
} // namespace
