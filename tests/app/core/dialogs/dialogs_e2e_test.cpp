// Two signed-in clients against the simulator: the dialog list sweep, the message window of a
// dialog and the messages, edits and deletions that arrive live.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/pin_store.h"
#include "app/core/records/record_extensions.h"
#include "app/net/client.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

#include <algorithm>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Serialises the body as the text kind of content; textOf reads the same shape back, which lets
// the tests compare plain strings.
QByteArray textContent(const QString& body) {
    proto::Text text;
    text.setText(body);
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
        .toBytes();
}

// Yields an empty string both when the bytes do not decode and when the content is of another
// kind, so a comparison with the expected text fails instead of reading the wrong alternative.
QString textOf(const proto::Message& message) {
    const auto content = proto::contentOf(message.content().toByteArray());
    const auto* text =
        content ? std::get_if<proto::ContentContentText>(&content->content()) : nullptr;
    return text ? text->text.text() : QString();
}

class DialogsE2eTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Each client is wired to a queue of its own, so an echo meant for Bob never shows up in
        // the list that the echo test compares.
        start(
            [this](AccountSession& graph) { wireDialogsAlone(graph, makeDialogDisplay, &queue); });
        signIn("alice", "alice123");
        bob = std::make_unique<test::SecondClient>(*sim, *configs, [this](AccountSession& graph) {
            wireDialogsAlone(graph, makeDialogDisplay, &bobQueue);
        });
        bob->signIn("bob", "bob12345");
        // The tests read last ids, unread counts and request counts as their starting values. A
        // gap fill still running on either side would shift them halfway through a test, so both
        // clients have to be at rest first.
        ASSERT_TRUE(waitUntil(
            [&] { return test::dialogsCaughtUp(alice()) && test::dialogsCaughtUp(bobs()); }));
    }

    void TearDown() override {
        // Bob's client was built from this fixture's simulator and configs and its graph points at
        // bobQueue, so it goes before the base class takes its own parts down.
        bob.reset();
        SessionTest::TearDown();
    }

    DialogServices& alice() { return graph().dialogServices(); }
    DialogServices& bobs() { return bob->graph().dialogServices(); }

    QString directDialog() { return directDialogOf("alice", "bob"); }

    // Runs the event loop until the service has answered and returns the message from that answer.
    // Its message id is what the tests then look for on both clients; the live notification may
    // come earlier or later than this return.
    proto::Message send(AccountSession& from, proto::Message message) {
        proto::SendMessageReq request;
        request.setMessage(message);
        auto sending = from.client().sendMessage(request);
        return runTask(std::move(sending)).message();
    }

    // An empty clientId leaves the field unset instead of sending an empty one. Only the echo test
    // passes an id, because there the answer has to be matched with a placeholder.
    proto::Message sendText(AccountSession& from, const QString& body,
                            const QString& clientId = {}) {
        proto::Message message;
        message.setDialogId(directDialog());
        message.setContent(textContent(body));
        if (!clientId.isEmpty()) {
            message.setClientMessageId(clientId);
        }
        return send(from, message);
    }

    test::FakeQueue queue;
    test::FakeQueue bobQueue;
    std::unique_ptr<test::SecondClient> bob;
};

TEST_F(DialogsE2eTest, TheSweepListsEveryDialogNewestFirstAndStoresIt) {
    const auto& listed = alice().dialogs.dialogs();
    QStringList ids;
    for (const auto& d : listed) {
        ids << d->dialogId();
    }
    EXPECT_TRUE(ids.contains(directDialog()));
    // The comparison is strict, so two dialogs with the same time may stand in either order.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return a->lastUpdated() > b->lastUpdated();
    }));
    const auto stored = graph().db().getAllDialogs();
    EXPECT_EQ(stored.size(), listed.size());
    // A missing offset becomes 0 and fails the check just as a stored 0 does.
    EXPECT_GT(graph().db().getSyncOffset(QStringLiteral("dialogs")).value_or(0), 0);
}

TEST_F(DialogsE2eTest, OpeningADialogShowsEveryStoredMessageAndTheWholeRangeOfTheService) {
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    // Message ids of this dialog run from 1 without gaps, so the last id is also the number of
    // messages. The size checks here and in the gap test rest on that.
    const auto last = chat.dialog().lastMessageId();
    ASSERT_GT(last, 0);
    // The sweep's gap fill stored the whole history.
    EXPECT_EQ(graph().db().getMessages(directDialog()).size(), static_cast<size_t>(last));
    const auto& held = chat.hydrateFromDb();
    ASSERT_EQ(held.size(), static_cast<size_t>(last));
    EXPECT_EQ(held.front().messageId(), 1);
    EXPECT_EQ(held.back().messageId(), last);
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const auto& m) {
        return textOf(m) == QStringLiteral("Hi Bob, are you coming on Friday?");
    }));
    // The refresh brings messages that are already held; the unchanged size shows that they are
    // merged by id and not added a second time.
    runTask(chat.refreshMessages());
    EXPECT_EQ(chat.messages().size(), static_cast<size_t>(last));
}

