// The program against the simulator's demo world, as a new user meets it: the sign-in page takes
// the keyboard, alice signs in by typing, the first screen after signing in is pictured (PNG in
// build/<preset>/screens), and the demo bot answers a command with a message of its own. Her
// folder chips stand in the order she made the folders, and her Contacts tab has people in it.

#include "app/core/db/account_schema.h"
#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/outgoing_records.h"
#include "app/core/groups/account_people.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/net/client.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/pages/contacts/contacts_panel.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/home_nav.h"
#include "app/pages/home/home_page.h"
#include "app/shell/app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/list_card.h"
#include "app/widgets/message/message_sender_view.h"
#include "app/widgets/stream/stream_view.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/x_router.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

using DemoWorldLaunchTest = test::DemoWorldLaunchFixture;

TEST_F(DemoWorldLaunchTest, AliceTypesHerWayInAndTheBotAnswersACommand) {
    // No sign-in is saved before this launch, unlike in launchAlice() below, so the program has to
    // stop at the sign-in page.
    RootHost& root = launch();
    root.resize(1200, 800);
    ASSERT_TRUE(waitUntil([&] { return shows<AuthPage>(); }));
    App& app = *root.startup().app();
    auto* page = dynamic_cast<AuthPage*>(app.router().activeScreen().get());
    ASSERT_TRUE(page && page->form());
    // The test clicks no field: unless the page gives one the focus by itself, this wait runs out.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    // Typing goes to the user name at once, Tab moves on to the password, Return signs in.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
    EXPECT_EQ(page->form()->username().text(), QStringLiteral("alice"));
    // The focus widget is asked for again before each step, because Tab moves the focus. A pointer
    // kept from the first step would type the password into the user name field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice123"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil(
        [&] {
            AccountSession& current = app.session().account();
            // Being signed in is not enough to go on: the database checks below need the handshake
            // done and at least one catch-up finished, and the picture needs the sign-in page
            // gone.
            return current.auth().signedIn() && current.auth().handshakeDone() &&
                   current.catchUps() >= 1 && !shows<AuthPage>();
        },
        60s));
    // The reference is taken only after the wait, while the polls above ask the app for its
    // current session each time, so nothing here relies on the same session object lasting through
    // the sign-in.
    AccountSession& signedIn = app.session().account();
    EXPECT_TRUE(waitUntil([&] { return signedIn.db().getAllDialogs().size() >= 28u; }, 30s))
        << "the world reached the client";
    // The first screen, once every chat's latest messages are in, so its rows show previews.
    EXPECT_TRUE(waitUntil(
        [&] {
            // With no dialogs stored this loop would return true at once, so the wait for at least
            // 28 of them has to come first.
            for (const proto::Dialog& dialog : signedIn.db().getAllDialogs()) {
                // A dialog whose last message id is 0 has no message to wait for and is passed
                // over. One with an id but no stored messages keeps the wait going.
                if (dialog.lastMessageId() > 0 &&
                    signedIn.db().getMessages(dialog.dialogId()).empty()) {
                    return false;
                }
            }
            return true;
        },
        30s))
        << "every chat's history reached the client";
    // Data in the database is not yet a drawn screen: these rounds of the event loop let pending
    // layout and painting run before the window is grabbed.
    for (int i = 0; i < 30; ++i) {
        QApplication::processEvents();
    }
    const QString shot = screensFolder() + QStringLiteral("/after-sign-in-alice.png");
    ASSERT_TRUE(root.grab().save(shot));

    const QString helperDialog = directDialogOf("alice", "helper");
    proto::Message sent;
    // The command goes straight through the client, not through the chat's composer, so this part
    // tests the sending and the live answer without any chat being open.
    sent.setDialogId(helperDialog);
    sent.setType(proto::MessageType::normal);
    sent.setContent(tovik::textContent(QStringLiteral("/echo hi")).toBytes());
    sent.setClientMessageId(newClientMessageId());
    proto::SendMessageReq request;
    request.setMessage(sent);
    const auto answer = runTask(signedIn.client().sendMessage(request));
    // The id in the answer to the send is what ties the bot's reply to this command, so the
    // message must be sent before the search below can start.
    const std::int64_t echoId = answer.message().messageId();
    const std::int64_t helper = uidOf("helper");
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& stored : signedIn.db().getMessages(helperDialog)) {
                // Both the sender and the replied-to id must match, so an older message from the
                // helper in the same dialog is not taken for the answer.
                if (stored.message.senderUid() == helper &&
                    stored.message.repliedMessageId() == echoId) {
                    // For "/echo hi" the reply must read "hi". Another text does not fail at once
                    // but gives false on each poll until the 20 seconds are over.
                    return db::textOfContent(stored.message.content().toByteArray()) ==
                           QStringLiteral("hi");
                }
            }
            return false;
        },
        20s))
        << "the bot's answer arrived live";
}

// Alice signed in with her saved sign-in, at home with her chat list showing.
class DemoWorldHomeTest : public test::DemoWorldLaunchFixture {
protected:
    // Saves the sign-in before launching, so the program starts with it and goes home without the
    // sign-in page. The expectation does not stop the test when home is late, and the view can
    // then be null, so callers assert the result before using it.
    HomeView* launchAlice(QSize size = {420, 800}) {
        saveSignIn("alice", "alice123");
        RootHost& root = launch();
        root.resize(size);
        HomeView* view = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                view = root.findChild<HomeView*>();
                return view && view->isVisible() && view->chatList();
            },
            30s))
            << "home shows";
        return view;
    }
};

