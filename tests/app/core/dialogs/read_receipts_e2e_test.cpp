// Read receipts between two signed-in clients against the simulator: marking a dialog read sends
// the receipt, keeps it across a restart until the service acknowledged it, and moves the unread
// count; the sender's messages go from sent to delivered to seen as the positions arrive.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/chat_viewer.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/l10n/app_localizations.h"
#include "app/models/message_mapper.h"
#include "app/net/client.h"
#include "app/shell/account_wiring.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/models/fake_link_finder.h"

#include <algorithm>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Runs two clients against one simulator in the same process, Alice through the base fixture and
// Bob through a second client. A typical test sends as Bob, waits until Alice holds the message,
// scripts a fault if it needs one and then marks the message read. The effect is checked at the
// simulator's request count, in Alice's database and chat, and in the status Bob's client shows.
// Request counts are compared with a baseline taken just before the action, so receipts sent
// earlier do not disturb them. What reaches the other client later is polled with waitUntil; what
// must hold once a mark completes is asserted directly.
constexpr std::uint16_t kReadMessage = 94;

QByteArray textContent(const QString& body) {
    proto::Text text;
    text.setText(body);
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
        .toBytes();
}

class BottomViewer final : public ChatViewer {
public:
    bool isAtBottom() const override { return true; }
    // Zero is no message's position here, so the read position the focus test expects can only
    // follow from isAtBottom.
    std::int64_t maxVisibleMessageId() const override { return 0; }
};

class ReadReceiptsE2eTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        startAlice();
        signIn("alice", "alice123");
        // Both clients get the same simulator and configs, which is what lets them exchange
        // messages.
        bob = std::make_unique<test::SecondClient>(*sim, *configs, [](AccountSession& graph) {
            wireDialogsAlone(graph, makeDialogDisplay);
        });
        bob->signIn("bob", "bob12345");
        // Start-up traffic has to settle first, or its requests and the demo history would mix
        // with the counts a test takes. A fatal failure in SetUp also keeps the test body from
        // running.
        ASSERT_TRUE(waitUntil(
            [&] { return test::dialogsCaughtUp(alice()) && test::dialogsCaughtUp(bobs()); }));
    }

    // Bob was built on the base fixture's simulator, so he has to go before the base cleans up.
    void TearDown() override {
        bob.reset();
        SessionTest::TearDown();
    }

    // Virtual so that a derived fixture can choose another wiring; SetUp calls it, and the
    // override is already in effect there. restartAlice does its own wiring and does not come
    // through here.
    virtual void startAlice() {
        start([](AccountSession& graph) { wireDialogsAlone(graph, makeDialogDisplay); });
    }

    void restartAlice() {
        restart([](AccountSession& graph) { wireDialogsAlone(graph, makeDialogDisplay); });
        // The session comes back from what the earlier run stored instead of a new signIn, so a
        // receipt kept in the database is still there to be sent.
        ASSERT_TRUE(runTask(session().restoreSession()));
        // As the start-up does once the first screen shows: connect, then catch up.
        auth().reauthInBackground();
    }

    DialogServices& alice() { return graph().dialogServices(); }
    DialogServices& bobs() { return bob->graph().dialogServices(); }

    QString directDialog() { return directDialogOf("alice", "bob"); }

    // Goes straight through the client's request, not through the chat, and returns the service's
    // copy of the message, from which the tests take the id. The sender's own chat learns of the
    // message separately.
    proto::Message sendText(AccountSession& from, const QString& body) {
        proto::Message message;
        message.setDialogId(directDialog());
        message.setContent(textContent(body));
        proto::SendMessageReq request;
        request.setMessage(message);
        auto sending = from.client().sendMessage(request);
        return runTask(std::move(sending)).message();
    }

    DialogBloc& alicesChat() { return alice().dialogs.blocFor(directDialog()); }
    DialogBloc& bobsChat() { return bobs().dialogs.blocFor(directDialog()); }

    // Reads the database and not the chat, so it shows what would survive a restart. The value is
    // the message id read up to; no value means no receipt is waiting for an acknowledgement.
    std::optional<std::int64_t> alicesReceipt() {
        return graph().db().getSyncOffset(db::LocalDb::readSyncKey(directDialog()));
    }

    // How Bob's client shows one of his own messages.
    MessageStatus statusAtBob(std::int64_t messageId) {
        DialogBloc& chat = bobsChat();
        const auto held = chat.held(messageId);
        EXPECT_TRUE(held.has_value());
        // The mapper is built over the chat's message source on every call, so each poll works out
        // the status from what the chat knows at that moment.
        return MessageMapper(chat.messageSource(), AppLocalizationsEn()).statusOf(*held);
    }

    // Bob's messages have arrived at Alice.
    void aliceHolds(std::int64_t messageId) {
        // The chat is looked up inside the poll, so this also works right after a restart or after
        // the chat was removed and listed again.
        ASSERT_TRUE(waitUntil([&] { return alicesChat().held(messageId).has_value(); }));
    }

    std::unique_ptr<test::SecondClient> bob;
    // Outlives the account graph, so a failed test leaves no dangling viewer bound.
    BottomViewer viewer;
};

