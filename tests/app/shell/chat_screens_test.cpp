// Opening and closing chat screens by dialog id, and closing them when a group or a private
// dialog goes away.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/records/record_extensions.h"
#include "app/models/chat/chat_view_model.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/app_router.h"
#include "app/shell/chat_screens.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/support/stand_in_screen.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// Runs ChatScreens against a real AppRouter and a signed-in account, without a window. Tests push
// pages onto the router, tell ChatScreens that a dialog has ended or ask it to open or close one,
// then read popped() on the pages they kept, the recorded toasts and the account's dialog list.
// Pages from chat() have an empty context and serve checks of the stack; pages from openChat()
// carry a model over the account's dialog, which the removal tests need.
class ChatScreensTest : public test::SessionTest {
protected:
    void SetUp() override {
        test::SessionTest::SetUp();
        // The services are wired and the user signed in before the router and ChatScreens are
        // built, since both are handed the session.
        start(wireAccountServices);
        signIn("alice", "alice123");
        // The session belongs to the fixture. A shared_ptr built over an empty owner points at it
        // without counting references, so letting the router go does not delete it.
        router = std::make_unique<AppRouter>(
            locale, makeAppRouteParser({}),
            std::shared_ptr<AppSession>(std::shared_ptr<AppSession>(), &session()));
        chats = std::make_unique<ChatScreens>(
            *router, session(), [] { return ChatContext{}; },
            [this](const QString& text) { toasts << text; });
    }
    void TearDown() override {
        // ChatScreens holds the router and the session by reference, so it goes first, then the
        // router, and the session last with the base fixture.
        chats.reset();
        router.reset();
        test::SessionTest::TearDown();
    }

    std::shared_ptr<ChatPage> chat(const char* dialogId) {
        auto page = std::make_shared<ChatPage>(ChatContext{}, QString::fromLatin1(dialogId));
        router->push(page);
        return page;
    }

    // The dialog id of a group the signed-in user is in; empty when none.
    QString firstGroup() {
        for (const auto& dialog : graph().dialogServices().dialogs.joined()) {
            // A dialog that is not a group has no group number and counts as 0, so it is passed
            // over.
            if (proto::gidFromDialogId(dialog->dialogId()).value_or(0) > 0) {
                return dialog->dialogId();
            }
        }
        return {};
    }

    // A chat screen over the account's dialog, as the application opens it.
    std::shared_ptr<ChatPage> openChat(const QString& id) {
        ChatContext context;
        // The dialog shares ownership of the account graph, so the graph lives at least as long as
        // the page's dialog does.
        context.dialog = [this](const QString& dialogId) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(graph().shared_from_this(), dialogId);
        };
        auto page = std::make_shared<ChatPage>(context, id);
        router->push(page);
        EXPECT_NE(page->model(), nullptr);
        return page;
    }

    // Declared before the router that is given it, so it is also destroyed after the router.
    vexo::ValueEmitter<UiLocale> locale{UiLocale{QStringLiteral("en")}};
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<ChatScreens> chats;
    QStringList toasts;
};

TEST_F(ChatScreensTest, AGroupDisbandedClosesItsChatAndWhatWasOpenedOverIt) {
    const auto group = chat("G-5");
    const auto over = std::make_shared<test::StandInScreen>(QStringLiteral("/x"));
    router->push(over);
    // Group number 5 matches the dialog id "G-5". Two screens close, yet one toast is expected.
    chats->groupDisbanded(5);
    EXPECT_TRUE(group->popped());
    EXPECT_TRUE(over->popped()) << "a screen stacked over the group's chat goes with it";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("This group has been disbanded.")});

    const auto other = chat("U-1-2");
    chats->groupDisbanded(6);
    EXPECT_FALSE(other->popped());
    EXPECT_EQ(toasts.size(), 1) << "no visible screen closed, no toast";

    // The page is tied to its group by the number 7 alone; no chat "G-7" is on the stack.
    const auto members = std::make_shared<GroupMemberPage>(GroupsContext{}, 7);
    router->push(members);
    chats->groupDisbanded(7);
    EXPECT_TRUE(members->popped()) << "a group's own pages go without its chat open";
    EXPECT_FALSE(other->popped());
}