TEST_F(DemoWorldHomeTest, TheFolderChipsStandInTheOrderAliceMadeTheFolders) {
    HomeView* view = launchAlice();
    ASSERT_NE(view, nullptr);
    const QStringList made{QStringLiteral("All"), QStringLiteral("Work"),
                           QStringLiteral("朋友 Friends")};
    // Waiting for the count alone keeps the order out of the wait: "All" plus one folder is 2 and
    // waits on, while three chips in a wrong order fail the comparison below at once.
    EXPECT_TRUE(waitUntil([&] { return view->chatList()->chips().labels().size() == 3; }, 30s))
        << "her two folders arrived";
    EXPECT_EQ(view->chatList()->chips().labels(), made);
}

TEST_F(DemoWorldHomeTest, AlicesContactsTabShowsHerOfficialContacts) {
    HomeView* view = launchAlice();
    ASSERT_NE(view, nullptr);
    test::click(view->nav(), view->nav().cellRect(1).center()); // Contacts
    ContactsPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The panel is looked up on each poll, as it may not exist until the tab has opened.
            // The later checks use the pointer found here.
            panel = _root->findChild<ContactsPanel*>();
            return panel && panel->isVisible();
        },
        20s))
        << "the Contacts tab shows";
    const auto shows = [&](const char* username) {
        // The layout is brought up to date before the row is looked up, so its visibility is not
        // judged by a layout still pending.
        panel->layOutNow();
        ListCard* row = panel->contactRow(uidOf(username));
        return row && row->isVisible();
    };
    EXPECT_TRUE(waitUntil([&] { return shows("support") && shows("news"); }, 20s))
        << "Tovik Support and Tovik News are among her contacts";
    EXPECT_EQ(panel->emptyState(), nullptr) << "no \"No contacts yet\"";
    // This check means something only after the wait above has seen the official contacts: in a
    // list still empty, bob would be absent too.
    EXPECT_FALSE(shows("bob")) << "a customer account sees only official contacts";
}

TEST_F(DemoWorldHomeTest, EveryChatShowsWhoWroteEachRunOfAnotherUsersMessages) {
    ASSERT_NE(launchAlice(), nullptr);
    // The dialog with `username`, or the Tea Room for none.
    const auto dialogWith = [&](const char* username) -> std::optional<QString> {
        AccountSession& account = app().session().account();
        if (!account.bound()) {
            return std::nullopt;
        }
        for (const auto& dialog : account.dialogServices().dialogs.dialogs()) {
            const auto target = proto::avatarId(*dialog);
            // The dialog's target is read as a group id here and as a user's uid below. A group
            // the client does not know yet gives null, so it cannot match and the caller's wait
            // polls again.
            const proto::Group* group = target && proto::isGroup(*dialog)
                                            ? AccountPeople::of(account).knownGroup(*target)
                                            : nullptr;
            // The one-to-one test comes first so that a group whose id equals the user's uid is
            // not taken for the chat with them.
            const bool match = username ? proto::isP2p(*dialog) && target == uidOf(username)
                                        : group && group->name() == QStringLiteral("Tea Room");
            if (match) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    };
    // The run avatars beside the messages of the open chat, once its messages show.
    const auto senderAvatarsIn = [&](const char* username) -> std::optional<int> {
        std::optional<QString> dialogId;
        EXPECT_TRUE(waitUntil([&] { return (dialogId = dialogWith(username)).has_value(); }, 20s));
        if (!dialogId) {
            return std::nullopt;
        }
        app().openChatById(*dialogId);
        ChatView* view = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto& screen = app().router().activeScreen();
                auto* chat = screen ? dynamic_cast<ChatPage*>(screen.get()) : nullptr;
                // The view goes back to null on each poll where another chat is in front or the
                // stream is not up, so a view from an earlier poll is never kept.
                view = chat && chat->dialogId() == *dialogId && chat->view() &&
                               chat->view()->isVisible() && chat->view()->stream()
                           ? chat->view()
                           : nullptr;
                return view && !view->stream()->findChildren<ChatMessageRow*>().isEmpty();
            },
            20s))
            << "the chat with " << (username ? username : "the group") << " shows its messages";
        if (!view) {
            return std::nullopt;
        }
        // One more round of events lets the work queued by the new rows run before the avatars are
        // counted.
        QCoreApplication::processEvents();
        int shown = 0;
        for (const auto* avatar : view->stream()->findChildren<MessageSenderView*>()) {
            // The search also returns hidden avatars, and only the visible ones count as shown.
            shown += avatar->isVisible() ? 1 : 0;
        }
        // Leaves the chat, so the next call starts without this one in front.
        app().router().popAll();
        return shown;
    };
    // A chat that did not open in time gives no count, which becomes 0 here and fails like a chat
    // without avatars.
    EXPECT_GT(senderAvatarsIn("bob").value_or(0), 0) << "a one-to-one chat";
    EXPECT_GT(senderAvatarsIn("news").value_or(0), 0) << "an official account's chat";
    EXPECT_GT(senderAvatarsIn(nullptr).value_or(0), 0) << "a group";
}

} // namespace TOVIK_UNITY_ID
} // namespace
