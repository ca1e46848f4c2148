// Red envelopes of two signed-in members of a group against the simulator: creating, reading,
// drawing, the watched values and the stored states, and the reread queue of the catch-up.

#include "app/core/db/local_db.h"
#include "app/core/db/sqlite.h"
#include "app/core/envelopes/envelope_service.h"
#include "app/core/records/record_extensions.h"
#include "app/models/envelope.h"
#include "app/net/rpc_exceptions.h"
#include "app/shell/account_wiring.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

#include <QDateTime>

#include <algorithm>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Runs Alice and Bob on the full account wiring, with Alice creating envelopes in a group and
// others reading and drawing them. The record a call returns is compared with the stored row and
// with the watched value, which a read or draw replaces behind the same reference. Two ways of
// failing are kept apart: read and reread complete and print a console line, while fetch, create
// and draw throw to the caller. Request counts by kind show when work is shared, skipped or
// repeated.
constexpr std::uint16_t kListMessages = 92;
constexpr std::uint16_t kGetLottery = 153;

void wireProduction(AccountSession& graph) {
    wireAccountServices(graph);
}

// The state depends on who looks: one record can be sent for its creator and unclaimed for another
// member. A record that gives no view fails the test but still returns a default state, so nothing
// empty is dereferenced.
EnvelopeState stateFor(const proto::Lottery& lottery, std::int64_t uid) {
    const auto view = Envelope::of(lottery, QDateTime::currentDateTimeUtc(), uid);
    EXPECT_TRUE(view.has_value());
    return view ? view->state() : EnvelopeState{};
}

class EnvelopesE2eTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        start(wireProduction);
        signIn("alice", "alice123");
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireProduction);
        bob->signIn("bob", "bob12345");
        // The catch-up ends with a reread of its own, so it has to be over before a test fills the
        // queue or counts requests.
        ASSERT_TRUE(waitUntil([&] { return caughtUp(graph()) && caughtUp(bob->graph()); }));
        // Hooked up after the catch-up, so the collected lines come from the test's own calls.
        aliceEnvelopes().console = [this](const QString& line) { lines << line; };
    }

    void TearDown() override {
        bob.reset();
        SessionTest::TearDown();
    }

    // The catch-up swept the dialogs, and every listed dialog has filled its message gap.
    static bool caughtUp(AccountSession& graph) {
        auto& dialogs = graph.dialogServices().dialogs;
        // An empty list has to be ruled out here, since all_of over no dialogs is true and would
        // report a client that has loaded nothing as caught up.
        if (dialogs.sweeps() == 0 || dialogs.dialogs().empty()) {
            return false;
        }
        auto& db = graph.db();
        return std::all_of(dialogs.dialogs().begin(), dialogs.dialogs().end(), [&](const auto& d) {
            // A dialog with no stored position counts as 0, which matches only if it has no last
            // message either.
            return db.getSyncOffset(db::LocalDb::messageSyncKey(d->dialogId())).value_or(0) ==
                   d->lastMessageId();
        });
    }

    EnvelopeService& aliceEnvelopes() { return graph().services().get<EnvelopeService>(); }
    EnvelopeService& bobEnvelopes() { return bob->graph().services().get<EnvelopeService>(); }

    // Takes the first group in Alice's list. ADD_FAILURE is used because a fatal assertion cannot
    // return from a function with a result; the caller then goes on with an empty id.
    QString teaRoom() {
        for (const auto& d : graph().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*d)) {
                return d->dialogId();
            }
        }
        ADD_FAILURE() << "alice has no group dialog";
        return {};
    }

    QString directDialog() {
        const int a = uidOf("alice");
        const int b = uidOf("bob");
        // The smaller uid comes first whoever asks, so both sides name the same dialog: uids 7 and
        // 3 give U-3-7.
        return QStringLiteral("U-%1-%2").arg(std::min(a, b)).arg(std::max(a, b));
    }

    // 300 split evenly over 3 shares makes each draw worth 100, the amount the claim test expects.
    // By default the sender is left out and may not draw.
    proto::Lottery createEnvelope(bool includeSender = false) {
        return runTask(aliceEnvelopes().create({.amount = 300,
                                                .dialogId = teaRoom(),
                                                .includeSender = includeSender,
                                                .random = false,
                                                .title = QStringLiteral("Tea money"),
                                                .total = 3}));
    }

    // Writes the row straight into the table, so the queue can be tested without a message that
    // would put it there.
    void queueReread(const QString& dialogId, std::int64_t messageId) {
        graph().db().connection().execute(
            QStringLiteral("INSERT INTO envelope_rereads (dialog_id, message_id) VALUES (?, ?)"),
            {dialogId, messageId});
    }

    std::vector<db::EnvelopeReread> rereads() { return graph().db().envelopeRereads(); }

    std::unique_ptr<test::SecondClient> bob;
    QStringList lines;
};