TEST_F(DialogsE2eTest, AGapIsFilledFromTheFirstMissingIdToTheLastOne) {
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    auto& db = graph().db();
    const QString id = directDialog();
    const auto last = chat.dialog().lastMessageId();
    // Forget the tail on this device, as if it never arrived.
    alice().messages.listFor(id).clear();
    // The bound is last + 1 so that the last message falls below it too.
    db.deleteMessagesBelow(id, last + 1, {1});
    // An offset equal to last is what dialogsCaughtUp takes as fetched to the end, so it goes back
    // to 0 together with the rows.
    db.putSyncOffset(db::LocalDb::messageSyncKey(id), 0);
    // The counter already holds what signing in caused, so the checks compare with a value taken
    // here and not with a fixed number.
    const int before = sim->requestCount(92);
    runTask(chat.sync());
    EXPECT_EQ(sim->requestCount(92), before + 1) << "one request for the whole range";
    EXPECT_EQ(db.getMessages(id).size(), static_cast<size_t>(last));
    EXPECT_EQ(db.getSyncOffset(db::LocalDb::messageSyncKey(id)), last);
    runTask(chat.sync());
    EXPECT_EQ(sim->requestCount(92), before + 1) << "nothing missing, nothing asked";
}

TEST_F(DialogsE2eTest, AMessageOfBobArrivesLiveAtAliceStoredAndUnread) {
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    // Both values are taken before Bob sends, since the dialog starts with counts of its own. No
    // viewer is bound to Alice's dialog, so nothing marks the new message read.
    const int unread = chat.dialog().unreadCount();
    const int heard = chat.notifications();
    const auto sent = sendText(bob->graph(), QStringLiteral("Bring cups"));
    ASSERT_TRUE(waitUntil([&] { return chat.held(sent.messageId()).has_value(); }));
    EXPECT_EQ(chat.dialog().unreadCount(), unread + 1);
    EXPECT_EQ(chat.dialog().lastMessageId(), sent.messageId());
    EXPECT_GT(chat.notifications(), heard);
    EXPECT_TRUE(graph().db().getMessage(directDialog(), sent.messageId()).has_value());
    EXPECT_EQ(alice().dialogs.dialogs().front()->dialogId(), directDialog())
        << "the newest activity leads the list";
    // The sender's own copy never counts as unread for the sender.
    DialogBloc& bobsChat = bobs().dialogs.blocFor(directDialog());
    const int bobsUnread = bobsChat.dialog().unreadCount();
    ASSERT_TRUE(waitUntil([&] { return bobsChat.held(sent.messageId()).has_value(); }));
    EXPECT_EQ(bobsChat.dialog().unreadCount(), bobsUnread);
}

TEST_F(DialogsE2eTest, AnEditAndADeleteForEveryoneArriveLive) {
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    const auto sent = sendText(bob->graph(), QStringLiteral("Tea at five"));
    ASSERT_TRUE(waitUntil([&] { return chat.held(sent.messageId()).has_value(); }));

    proto::Message edit;
    edit.setDialogId(directDialog());
    // An edit travels as a message of its own type that names its target in editMessageId. The
    // checks below look under the target's id, where the new text has to replace the old one.
    edit.setType(proto::MessageType::edit);
    edit.setEditMessageId(sent.messageId());
    edit.setContent(textContent(QStringLiteral("Tea at six")));
    send(bob->graph(), edit);
    // The wait above saw the message held, which is what allows the optional to be dereferenced
    // here and in the waits that follow.
    ASSERT_TRUE(waitUntil([&] { return textOf(*chat.held(sent.messageId())) == "Tea at six"; }));
    EXPECT_EQ(textOf(graph().db().getMessage(directDialog(), sent.messageId())->message),
              QStringLiteral("Tea at six"));

    // Taken after the edit has arrived, so the difference below comes from the delete alone.
    const int unread = chat.dialog().unreadCount();
    DialogBloc& bobsChat = bobs().dialogs.blocFor(directDialog());
    // The second argument decides the reach: true deletes for everyone, false, as in the next
    // test, only for the user who asks.
    runTask(bobsChat.deleteMessages({sent.messageId()}, true));
    // A deleted message stays in the held list with its flag set, so held still finds it; draws is
    // what keeps it off the screen.
    ASSERT_TRUE(waitUntil([&] { return chat.held(sent.messageId())->deleted(); }));
    EXPECT_FALSE(chat.draws(*chat.held(sent.messageId())));
    EXPECT_EQ(chat.dialog().unreadCount(), unread - 1) << "a deleted unread message is not unread";
    EXPECT_TRUE(graph().db().getMessage(directDialog(), sent.messageId())->message.deleted());
}

