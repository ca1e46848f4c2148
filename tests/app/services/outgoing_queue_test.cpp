// The outgoing queue against the simulator: states, ordering, parking and retries, withdrawal,
// restore after a restart, and edits.

#include "app/net/rpc_exceptions.h"
#include "tests/app/services/queue_test_support.h"
#include "vexo/src/core/detach.h"

using namespace tovik;
using tovik::test::runTask;
using tovik::test::StateTrail;
using tovik::test::waitUntil;
using State = tovik::PendingSendState;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

class OutgoingQueueTest : public test::QueueTest {};
// The cases that take the link down or restart the client, a suite of their own: each waits
// for a reconnect.
class QueueReconnectTest : public test::QueueTest {};

// ---- the road of one text ----

class TextSendTest : public test::QueueTest, public ::testing::WithParamInterface<bool> {};

// Runs once with the answer first and once with the echo first. Either may finalise the message,
// and the later one has to find it by its client id and add no second copy.
TEST_P(TextSendTest, ATextGoesThroughItsStatesAndIsFinalisedOnceByAnswerOrEcho) {
    sim->setEchoBeforeResponse(GetParam());
    const QString dialog = directDialog();
    const QString cid = freshCid();
    // The trail has to exist before the enqueue, or the first state would be missed.
    StateTrail trail(queue(), graph().db(), dialog, cid);
    // Request counts are compared with a baseline taken in the test, so sends made earlier against
    // the same simulator do not disturb the sum.
    const auto sendsBefore = sim->requestCount(kSendMessage);

    const QString queued =
        runTask(bloc(dialog).enqueueMessage(EnqueueMessage::text("hello bob", {}, {}, cid)));
    EXPECT_EQ(queued, cid);
    // The enqueue task finishes before the send does, so this sees the placeholder that stands in
    // the list until the service's message takes its place.
    ASSERT_EQ(held(dialog, cid).size(), 1u) << "the placeholder shows at once";

    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, cid); }));
    // The echo and the answer both arrive; let the later one land too.
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kSendMessage) == sendsBefore + 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(finalised(dialog, cid)) << "the second of echo and answer duplicated nothing";

    const auto message = held(dialog, cid).front();
    EXPECT_EQ(test::textOf(message), "hello bob");
    EXPECT_EQ(message.senderUid(), uidOf("alice"));
    EXPECT_TRUE(graph().db().getMessage(dialog, message.messageId()).has_value());

    using Live = std::vector<std::optional<State>>;
    // The closing nullopt means the queue no longer holds an entry for the id, which is how a
    // finished send looks to an observer.
    EXPECT_EQ(trail.live(),
              (Live{State::CollectingInfo, State::WaitingToBeSent, State::Sending, std::nullopt}));
    // The row is written once: no step of the send changes what a restart does with it.
    EXPECT_EQ(trail.stored(), (std::vector<State>{State::CollectingInfo}));
    // Guards the front and back calls below, which need at least one recorded step.
    ASSERT_FALSE(trail.steps().empty());
    EXPECT_TRUE(trail.steps().front().row) << "stored before anything went out";
    EXPECT_FALSE(trail.steps().back().row);
    EXPECT_FALSE(trail.resentAfterRestartWhileOnTheWire());
}

// Bool() supplies false and true, so each test of the suite runs in both orders.
INSTANTIATE_TEST_SUITE_P(AnswerFirstAndEchoFirst, TextSendTest, ::testing::Bool());

TEST_F(OutgoingQueueTest, AReplyCarriesItsReference) {
    const QString dialog = directDialog();
    const auto last = services().dialogs.listed(dialog)->lastMessageId();
    const QString cid = freshCid();
    runTask(
        bloc(dialog).enqueueMessage(EnqueueMessage::text("re", {}, {ReplyAttribute{last}}, cid)));
    // Checked twice: here on the local placeholder, and after finalising on the message that
    // replaced it, since the reference could get lost in either.
    EXPECT_EQ(held(dialog, cid).front().repliedMessageId(), last);
    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, cid); }));
    EXPECT_EQ(held(dialog, cid).front().repliedMessageId(), last);
}