TEST_F(ReadReceiptsE2eTest, MarkingReadSendsTheReceiptAndTheSenderSeesHisMessagesSeen) {
    // What the demo history left unread is read first.
    runTask(alicesChat().markRead(alicesChat().dialog().lastMessageId()));
    const auto first = sendText(bob->graph(), QStringLiteral("Lunch?"));
    const auto second = sendText(bob->graph(), QStringLiteral("At noon"));
    aliceHolds(second.messageId());
    ASSERT_TRUE(waitUntil([&] {
        return statusAtBob(second.messageId()) == MessageStatus::delivered;
    })) << "Alice is online: the service delivered at once";
    DialogBloc& chat = alicesChat();
    // The history was read above, so the count is exactly the two new messages.
    ASSERT_EQ(chat.dialog().unreadCount(), 2);

    const int receipts = sim->requestCount(kReadMessage);
    runTask(chat.markRead(first.messageId()));
    EXPECT_EQ(sim->requestCount(kReadMessage), receipts + 1);
    EXPECT_FALSE(alicesReceipt().has_value()) << "acknowledged receipts are not kept";
    // The position now stands at the first message and only the second lies above it: 2 - 1 = 1.
    EXPECT_EQ(chat.dialog().unreadCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(first.messageId()) == MessageStatus::seen; }));
    // A receipt covers messages up to its position only, so the later message must not turn seen
    // with the first.
    EXPECT_EQ(statusAtBob(second.messageId()), MessageStatus::delivered);

    runTask(chat.markRead(second.messageId()));
    EXPECT_EQ(chat.dialog().unreadCount(), 0);
    // The stored row is checked as well as the chat, because it is what a restart starts from.
    const auto stored = graph().db().getAllDialogs();
    const auto row = std::find_if(stored.begin(), stored.end(),
                                  [&](const auto& d) { return d.dialogId() == directDialog(); });
    ASSERT_NE(row, stored.end());
    EXPECT_EQ(row->maxReadMessageId(), second.messageId());
    EXPECT_EQ(row->unreadCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(second.messageId()) == MessageStatus::seen; }));

    // Marking again at or below the position sends nothing.
    runTask(chat.markRead(second.messageId()));
    // Two marks raised the position and sent one request each; the third raised nothing, so the
    // total stays at baseline + 2.
    EXPECT_EQ(sim->requestCount(kReadMessage), receipts + 2);
}

TEST_F(ReadReceiptsE2eTest, AMessageToSomeoneOfflineIsSentThenDeliveredWhenFetchedThenSeen) {
    const int aliceUid = uidOf("alice");
    stop();
    // Until the simulator has noticed the disconnect it could still deliver the message at once,
    // and the sent state would never be seen.
    ASSERT_TRUE(waitUntil([&] { return !sim->isOnline(aliceUid); }));
    const auto sent = sendText(bob->graph(), QStringLiteral("Call me"));
    // statusAtBob expects the message to be held, so Bob's chat must have it before the status is
    // asked for.
    ASSERT_TRUE(waitUntil([&] { return bobsChat().held(sent.messageId()).has_value(); }));
    EXPECT_EQ(statusAtBob(sent.messageId()), MessageStatus::sent);

    restartAlice();
    aliceHolds(sent.messageId());
    ASSERT_TRUE(
        waitUntil([&] { return statusAtBob(sent.messageId()) == MessageStatus::delivered; }));
    // At least one, not exactly one: this test does not read the demo history first, so older
    // unread messages may be counted too.
    EXPECT_GE(alicesChat().dialog().unreadCount(), 1);

    runTask(alicesChat().markRead(sent.messageId()));
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(sent.messageId()) == MessageStatus::seen; }));
}