// The open chat of a group the user was removed from keeps the group, marked on its dialog
// state, until it closes; then the group goes from the account. Closed unmarked, it keeps its
// group.
TEST_F(ChatScreensTest, ClosingTheChatOfAGroupTheUserWasRemovedFromDropsTheGroup) {
    DialogsService& dialogs = graph().dialogServices().dialogs;
    const QString group = firstGroup();
    ASSERT_FALSE(group.isEmpty()) << "the demo world gives alice a group";
    // Dereferenced without a check because firstGroup() returns only ids that hold a group number,
    // and the empty case has been ruled out.
    const auto gid = *proto::gidFromDialogId(group);

    // The control case: closing a chat without a removal mark must leave the group listed, so the
    // loss seen later is due to the mark.
    openChat(group);
    chats->closeChat(group);
    ASSERT_NE(dialogs.listed(group), nullptr) << "closed without a removal";

    const auto chat = openChat(group);
    proto::Dialog tombstone;
    tombstone.setDialogId(group);
    tombstone.setLastUpdated(10);
    // The result tells whether an open chat took the removal over. It is true here and false below
    // for a group number 1000 higher, which has no chat.
    ASSERT_TRUE(chats->removedFromGroup(gid, tombstone, false)) << "an open chat keeps the dialog";
    EXPECT_FALSE(chat->popped());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(chats->removedFromGroup(gid + 1000, tombstone, false)) << "no chat of that group";
    ASSERT_NE(dialogs.existingBloc(group), nullptr);
    // The mark sits on the dialog's state and the chat's model reflects it, so both are checked
    // while the group is still listed.
    EXPECT_TRUE(dialogs.existingBloc(group)->removal().has_value());
    EXPECT_TRUE(chat->model()->removedFromGroup().value()) << "the chat shows the notice";
    EXPECT_NE(dialogs.listed(group), nullptr) << "kept while its chat is open";
    // Closing the chat is what carries out the postponed removal: the page, the listing and the
    // dialog state all go.
    chats->closeChat(group);
    EXPECT_TRUE(chat->popped());
    EXPECT_EQ(dialogs.listed(group), nullptr);
    EXPECT_EQ(dialogs.existingBloc(group), nullptr) << "the mark went with the dialog state";
}

// A newer record of the dialog (the user is back in the group) takes the mark away: the chat
// leaves the notice, the group is offered to send to again, and closing the chat keeps it.
TEST_F(ChatScreensTest, ANewRecordOfTheGroupClearsTheRemovalMark) {
    DialogsService& dialogs = graph().dialogServices().dialogs;
    const QString group = firstGroup();
    ASSERT_FALSE(group.isEmpty());
    const auto chat = openChat(group);
    const auto offered = [&] {
        // The list is held in a local so that begin and end come from the same container; it is
        // fetched anew on each call to see the current state.
        const auto joined = dialogs.joined();
        return std::any_of(joined.begin(), joined.end(),
                           [&](const auto& d) { return d->dialogId() == group; });
    };
    ASSERT_TRUE(offered());
    // A copy taken before the removal, so it can be sent back later as the group's newer record.
    proto::Dialog back = *dialogs.listed(group);
    proto::Dialog tombstone;
    tombstone.setDialogId(group);
    tombstone.setLastUpdated(back.lastUpdated() + 1);
    tombstone.setDeleted(true);
    ASSERT_TRUE(chats->removedFromGroup(*proto::gidFromDialogId(group), tombstone, false));
    EXPECT_FALSE(offered()) << "a group the user was removed from is no place to send to";

    // The copy still has its first time, so the order is strict: a record at 100 gives a tombstone
    // at 101 and a return at 102.
    back.setLastUpdated(back.lastUpdated() + 2);
    ASSERT_TRUE(dialogs.applyDialog(back));
    EXPECT_FALSE(dialogs.existingBloc(group)->removal().has_value());
    // The mark is gone as soon as the record is applied, but the chat's model may follow later, so
    // it is polled.
    EXPECT_TRUE(test::waitUntil([&] { return !chat->model()->removedFromGroup().value(); }))
        << "the chat leaves the notice";
    EXPECT_TRUE(offered());
    chats->closeChat(group);
    EXPECT_NE(dialogs.listed(group), nullptr) << "the user is a member again";
}

TEST_F(ChatScreensTest, APrivateDialogGoneClosesItsChatsAndCloseChatClosesByDialog) {
    const auto p2p = chat("U-1-2");
    const auto group = chat("G-5");
    chats->p2pDialogRemoved(QStringLiteral("U-1-2"));
    EXPECT_TRUE(p2p->popped());
    // The end of another dialog leaves this chat open, so that closeChat below has it to close by
    // its id.
    EXPECT_FALSE(group->popped());
    EXPECT_TRUE(toasts.isEmpty());
    chats->closeChat(QStringLiteral("G-5"));
    EXPECT_TRUE(group->popped());
}

TEST_F(ChatScreensTest, AnOpenChatComesForwardAndAnUnknownOneWaits) {
    const auto group = chat("G-5");
    const auto above = std::make_shared<test::StandInScreen>(QStringLiteral("/x"));
    router->push(above);
    chats->openChatById(QStringLiteral("G-5"));
    EXPECT_FALSE(group->popped()) << "brought forward, not opened twice";
    EXPECT_TRUE(above->popped()) << "the stack is popped down to it";
    EXPECT_EQ(chats->openChats().size(), 1u);
    EXPECT_EQ(chats->openChats().front(), group);

    // Another chat takes the chat pane's place.
    const auto other = chat("U-1-2");
    // Pushing a second chat pops the first, so openChats() holds one page even though two were
    // pushed.
    EXPECT_TRUE(group->popped());
    EXPECT_EQ(chats->openChats().size(), 1u);

    chats->openChatById(QStringLiteral("G-9"), 4);
    // The id is kept as pending instead of being dropped.
    EXPECT_EQ(chats->pendingDialogId(), QStringLiteral("G-9")) << "not a dialog of the account";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