TEST_F(OutgoingQueueTest, AMessageTheCallerAlreadyShowsUnderItsIdIsNotShownTwice) {
    const QString dialog = directDialog();
    const QString cid = freshCid();
    proto::Message shown;
    shown.setDialogId(dialog);
    shown.setContent(textContent("mine").toBytes());
    shown.setClientMessageId(cid);
    // Puts a message with the same client id in the list before the queue sees it. The enqueue has
    // to recognise it by that id and take it as the placeholder; a second entry would make the
    // count below 2.
    services().messages.listFor(dialog).push_back(shown);

    runTask(bloc(dialog).enqueueMessage(EnqueueMessage::text("mine", {}, {}, cid)));
    EXPECT_EQ(held(dialog, cid).size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, cid); }));
    EXPECT_EQ(test::textOf(held(dialog, cid).front()), "mine");
}

TEST_F(OutgoingQueueTest, SendsOfOneDialogAreChainedAndDialogsDoNotWaitForEachOther) {
    const auto [first, second] = twoDialogs();
    // The first send of the first dialog is held at the service for a while.
    sim->faults().script(kSendMessage, {.delay = 2500ms});
    const QString slow = enqueue(first, "one");
    // The slow send must be on the wire before the others are queued, otherwise the scripted delay
    // could fall on the send of the second dialog.
    ASSERT_TRUE(waitUntil([&] { return queue().stateFor(slow) == State::Sending; }));
    const QString behind = enqueue(first, "two");
    const QString third = enqueue(first, "three");
    const QString other = enqueue(second, "elsewhere");

    // The other dialog has to finish inside the 2.5 seconds for which the first send is held. The
    // three state checks that follow rely on that hold still being in force.
    ASSERT_TRUE(waitUntil([&] { return finalised(second, other); }));
    EXPECT_EQ(queue().stateFor(slow), State::Sending) << "the other dialog did not wait";
    EXPECT_EQ(queue().stateFor(behind), State::WaitingToBeSent);
    EXPECT_EQ(queue().stateFor(third), State::WaitingToBeSent);

    ASSERT_TRUE(waitUntil([&] {
        return finalised(first, slow) && finalised(first, behind) && finalised(first, third);
    }));
    const auto a = held(first, slow).front().messageId();
    const auto b = held(first, behind).front().messageId();
    const auto c = held(first, third).front().messageId();
    // Message ids rise in the order in which the service took the sends, so comparing them proves
    // the order on the service's side and not just in the local list.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST_F(OutgoingQueueTest, ManyQuickTextsOfOneDialogReachTheServiceInEnqueueOrder) {
    const QString dialog = directDialog();
    // QCoro tasks start running when they are called, so all ten enqueues are begun in loop order
    // before the first one is awaited. Awaiting each in turn would hide a reordering between
    // overlapping enqueues.
    std::vector<QCoro::Task<QString>> pending;
    for (int i = 0; i < 10; ++i) {
        pending.push_back(bloc(dialog).enqueueMessage(EnqueueMessage::text(QString::number(i))));
    }
    std::vector<QString> cids;
    for (auto& task : pending) {
        cids.push_back(runTask(std::move(task)));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(cids.begin(), cids.end(),
                           [&](const QString& cid) { return finalised(dialog, cid); });
    }));
    for (int i = 0; i < 10; ++i) {
        const auto message = held(dialog, cids[i]).front();
        EXPECT_EQ(test::textOf(message), QString::number(i));
        // Comparing each id with its predecessor is enough: if every neighbouring pair rises, the
        // whole run is in order.
        if (i > 0) {
            EXPECT_GT(message.messageId(), held(dialog, cids[i - 1]).front().messageId());
        }
    }
    // The last send of the run writes the dialog record, in a write of its own after the
    // messages are final: a loaded machine may show it a moment later.
    const auto last = held(dialog, cids.back()).front().messageId();
    EXPECT_TRUE(waitUntil(
        [&] {
            // The record is read from storage again on each poll, because the write may land
            // between two polls.
            const auto record = storedDialog(dialog);
            return record && record->lastMessageId() == last;
        },
        5s))
        << "the dialog record names the run's last message";
}