TEST_F(ReadReceiptsE2eTest, AFailedReceiptStaysStoredAndGoesOutAfterARestart) {
    const auto sent = sendText(bob->graph(), QStringLiteral("Did you get it?"));
    aliceHolds(sent.messageId());
    // The script is used up by one request, which is why the receipt sent after the restart gets
    // through without clearing it.
    sim->faults().script(kReadMessage, {.status = 500});
    runTask(alicesChat().markRead(sent.messageId()));
    // The kept value is the position that still has to be sent, not just a mark that something
    // failed.
    EXPECT_EQ(alicesReceipt(), sent.messageId());
    EXPECT_EQ(alicesChat().dialog().unreadCount(), 0) << "the unread count follows at once";
    EXPECT_EQ(statusAtBob(sent.messageId()), MessageStatus::delivered);

    restartAlice();
    // Checked without waiting for the service: the restarted client must already show the position
    // Alice reached, though the service never accepted it.
    EXPECT_EQ(alicesChat().dialog().maxReadMessageId(), sent.messageId());
    EXPECT_EQ(alicesChat().dialog().unreadCount(), 0);
    // The first sweep after connecting sends what is still stored.
    ASSERT_TRUE(waitUntil([&] { return !alicesReceipt().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(sent.messageId()) == MessageStatus::seen; }));
    EXPECT_EQ(alicesChat().dialog().unreadCount(), 0)
        << "the service's older record does not bring the count back";
}

TEST_F(ReadReceiptsE2eTest, TwoQuickMarksSendBothAndKeepTheReceiptUntilTheLastIsAcknowledged) {
    const auto first = sendText(bob->graph(), QStringLiteral("one"));
    const auto last = sendText(bob->graph(), QStringLiteral("two"));
    aliceHolds(last.messageId());
    const int receipts = sim->requestCount(kReadMessage);
    // Holds the first answer back for 200 ms, the window in which the second mark is made.
    sim->faults().script(kReadMessage, {.delay = std::chrono::milliseconds(200)});
    DialogBloc& chat = alicesChat();
    // The task is already running before anyone waits for it; the next line relies on that to see
    // its request.
    auto slow = chat.markRead(first.messageId());
    // Without this wait the second mark could come before the first request is out, and the
    // overlap would not be tested.
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kReadMessage) == receipts + 1; }));
    auto quick = chat.markRead(last.messageId());
    EXPECT_EQ(alicesReceipt(), last.messageId()) << "the raise is kept while the first is out";
    runTask(std::move(quick));
    // The stored receipt is looked at only when both tasks have ended, since either answer may be
    // the one that clears it.
    runTask(std::move(slow));
    EXPECT_EQ(sim->requestCount(kReadMessage), receipts + 2);
    EXPECT_FALSE(alicesReceipt().has_value());
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(last.messageId()) == MessageStatus::seen; }));
}

TEST_F(ReadReceiptsE2eTest, AReceiptAnsweredAfterItsChatWasRemovedEndsWithoutTouchingIt) {
    // The service acknowledges the receipt, refuses it, or the link drops under it, only once
    // the chat is gone.
    const struct {
        const char* name;
        // Each fault carries a 300 ms delay, so the chat can be removed before the outcome
        // arrives.
        gwsim::FaultScript fault;
    } cases[] = {
        {"acknowledged", {.delay = std::chrono::milliseconds(300)}},
        {"refused", {.status = 500, .delay = std::chrono::milliseconds(300)}},
        {"link dropped", {.delay = std::chrono::milliseconds(300), .dropLink = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = sendText(bob->graph(), QStringLiteral("Before you go"));
        aliceHolds(sent.messageId());
        // Taken anew in every round, because earlier rounds have sent receipts of their own.
        const int receipts = sim->requestCount(kReadMessage);
        sim->faults().script(kReadMessage, c.fault);
        DialogBloc& chat = alicesChat();
        // A weak reference, so the test can see the bloc destroyed without keeping it alive. The
        // plain reference above must not be used after the removal.
        const auto bloc = vexo::weak(&chat);
        auto marking = chat.markRead(sent.messageId());
        // The chat may go only once its receipt is at the simulator; otherwise the late answer
        // would not be exercised.
        ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kReadMessage) == receipts + 1; }));
        alice().dialogs.remove(directDialog());
        ASSERT_FALSE(bloc) << "the chat's bloc is gone while its receipt is out";
        // The answer arrives after the bloc is gone; the sanitizer sees any touch of it.
        runTask(std::move(marking));
        // Alice's client goes on: the chat comes back and a later receipt goes out.
        ASSERT_TRUE(waitUntil([&] {
            // Needed for the dropped link. Where the connection survived, the first poll returns
            // true and no reconnect is asked for.
            if (auth().handshakeDone()) {
                return true;
            }
            session().reconnectNow();
            return false;
        }));
        // With the sync position back at 0 the dialogs are loaded from the beginning, which brings
        // the removed chat back although nothing in it is newer than the old position.
        graph().db().putSyncOffset(QStringLiteral("dialogs"), 0);
        runTask(alice().dialogs.loadDialogs());
        ASSERT_NE(alice().dialogs.listed(directDialog()), nullptr);
        const auto again = sendText(bob->graph(), QStringLiteral("Still here"));
        aliceHolds(again.messageId());
        runTask(alicesChat().markRead(again.messageId()));
        ASSERT_TRUE(
            waitUntil([&] { return statusAtBob(again.messageId()) == MessageStatus::seen; }));
    }
}