TEST_F(EnvelopesE2eTest, ACreatedEnvelopeIsStoredWatchedAndFollowsAMembersDraw) {
    const proto::Lottery created = createEnvelope();
    const QString group = teaRoom();
    ASSERT_EQ(created.dialogId(), group);
    ASSERT_GT(created.messageId(), 0);
    EXPECT_EQ(graph().db().getEnvelope(group, created.messageId()), created);
    // The reference is kept for the whole test: the later read by Alice is checked through it
    // without watching again.
    auto& aliceLive = aliceEnvelopes().watch(group, created.messageId());
    ASSERT_TRUE(aliceLive.value());
    EXPECT_EQ(*aliceLive.value(), created);
    // She is excluded from drawing, so her own envelope shows as sent and not as unclaimed.
    EXPECT_EQ(stateFor(created, uidOf("alice")), EnvelopeState{EnvelopeSent{}});

    // Bob's bubble: nothing known yet, then the read, then his draw.
    auto& bobLive = bobEnvelopes().watch(group, created.messageId());
    EXPECT_FALSE(bobLive.value());
    int changes = 0;
    bobLive.addListener([&] { ++changes; });
    runTask(bobEnvelopes().read(group, created.messageId()));
    ASSERT_TRUE(bobLive.value());
    EXPECT_EQ(stateFor(*bobLive.value(), uidOf("bob")), EnvelopeState{EnvelopeUnclaimed{}});

    const proto::Lottery drawn = runTask(bobEnvelopes().draw(*bobLive.value()));
    // One change for the read and one for the draw; a further notification for either would fail
    // this.
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(bobLive.value());
    EXPECT_EQ(*bobLive.value(), drawn);
    // An even share: 300 / 3 = 100.
    EXPECT_EQ(stateFor(drawn, uidOf("bob")), EnvelopeState{EnvelopeClaimed{100}});
    EXPECT_EQ(bob->graph().db().getEnvelope(group, created.messageId()), drawn);

    // Alice's results follow once she reads it again.
    runTask(aliceEnvelopes().read(group, created.messageId()));
    const auto& packet =
        std::get<proto::LotteryContentRedPacket>(aliceLive.value()->content()).redPacket;
    EXPECT_EQ(packet.drawnCount(), 1);
    // Fatal, because the next line takes the first result.
    ASSERT_EQ(packet.results().size(), 1u);
    EXPECT_EQ(packet.results()[0].uid(), uidOf("bob"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(EnvelopesE2eTest, AnyMemberOfTheGroupSendsOneAndMayDrawWhenItIncludesTheSender) {
    // A local client, so it is gone at the end of the test body, before TearDown stops the rest.
    test::SecondClient carol(*sim, *configs, wireProduction);
    carol.signIn("carol", "carol123");
    ASSERT_TRUE(waitUntil([&] { return caughtUp(carol.graph()); }));
    auto& envelopes = carol.graph().services().get<EnvelopeService>();
    const proto::Lottery created = runTask(envelopes.create({.amount = 250,
                                                             .dialogId = teaRoom(),
                                                             .includeSender = true,
                                                             .random = true,
                                                             .title = QStringLiteral("Hi"),
                                                             .total = 2}));
    // With includeSender the creator is treated like any other member and sees her envelope
    // unclaimed, where Alice's showed as sent.
    EXPECT_EQ(stateFor(created, uidOf("carol")), EnvelopeState{EnvelopeUnclaimed{}});
    const proto::Lottery drawn = runTask(envelopes.draw(created));
    const auto state = stateFor(drawn, uidOf("carol"));
    ASSERT_TRUE(std::holds_alternative<EnvelopeClaimed>(state));
    // The split is random, so the amount cannot be fixed; a share is at least 1.
    EXPECT_GE(std::get<EnvelopeClaimed>(state).amount, 1);

    const proto::Lottery seen =
        runTask(aliceEnvelopes().fetch(created.dialogId(), created.messageId()));
    // Two shares and one draw leave one over, and Alice has not drawn, so it is still open to her.
    EXPECT_EQ(stateFor(seen, uidOf("alice")), EnvelopeState{EnvelopeUnclaimed{}});
}

TEST_F(EnvelopesE2eTest, AStoredEnvelopeIsWatchedAtOnceAfterARestartWithoutAnyRequest) {
    const proto::Lottery created = createEnvelope();
    restart(wireProduction);
    ASSERT_TRUE(runTask(session().restoreSession()));
    // Counted after the restart, so only requests caused by watching would show.
    const int before = sim->requestCount(kGetLottery);
    auto& live = aliceEnvelopes().watch(created.dialogId(), created.messageId());
    ASSERT_TRUE(live.value());
    EXPECT_EQ(*live.value(), created);
    EXPECT_EQ(sim->requestCount(kGetLottery), before);
}

TEST_F(EnvelopesE2eTest, ReadsOfOneEnvelopeWhileOneRunsSendOneRequest) {
    const proto::Lottery created = createEnvelope();
    const int before = sim->requestCount(kGetLottery);
    auto first = aliceEnvelopes().read(created.dialogId(), created.messageId());
    // Started before the first is awaited, so it finds that read still running and shares its
    // request.
    auto second = aliceEnvelopes().read(created.dialogId(), created.messageId());
    // Waiting for the second first shows that the read that joined completes by itself.
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(sim->requestCount(kGetLottery), before + 1);

    runTask(aliceEnvelopes().read(created.dialogId(), created.messageId()));
    EXPECT_EQ(sim->requestCount(kGetLottery), before + 2) << "a later read asks again";
}

TEST_F(EnvelopesE2eTest, AFailedReadIsPrintedAndLeavesTheValueTheNextReadAsksAgain) {
    const proto::Lottery created = createEnvelope();
    auto& live = aliceEnvelopes().watch(created.dialogId(), created.messageId());
    // Keeps the record itself, to compare identity and not content. Nobody draws in this test, yet
    // a successful read puts in a new record, which the last checks rely on.
    const auto kept = live.value();
    sim->faults().script(kGetLottery, {.status = 500});
    runTask(aliceEnvelopes().read(created.dialogId(), created.messageId()));
    EXPECT_EQ(live.value(), kept) << "the very same record";
    ASSERT_EQ(lines.size(), 1);
    // Only the start is compared, since the rest of the line depends on the error.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[envelope] read(%1, %2) failed: ")
                                        .arg(created.dialogId())
                                        .arg(created.messageId())))
        << lines[0].toStdString();

    runTask(aliceEnvelopes().read(created.dialogId(), created.messageId()));
    EXPECT_NE(live.value(), kept);
    // Still the one line from the failure: a read that succeeds prints nothing.
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(EnvelopesE2eTest, FetchCreateAndDrawPropagateFailuresAndKeepNothing) {
    const QString group = teaRoom();
    EXPECT_THROW(runTask(aliceEnvelopes().fetch(group, 9999)), RpcServerException);
    // A failed fetch must leave neither a stored row nor a watched value for that id.
    EXPECT_FALSE(graph().db().getEnvelope(group, 9999));
    EXPECT_FALSE(aliceEnvelopes().watch(group, 9999).value());

    EXPECT_THROW(
        runTask(aliceEnvelopes().create(
            {.amount = 100, .dialogId = directDialog(), .title = QStringLiteral("x"), .total = 1})),
        RpcServerException)
        << "envelopes go to groups";

    // The owner of a packet that excludes its sender may not draw.
    const proto::Lottery created = createEnvelope(false);
    auto& live = aliceEnvelopes().watch(group, created.messageId());
    const auto kept = live.value();
    EXPECT_THROW(runTask(aliceEnvelopes().draw(created)), RpcServerException);
    // The refused draw leaves the same record in place, not an equal copy.
    EXPECT_EQ(live.value(), kept);
}

TEST_F(EnvelopesE2eTest, TheRereadQueueRefetchesListedDialogsAndDropsUnlistedOnes) {
    // A dialog Alice does not list, so there is nothing to refetch and the row is simply dropped.
    queueReread(QStringLiteral("U-998-999"), 1);
    int before = sim->requestCount(kListMessages);
    runTask(aliceEnvelopes().reread());
    EXPECT_TRUE(rereads().empty());
    EXPECT_EQ(sim->requestCount(kListMessages), before) << "no request for an unlisted dialog";

    queueReread(directDialog(), 1);
    before = sim->requestCount(kListMessages);
    runTask(aliceEnvelopes().reread());
    EXPECT_TRUE(rereads().empty());
    // One queued row costs exactly one message request, and the row goes once that has succeeded.
    EXPECT_EQ(sim->requestCount(kListMessages), before + 1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(EnvelopesE2eTest, AFailedRereadKeepsItsRowForTheNextCatchUp) {
    queueReread(directDialog(), 1);
    sim->faults().script(kListMessages, {.status = 500});
    runTask(aliceEnvelopes().reread());
    // The row is the only note that this message needs rereading, so it may go only after a
    // successful refetch.
    EXPECT_EQ(rereads(), (std::vector<db::EnvelopeReread>{{directDialog(), 1}}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("[envelope] reread(%1, 1) failed: ").arg(directDialog())))
        << lines[0].toStdString();

    // The catch-up ends with the reread.
    runTask(graph().loadAllSections());
    // The scripted failure was used up by the first attempt, so the reread at the end of the
    // catch-up succeeds and empties the queue.
    EXPECT_TRUE(rereads().empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