TEST_F(OutgoingQueueTest, TheDialogRecordIsStoredWhenARunOfSendsEndsInAFailure) {
    const QString dialog = directDialog();
    const auto sendsBefore = sim->requestCount(kSendMessage);
    sim->faults().script(kSendMessage, {.delay = 800ms});
    const QString sent = enqueue(dialog, "goes");
    const QString refused = enqueue(dialog, "refused");
    // The first request has to reach the service before the 500 is scripted, or the refusal would
    // hit the wrong send. The 800 ms delay leaves the time to script it while the second text
    // waits behind the first.
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kSendMessage) == sendsBefore + 1; }));
    sim->faults().script(kSendMessage, {.status = 500});
    ASSERT_TRUE(waitUntil([&] { return queue().stateFor(refused) == State::FailedSend; }));
    ASSERT_TRUE(finalised(dialog, sent));
    // The run ends with a refused send, so the record must name the last message that did go
    // through and not wait for a success that never comes.
    const auto id = held(dialog, sent).front().messageId();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto record = storedDialog(dialog);
            return record && record->lastMessageId() == id;
        },
        5s))
        << "the record written for the run was left behind by the failed send";
}

// ---- network failures, retries ----

TEST_F(QueueReconnectTest, ATextQueuedWhileUnreachableParksAndGoesOutAfterReconnecting) {
    const QString dialog = directDialog();
    // The next connect attempt fails too, so the link stays down for a while.
    sim->faults().script(kConnect, {.dropLink = true});
    // The connect fault is scripted before the link is dropped, so that it is already in place
    // when the client tries to reconnect. The text is queued only once the link is known to be
    // down.
    sim->dropLinks();
    waitForLinkDown();
    const QString cid = freshCid();
    StateTrail trail(queue(), graph().db(), dialog, cid);
    runTask(bloc(dialog).enqueueMessage(EnqueueMessage::text("offline", {}, {}, cid)));

    // The enqueue returns with the text already parked, both in memory and in its row, while the
    // placeholder is shown as for a normal send.
    EXPECT_EQ(queue().stateFor(cid), State::WaitingForNetwork);
    EXPECT_EQ(row(dialog, cid)->state, State::WaitingForNetwork);
    EXPECT_EQ(held(dialog, cid).size(), 1u);

    ASSERT_TRUE(waitReconnecting([&] { return finalised(dialog, cid); }));
    // Parked, then out of the parked state again before it went on the wire.
    EXPECT_EQ(trail.stored(), (std::vector<State>{State::CollectingInfo, State::WaitingForNetwork,
                                                  State::CollectingInfo}));
    EXPECT_FALSE(trail.resentAfterRestartWhileOnTheWire());
}

TEST_F(QueueReconnectTest, FourNetworkFailuresGiveFailedSendWhichOnlyAManualRetryClears) {
    const QString dialog = directDialog();
    const auto sendsBefore = sim->requestCount(kSendMessage);
    // Four drops use up the first send and its three automatic re-sends. The attempts counter
    // covers the re-sends alone, which is why it reads 3 below while the service counted 4
    // requests.
    sim->faults().script(kSendMessage, {.dropLink = true, .times = 4});
    const QString cid = enqueue(dialog, "stubborn");

    ASSERT_TRUE(waitReconnecting([&] { return queue().stateFor(cid) == State::FailedSend; }));
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 4) << "one send and three re-sends";
    EXPECT_EQ(queue().contextFor(cid)->attempts, 3);
    EXPECT_EQ(row(dialog, cid)->state, State::FailedSend);

    // A further reconnect leaves it alone.
    sim->dropLinks();
    // The drop must be seen first; otherwise the wait for a finished handshake could be satisfied
    // by the old connection.
    waitForLinkDown();
    ASSERT_TRUE(waitReconnecting([&] { return auth().handshakeDone(); }));
    // Gives work triggered by the reconnect a chance to run, so that an unwanted re-send would
    // show in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(queue().stateFor(cid), State::FailedSend);
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 4);

    // Answers the stored message, or none when the echo closed the entry first.
    const auto stored = runTask(bloc(dialog).retrySend(cid));
    EXPECT_TRUE(!stored || stored->clientMessageId() == cid);
    EXPECT_TRUE(waitUntil([&] { return finalised(dialog, cid); }));
    // The manual retry costs exactly one more request: 4 from the automatic phase plus 1.
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 5);
}