TEST_F(DialogsE2eTest, ADeleteForOneselfStaysWithThatUser) {
    const auto sent = sendText(bob->graph(), QStringLiteral("Just for you"));
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    DialogBloc& bobsChat = bobs().dialogs.blocFor(directDialog());
    // Both sides must hold the message before the delete, otherwise Bob's copy could not show that
    // it was left alone.
    ASSERT_TRUE(
        waitUntil([&] { return chat.held(sent.messageId()) && bobsChat.held(sent.messageId()); }));
    runTask(chat.deleteMessages({sent.messageId()}, false));
    EXPECT_TRUE(chat.held(sent.messageId())->deleted());
    EXPECT_TRUE(graph().db().getMessage(directDialog(), sent.messageId())->message.deleted());
    // Bob hears of nothing; give any stray notification the time to arrive.
    const auto marker = sendText(graph(), QStringLiteral("marker"));
    // The marker is sent only after the delete has finished, so by the time Bob holds it a
    // forwarded delete would have had its turn.
    ASSERT_TRUE(waitUntil([&] { return bobsChat.held(marker.messageId()).has_value(); }));
    EXPECT_FALSE(bobsChat.held(sent.messageId())->deleted());
}

TEST_F(DialogsE2eTest, TheEchoOfAQueuedMessageReplacesItsPlaceholderAndTellsTheQueueOnce) {
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    proto::Message placeholder;
    placeholder.setDialogId(directDialog());
    // The placeholder has no message id yet. This client id is the only link to the message that
    // the service sends back, and sendText below must use the same one.
    placeholder.setClientMessageId(QStringLiteral("0zz-echo"));
    placeholder.setSenderUid(uidOf("alice"));
    placeholder.setTimestamp(1);
    placeholder.setContent(textContent(QStringLiteral("queued")));
    chat.messages().push_back(placeholder);
    // Pushing into the list is not enough: the bloc has to be told of the insertion separately.
    chat.afterPendingInsert(placeholder);

    const auto sent = sendText(graph(), QStringLiteral("queued"), QStringLiteral("0zz-echo"));
    ASSERT_TRUE(waitUntil([&] { return !queue.echoes.isEmpty(); }));
    // The whole list is compared, so a second echo for the same message that has come in by now
    // fails the test as well.
    EXPECT_EQ(queue.echoes, QStringList{directDialog() + QStringLiteral("/0zz-echo")});
    const auto& held = chat.messages();
    // One entry means that the sent message took the placeholder's place; a count of 2 would mean
    // that it was added beside it.
    EXPECT_EQ(std::count_if(held.begin(), held.end(),
                            [](const auto& m) { return m.clientMessageId() == "0zz-echo"; }),
              1);
    EXPECT_EQ(chat.held(sent.messageId())->clientMessageId(), QStringLiteral("0zz-echo"));
}

TEST_F(DialogsE2eTest, APinArrivesWithTheUpdatedDialogAndThePinStoreShowsIt) {
    DialogBloc& chat = alice().dialogs.blocFor(directDialog());
    runTask(chat.pin(1, false));
    // The pins change when the updated dialog arrives and not necessarily when the request
    // returns, hence the wait after both pin and unpin.
    ASSERT_TRUE(waitUntil([&] { return chat.pins().count() == 1; }));
    EXPECT_TRUE(chat.pins().isPinned(1));
    ASSERT_TRUE(chat.pins().newest().has_value());
    EXPECT_EQ(chat.pins().newest()->messageId(), 1);
    runTask(chat.unpin(1));
    ASSERT_TRUE(waitUntil([&] { return chat.pins().count() == 0; }));
    EXPECT_FALSE(chat.pins().newest().has_value());
}

TEST_F(DialogsE2eTest, StoredDialogsAndTheirTailsComeBackAfterARestart) {
    // Both are kept as plain values because they are compared with a graph that is built anew by
    // the restart.
    const auto count = alice().dialogs.dialogs().size();
    const auto last = alice().dialogs.blocFor(directDialog()).dialog().lastMessageId();
    restart([this](AccountSession& graph) { wireDialogsAlone(graph, makeDialogDisplay, &queue); });
    ASSERT_TRUE(runTask(session().restoreSession()));
    // The services are fetched again after the restart; references taken before it belong to the
    // earlier graph.
    auto& services = graph().dialogServices();
    // There is no wait for a sweep here: the list and the message tail have to be in place once
    // the session is restored.
    ASSERT_EQ(services.dialogs.dialogs().size(), count);
    const auto& held = services.dialogs.blocFor(directDialog()).messages();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.back().messageId(), last);
}

} // namespace TOVIK_UNITY_ID
} // namespace