TEST_F(ReadReceiptsE2eTest, ARecordOfTheServiceThatAlreadyHasTheReceiptDeletesItWithoutSending) {
    const auto sent = sendText(bob->graph(), QStringLiteral("Seen elsewhere"));
    aliceHolds(sent.messageId());
    // This receipt is acknowledged, so the service's record already holds the position that is put
    // back into the database below.
    runTask(alicesChat().markRead(sent.messageId()));
    // As if the acknowledgement had been lost on the way back.
    graph().db().putSyncOffset(db::LocalDb::readSyncKey(directDialog()), sent.messageId());
    const int receipts = sim->requestCount(kReadMessage);
    // Makes the next load deliver the dialog's record again; comparing that record with the stored
    // receipt is what deletes it.
    graph().db().putSyncOffset(QStringLiteral("dialogs"), 0);
    runTask(alice().dialogs.loadDialogs());
    EXPECT_FALSE(alicesReceipt().has_value());
    EXPECT_EQ(sim->requestCount(kReadMessage), receipts);
}

TEST_F(ReadReceiptsE2eTest, WhileTheChatShowsItsNewestEndALiveMessageIsReadAtOnce) {
    DialogBloc& chat = alicesChat();
    chat.bindViewer(viewer);
    // Binding the viewer is enough to read the demo history. Waiting for the receipt as well keeps
    // it from overlapping with the one for the next message.
    ASSERT_TRUE(waitUntil([&] { return chat.dialog().unreadCount() == 0 && !alicesReceipt(); }));

    const auto sent = sendText(bob->graph(), QStringLiteral("Look up"));
    aliceHolds(sent.messageId());
    EXPECT_EQ(chat.dialog().unreadCount(), 0);
    EXPECT_EQ(chat.dialog().maxReadMessageId(), sent.messageId());
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(sent.messageId()) == MessageStatus::seen; }));

    // The viewer still reports the bottom, so focus is the only condition that changes.
    session().appFocused().setValue(false);
    const auto unseen = sendText(bob->graph(), QStringLiteral("Still there?"));
    aliceHolds(unseen.messageId());
    EXPECT_EQ(chat.dialog().unreadCount(), 1) << "the window has no focus";
    ASSERT_TRUE(
        waitUntil([&] { return statusAtBob(unseen.messageId()) == MessageStatus::delivered; }));

    session().appFocused().setValue(true);
    // No wait here: regaining focus must read the message within setValue itself, with no new
    // message needed to set it off.
    EXPECT_EQ(chat.dialog().unreadCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return statusAtBob(unseen.messageId()) == MessageStatus::seen; }));
    chat.unbindViewer(viewer);
}

// The production wiring: links in the messages Alice stores are found by the host's finder.
class ProductionWiringE2eTest : public ReadReceiptsE2eTest {
protected:
    void startAlice() override { start(wireAccountServices); }
};

TEST_F(ProductionWiringE2eTest, StoredMessagesCarryTheLinksTheHostFinds) {
    // In place before the message is sent, because the spans are worked out when Alice stores it.
    test::ScopedLinkFinder finder(
        {{QStringLiteral("example.com"), UrlMatchKind::web, QStringLiteral("http://example.com")}});
    const auto sent = sendText(bob->graph(), QStringLiteral("see example.com today"));
    aliceHolds(sent.messageId());
    const auto stored = graph().db().getMessage(directDialog(), sent.messageId());
    ASSERT_TRUE(stored.has_value());
    // "see " takes positions 0 to 3, so the link starts at 4; "example.com" has 11 characters,
    // which puts the exclusive end at 15.
    const QList<UrlMatch> expected{
        UrlMatch{4, 15, QStringLiteral("http://example.com"), UrlMatchKind::web}};
    EXPECT_EQ(stored->linkSpans, expected);
    const auto held = alicesChat().held(sent.messageId());
    EXPECT_EQ(alicesChat().messageSource().linkSpansOf(*held), expected);
}

} // namespace TOVIK_UNITY_ID
} // namespace