TEST_F(OutgoingQueueTest, AServerRefusalFailsAtOnceWithoutReconnecting) {
    const QString dialog = directDialog();
    // The count of authentications tells a refusal from a lost link. A status 500 arrives over a
    // working connection, so it must neither trigger a reconnect nor be retried as a network
    // failure.
    const auto authsBefore = sim->requestCount(kAuth);
    sim->faults().script(kSendMessage, {.status = 500});
    const QString cid = enqueue(dialog, "refused");
    ASSERT_TRUE(waitUntil([&] { return queue().stateFor(cid) == State::FailedSend; }));
    EXPECT_EQ(sim->requestCount(kAuth), authsBefore);
    EXPECT_TRUE(auth().handshakeDone());
    EXPECT_EQ(held(dialog, cid).size(), 1u) << "the failed message stays shown";
}

TEST_F(QueueReconnectTest, ARetryOfAMessageThatIsNotFailedChangesNothing) {
    const QString dialog = directDialog();
    // Two failing connects keep the link down long enough for the retry calls to meet a message
    // that is still parked.
    sim->faults().script(kConnect, {.dropLink = true, .times = 2});
    sim->dropLinks();
    waitForLinkDown();
    const QString cid = enqueue(dialog, "parked");
    ASSERT_EQ(queue().stateFor(cid), State::WaitingForNetwork);
    // retrySend answers with no value, and does not throw, both for a parked message and for an id
    // the queue does not know. The parked one still goes out by itself after the reconnect.
    EXPECT_FALSE(runTask(bloc(dialog).retrySend(cid)).has_value());
    EXPECT_EQ(queue().stateFor(cid), State::WaitingForNetwork);
    EXPECT_FALSE(runTask(bloc(dialog).retrySend(QStringLiteral("unknown"))).has_value());
    ASSERT_TRUE(waitReconnecting([&] { return finalised(dialog, cid); }));
}

TEST_F(QueueReconnectTest, ParkedMessagesGoOutInEnqueueOrderAfterReconnecting) {
    const QString dialog = directDialog();
    sim->faults().script(kConnect, {.dropLink = true});
    sim->dropLinks();
    waitForLinkDown();
    const QString a = enqueue(dialog, "A");
    const QString b = enqueue(dialog, "B");
    ASSERT_EQ(queue().stateFor(a), State::WaitingForNetwork);
    ASSERT_EQ(queue().stateFor(b), State::WaitingForNetwork);
    ASSERT_TRUE(waitReconnecting([&] { return finalised(dialog, a) && finalised(dialog, b); }));
    EXPECT_LT(held(dialog, a).front().messageId(), held(dialog, b).front().messageId());
    // A finalised send leaves no context behind, so a pointer from contextFor must be checked for
    // null before use.
    EXPECT_EQ(queue().contextFor(a), nullptr);
}

// ---- withdrawal ----

TEST_F(OutgoingQueueTest, AMessageOnTheWireCannotBeCancelledAndIsStillSent) {
    const QString dialog = directDialog();
    // The delay keeps the message on the wire while the cancel is tried. From the Sending state
    // on, cancelSend answers false and leaves the placeholder alone, because the service may
    // already have the message.
    sim->faults().script(kSendMessage, {.delay = 800ms});
    const QString cid = enqueue(dialog, "too late");
    ASSERT_TRUE(waitUntil([&] { return queue().stateFor(cid) == State::Sending; }));
    EXPECT_FALSE(bloc(dialog).cancelSend(cid));
    EXPECT_EQ(held(dialog, cid).size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return finalised(dialog, cid); }));
}

TEST_F(QueueReconnectTest, ACancelledParkedMessageIsGoneEverywhereAndNeverSent) {
    const QString dialog = directDialog();
    sim->faults().script(kConnect, {.dropLink = true});
    sim->dropLinks();
    waitForLinkDown();
    const auto sendsBefore = sim->requestCount(kSendMessage);
    const QString cid = enqueue(dialog, "never mind");
    EXPECT_TRUE(bloc(dialog).cancelSend(cid));
    // A cancelled message has to vanish from three places: the queue's state, the stored row and
    // the shown list. A row left behind could bring it back after a restart.
    EXPECT_FALSE(queue().stateFor(cid));
    EXPECT_FALSE(row(dialog, cid));
    EXPECT_TRUE(held(dialog, cid).empty());
    ASSERT_TRUE(waitReconnecting([&] { return auth().handshakeDone(); }));
    // A later text of the same dialog serves as the marker: once it is final, a cancelled message
    // that had survived would have gone out too and made the count 2 instead of 1.
    const QString after = enqueue(dialog, "next");
    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, after); }));
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 1);
}

TEST_F(QueueReconnectTest, AClearedDialogTakesNothingUntilItIsAppliedAgain) {
    const QString dialog = directDialog();
    sim->faults().script(kConnect, {.dropLink = true});
    sim->dropLinks();
    waitForLinkDown();
    const QString parked = enqueue(dialog, "parked");
    // Clearing drops what is parked and also closes the dialog to new sends until unCancelDialog
    // is called.
    queue().clearForDialog(dialog);
    EXPECT_FALSE(row(dialog, parked));
    EXPECT_FALSE(queue().stateFor(parked));

    const auto sendsBefore = sim->requestCount(kSendMessage);
    // The enqueue in a cleared dialog does not throw and still returns an id, but there is no row
    // and no placeholder for it.
    const QString dropped = enqueue(dialog, "dropped");
    EXPECT_FALSE(row(dialog, dropped));
    EXPECT_TRUE(held(dialog, dropped).empty());
    // Reopening does not bring back what was dropped meanwhile: of the three texts, one reaches
    // the service.
    queue().unCancelDialog(dialog);
    ASSERT_TRUE(waitReconnecting([&] { return auth().handshakeDone(); }));
    const QString later = enqueue(dialog, "later");
    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, later); }));
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 1) << "only the later one went out";
}

TEST_F(OutgoingQueueTest, EnqueueingIntoAnUnknownDialogFailsAndLeavesNothing) {
    const QString dialog = QStringLiteral("U-900001-900002");
    // An unknown dialog is an error for the caller, unlike a cleared one, which takes the text
    // silently. No pending row may remain, as no listed dialog would ever pick it up.
    EXPECT_ANY_THROW(runTask(queue().enqueue(dialog, EnqueueMessage::text("lost?"))));
    EXPECT_TRUE(graph().db().getPendingMessages(dialog).empty());
}

// ---- restart ----

TEST_F(QueueReconnectTest, AfterARestartParkedRowsGoOutAndInterruptedSendsWaitForARetry) {
    const QString dialog = directDialog();
    sim->faults().script(kConnect, {.dropLink = true, .times = 0});
    sim->dropLinks();
    waitForLinkDown();
    const QString parked = enqueue(dialog, "parked");
    // Both texts are parked at this point. The next step changes the stored row of this one behind
    // the queue's back, which matters only after the restart, when the queue is rebuilt from the
    // rows.
    const QString interrupted = enqueue(dialog, "interrupted");
    // As if the process ended while this one was on the wire.
    graph().db().updatePendingMessageState(dialog, interrupted, State::Sending);
    // A parked row for a dialog that is not in the list. Restoring must skip it without deleting
    // it, which the last checks confirm.
    PendingMessage stranger;
    stranger.dialogId = QStringLiteral("U-900001-900002");
    stranger.clientMessageId = QStringLiteral("x-1");
    stranger.content = textContent("elsewhere").toBytes();
    stranger.state = State::WaitingForNetwork;
    graph().db().upsertPendingMessage(stranger);
    const auto uid = *graph().boundUid();

    restart(&QueueTest::wire);
    // Cleared before the session is restored, so that the new client can connect once it is asked
    // to.
    sim->faults().clear();
    ASSERT_TRUE(runTask(session().restoreSession()));
    EXPECT_EQ(queue().stateFor(parked), State::WaitingForNetwork);
    // A row found in Sending has an unknown outcome, since the service may have taken the message
    // before the process ended. It is turned into a failure that waits for the user, because
    // sending it again unasked could deliver it twice.
    EXPECT_EQ(queue().stateFor(interrupted), State::FailedSend);
    EXPECT_EQ(held(dialog, parked).size(), 1u) << "restored placeholders show";
    // Started after the restored states are checked; otherwise the parked text could be sent
    // before it is seen waiting.
    auth().reauthInBackground();

    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, parked); }, 20s));
    // The reconnect that released the parked text must not have released this one; it goes out
    // after the explicit retry below.
    EXPECT_EQ(queue().stateFor(interrupted), State::FailedSend);
    runTask(bloc(dialog).retrySend(interrupted));
    EXPECT_TRUE(waitUntil([&] { return finalised(dialog, interrupted); }));
    EXPECT_TRUE(graph().db().getPendingMessage(stranger.dialogId, stranger.clientMessageId))
        << "rows of dialogs that are not listed stay";
    EXPECT_EQ(*graph().boundUid(), uid);
}

TEST_F(QueueReconnectTest, AReplyRestoredFromItsRowIsSentWithoutItsReference) {
    const QString dialog = directDialog();
    const auto last = services().dialogs.listed(dialog)->lastMessageId();
    sim->faults().script(kConnect, {.dropLink = true, .times = 0});
    sim->dropLinks();
    waitForLinkDown();
    const QString cid = freshCid();
    // Queued while the link is down, so the reply exists just as a placeholder and a row when the
    // client restarts.
    runTask(
        bloc(dialog).enqueueMessage(EnqueueMessage::text("re", {}, {ReplyAttribute{last}}, cid)));
    restart(&QueueTest::wire);
    sim->faults().clear();
    ASSERT_TRUE(runTask(session().restoreSession()));
    auth().reauthInBackground();
    ASSERT_TRUE(waitUntil([&] { return finalised(dialog, cid); }, 20s));
    // The reply reference does not survive the trip through the stored row, so the restored text
    // goes out as a plain message, where 0 stands for no reference.
    EXPECT_EQ(held(dialog, cid).front().repliedMessageId(), 0);
}

// ---- edits ----

class EditTest : public test::QueueTest {
protected:
    std::int64_t sent(const QString& dialog, const QString& text) {
        const QString cid = enqueue(dialog, text);
        // EXPECT is used because ASSERT needs a function returning void. The id is read after
        // finalising, since edits address a message by the id the service gave it.
        EXPECT_TRUE(waitUntil([&] { return finalised(dialog, cid); }));
        return held(dialog, cid).front().messageId();
    }
    // Gives distinct texts for no pending edit and for content that is not text, so a failed
    // comparison tells which of the two it met.
    static QString textIn(const std::optional<PendingEdit>& edit) {
        if (!edit) {
            return QStringLiteral("<none>");
        }
        const auto* text = std::get_if<proto::ContentContentText>(&edit->content.content());
        return text ? text->text.text() : QStringLiteral("<placeholder>");
    }
    // Starts an edit without waiting; `done` turns 1 on success, -1 on failure.
    void startEdit(const QString& dialog, std::int64_t id, const QString& text,
                   std::shared_ptr<int> done) {
        // The lambda captures nothing and takes the task and the flag as parameters, which are
        // kept in the coroutine frame. The lambda itself dies at the end of this statement while
        // the coroutine runs on, so captures would dangle. The shared pointer keeps the flag alive
        // for as long as the edit needs it.
        vexo::detach([](QCoro::Task<void> edit, std::shared_ptr<int> done) -> QCoro::Task<void> {
            try {
                co_await std::move(edit);
                *done = 1;
            } catch (...) {
                *done = -1;
            }
        }(edits().addCaption(dialog, id, textContent(text)), done));
    }
};

TEST_F(EditTest, EditsOfOneMessageGoOutOneAtATime) {
    const QString dialog = directDialog();
    const auto id = sent(dialog, "v1");
    // Edits travel as the same request as new messages, so the send counter also counts them.
    const auto sendsBefore = sim->requestCount(kSendMessage);
    sim->faults().script(kSendMessage, {.delay = 800ms});
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    startEdit(dialog, id, "v2", first);
    startEdit(dialog, id, "v3", second);
    // The pending state shows the edit at the head of the chain: v3 is already started but does
    // not replace v2 while that one is in flight.
    EXPECT_EQ(textIn(edits().stateFor(id)), "v2");
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kSendMessage) == sendsBefore + 1; }));
    // A condition that is never true makes this a plain 300 ms wait with the event loop running.
    // It stays well inside the 800 ms delay, so a second request seen here would mean the edits
    // overlapped.
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 1) << "the second waits";
    EXPECT_EQ(*first, 0);

    ASSERT_TRUE(waitUntil([&] { return *first == 1; }));
    ASSERT_TRUE(waitUntil([&] { return *second == 1; }));
    EXPECT_EQ(sim->requestCount(kSendMessage), sendsBefore + 2);
    EXPECT_FALSE(edits().stateFor(id));
    EXPECT_FALSE(edits().consumeError());
}

TEST_F(EditTest, EditsOfDifferentMessagesDoNotWaitForEachOther) {
    const QString dialog = directDialog();
    const auto a = sent(dialog, "a");
    const auto b = sent(dialog, "b");
    const auto sendsBefore = sim->requestCount(kSendMessage);
    // Both edits are delayed, so the second request can arrive while the first is still unanswered
    // only if the two chains are independent.
    sim->faults().script(kSendMessage, {.delay = 1000ms, .times = 2});
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    startEdit(dialog, a, "a2", first);
    startEdit(dialog, b, "b2", second);
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(kSendMessage) == sendsBefore + 2; }));
    EXPECT_EQ(*first, 0) << "both were on the wire together";
    EXPECT_EQ(textIn(edits().stateFor(a)), "a2");
    EXPECT_EQ(textIn(edits().stateFor(b)), "b2");
    ASSERT_TRUE(waitUntil([&] { return *first == 1 && *second == 1; }));
}

// A refused edit is reported twice over: as an exception to the caller that awaited it, and as one
// entry in the shared error pipe for whoever shows errors.
TEST_F(EditTest, AFailedEditGoesToTheErrorPipeOnceAndLeavesNoPendingEdit) {
    const QString dialog = directDialog();
    const auto id = sent(dialog, "keep");
    int pipeNotifications = 0;
    edits().errors().addListener([&] { ++pipeNotifications; });
    sim->faults().script(kSendMessage, {.status = 500});
    EXPECT_THROW(runTask(edits().addCaption(dialog, id, textContent("nope"))), RpcServerException);
    EXPECT_FALSE(edits().stateFor(id));
    EXPECT_EQ(pipeNotifications, 1);
    const auto failure = edits().consumeError();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->second, id);
    // Reading the error also takes it out, so a second reader gets nothing and the same failure is
    // not shown again.
    EXPECT_FALSE(edits().consumeError());

    // The chain goes on after a failure.
    runTask(edits().addCaption(dialog, id, textContent("fine")));
    // The edit after the failed one completes without throwing, which shows that a failure
    // releases the message's chain instead of blocking it.
    EXPECT_FALSE(edits().stateFor(id));
}

} // namespace TOVIK_UNITY_ID
} // namespace
