/*
 * Drives the view models for drawing from an envelope, showing its results and composing a new one
 * against a fake session whose answers the tests give by hand. A typical step calls the model,
 * checks what the session recorded, completes or fails the pending promise, and runs the event
 * loop before reading the model again. The order matters, because the fake makes its promise only
 * when the model asks, so there is nothing to complete before that. Failures and outcomes come
 * back through callbacks the test assigns, which collect them in local vectors.
 */
#include "app/net/rpc_exceptions.h"
#include "app/pages/envelopes/envelope_form_view_model.h"
#include "app/pages/envelopes/envelope_results_view_model.h"
#include "app/pages/envelopes/envelope_sheet_view_model.h"
#include "tests/app/pages/envelopes/fake_envelope_session.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeEnvelopeSession;
using test::fakeRedPacket;
using test::withFakeShare;

// processEvents handles what is pending and returns without waiting. A handler may post a further
// event, so a few passes let a short chain of continuations run to its end. Assertions on state
// that changes after an awaited answer belong after this call.
void settleEnvelopeEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class EnvelopeSheetViewModelTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeEnvelopeSession> session = std::make_shared<FakeEnvelopeSession>();
    // Members are built in declaration order, so `session` has to stay above `model`, which uses
    // it here. The packet belongs to uid 2 and has two shares, none drawn, so the user, uid 1, can
    // still draw.
    EnvelopeSheetViewModel model{session, *Envelope::of(fakeRedPacket(2, 2), session->now(), 1),
                                 QStringLiteral("Bob"), 2};
};

TEST_F(EnvelopeSheetViewModelTest, ADoubleTapSendsOneDrawAndAWinBecomesTheResult) {
    model.draw();
    // The first draw is still waiting on its promise, so this call must not reach the session;
    // `drawn` would otherwise hold two entries.
    model.draw();
    ASSERT_EQ(session->drawn.size(), 1u);
    EXPECT_TRUE(model.drawing());
    // The answer carries a share of 625 for uid 1, marked as the user's own, and that makes the
    // state EnvelopeClaimed rather than EnvelopeMissed.
    session->drawing->complete(withFakeShare(fakeRedPacket(2, 2), 1, 625, true));
    settleEnvelopeEvents();
    EXPECT_FALSE(model.drawing());
    ASSERT_TRUE(model.result());
    EXPECT_EQ(std::get<EnvelopeClaimed>(model.result()->state()).amount, 625);
    model.draw();
    EXPECT_EQ(session->drawn.size(), 1u) << "a drawn envelope is not drawn again";
}

TEST_F(EnvelopeSheetViewModelTest, FailuresClearTheDrawSoThatTheSealTapsAgain) {
    std::vector<RpcFailure> failures;
    model.failed = [&](RpcFailure failure) { failures.push_back(failure); };
    struct Case {
        const char* why;
        std::exception_ptr error;
        RpcFailure failure;
    };
    // The exception type picks the failure: RpcTimeoutException becomes timedOut, while a plain
    // runtime_error falls through to other.
    const Case cases[] = {
        {"no answer in time",
         std::make_exception_ptr(RpcTimeoutException(152, std::chrono::seconds(15))),
         RpcFailure::timedOut},
        {"an answer that is no server error",
         std::make_exception_ptr(std::runtime_error("undecodable")), RpcFailure::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // `drawn` keeps growing over the cases, so each one is measured against its own start. The
        // draw going out also proves that the failure before it released the model.
        const std::size_t before = session->drawn.size();
        model.draw();
        ASSERT_EQ(session->drawn.size(), before + 1);
        session->drawing->fail(c.error);
        settleEnvelopeEvents();
        EXPECT_FALSE(model.drawing());
        EXPECT_FALSE(model.result());
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures.back(), c.failure);
    }
    // An answer that still leaves the envelope unclaimed keeps the sheet sealed.
    model.draw();
    // This packet has no shares at all: the user has won nothing, yet both shares are still free,
    // so there is no result to show.
    session->drawing->complete(fakeRedPacket(2, 2));
    settleEnvelopeEvents();
    EXPECT_FALSE(model.result());
    EXPECT_FALSE(model.drawing());
    // A missed draw is a result too.
    model.draw();
    // Uids 3 and 4 take both shares, giving a drawn count of 2 out of 2 with no share for the
    // user. That is what tells a miss from the unclaimed answer above.
    proto::Lottery gone =
        withFakeShare(withFakeShare(fakeRedPacket(2, 2), 3, 1, false), 4, 1, false);
    session->drawing->complete(gone);
    settleEnvelopeEvents();
    ASSERT_TRUE(model.result());
    EXPECT_TRUE(std::holds_alternative<EnvelopeMissed>(model.result()->state()));
}

TEST(EnvelopeResultsViewModelTest, RowsFollowTheRecordAndOnlyTheOwnerExports) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->names = {{2, QStringLiteral("Bob")}, {3, QStringLiteral("Lee, Ann")}};
    // Owner 1 matches the session's default `me`, which is what allows the export. The slash and
    // the colon in the title are there for the file name check below.
    proto::Lottery opened =
        withFakeShare(fakeRedPacket(1, 2, QStringLiteral("Q1/Q2: Top")), 3, 7, false);
    EnvelopeResultsViewModel model(session, opened);
    int changes = 0;
    // The listener refers to the local `changes`, which is destroyed before `model`, so it has to
    // be dropped through `stop` before the test ends.
    const auto stop = vexo::subscribe(model, [&] { ++changes; });
    model.start();
    EXPECT_EQ(session->reads.size(), 1u) << "opened results refresh the record";
    EXPECT_EQ(session->hydrated, std::vector<std::int64_t>{3});
    const AppLocalizationsEn texts{};
    // No record has been set in the session yet, so this row comes from the lottery the model was
    // built with.
    ASSERT_EQ(model.rows(texts).size(), 1u);
    EXPECT_EQ(model.rows(texts)[0].label, QStringLiteral("Lee, Ann"));
    EXPECT_TRUE(model.canExport());
    // A newer record (the user's own share added) rebuilds the rows.
    session->setRecord(QStringLiteral("g1"), 7, withFakeShare(opened, 1, 1243, true));
    EXPECT_GT(changes, 0);
    ASSERT_EQ(model.rows(texts).size(), 2u);
    EXPECT_EQ(model.rows(texts)[1].label, QStringLiteral("You"));
    // The texts are passed with each call, so the same model labels the row in either language
    // without being rebuilt.
    EXPECT_EQ(model.rows(AppLocalizationsZh())[1].label, QStringLiteral("你"));

    std::vector<EnvelopeSaveOutcome> outcomes;
    model.exported = [&](EnvelopeSaveOutcome outcome) { outcomes.push_back(outcome); };
    test::runTask(model.exportShares(texts));
    // The title "Q1/Q2: Top" becomes the file name with the slash and the colon each turned into
    // an underscore and the space kept.
    ASSERT_EQ(session->written.count(QStringLiteral("Q1_Q2_ Top.csv")), 1u);
    // The CSV names everyone by name, the user too.
    EXPECT_EQ(session->written[QStringLiteral("Q1_Q2_ Top.csv")],
              QByteArray("nickname,user_id,amount,claimed_at\n"
                         "\"Lee, Ann\",3,0.07,2023-11-14T22:13Z\n"
                         "User 1,1,12.43,2023-11-14T22:13Z\n"));
    ASSERT_EQ(session->saves.size(), 1u);
    EXPECT_EQ(session->saves[0].second, QStringLiteral("text/csv"));
    // writeTemporary now throws, so the export must report failed without going on to saveCopy.
    session->failWrite = true;
    test::runTask(model.exportShares(texts));
    EXPECT_EQ(outcomes, (std::vector<EnvelopeSaveOutcome>{EnvelopeSaveOutcome::saved,
                                                          EnvelopeSaveOutcome::failed}));
    EXPECT_EQ(session->saves.size(), 1u) << "nothing to save when the file was not written";

    // Another member sees no export; another account sees nothing.
    session->me = 3;
    EXPECT_FALSE(model.canExport());
    session->isCurrent = false;
    EXPECT_FALSE(model.envelope());
    EXPECT_TRUE(model.rows(texts).empty());
    model.stop();
    stop();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeEnvelopeSession;
using test::fakeRedPacket;

class EnvelopeFormViewModelTest : public ::testing::Test {
protected:
    // Stands in for the bubble's arrival: the message id is noted as soon as the model calls, and
    // the task then stays suspended until the test completes `landed`.
    QCoro::Task<QString> land(std::int64_t messageId) {
        landings.push_back(messageId);
        co_return co_await landed.result();
    }

    std::shared_ptr<FakeEnvelopeSession> session = std::make_shared<FakeEnvelopeSession>();
    std::vector<std::int64_t> landings;
    vexo::Promise<QString> landed;
    // Declared last because its callback uses `landings` and `landed` through `this`; they are
    // built before the model and destroyed after it.
    EnvelopeFormViewModel model{session, QStringLiteral("g1"), 5,
                                [this](std::int64_t id) { return land(id); }};
};

TEST_F(EnvelopeFormViewModelTest, TheLimitFollowsTheMembersAndTheSenderSwitch) {
    std::vector<RpcFailure> failures;
    model.failed = [&](RpcFailure failure) { failures.push_back(failure); };
    // No cached list and no fresh one: no limit, Send stays off, and the user is told.
    model.start();
    settleEnvelopeEvents();
    EXPECT_EQ(model.limit(), std::nullopt);
    EXPECT_EQ(failures.size(), 1u);
    session->freshCount = 10;
    model.start();
    settleEnvelopeEvents();
    EXPECT_EQ(model.limit(), 10);
    model.choose(false, std::nullopt);
    // Leaving the sender out takes one from the ten members, so the 10 shares typed below exceed
    // the limit of 9 and become valid again once the sender is included.
    EXPECT_EQ(model.limit(), 9);
    model.setTitle(QStringLiteral("Tea"));
    model.setNumber(QStringLiteral("10"));
    model.setTotal(QStringLiteral("7"));
    EXPECT_FALSE(model.valid());
    model.choose(true, std::nullopt);
    EXPECT_TRUE(model.valid());
    // Edits that cannot be typed leave the previous text; leaving the total formats it.
    model.setTotal(QStringLiteral("7.123"));
    EXPECT_EQ(model.total(), QStringLiteral("7"));
    model.totalLeft();
    EXPECT_EQ(model.total(), QStringLiteral("7.00"));
    model.setNumber(QStringLiteral("12345"));
    EXPECT_EQ(model.number(), QStringLiteral("10"));
}

TEST_F(EnvelopeFormViewModelTest, SendCreatesOnceWaitsForTheBubbleAndGivesTheFormBackOnFailure) {
    // The cached count alone has to be enough for Send here, as `freshCount` is left empty and
    // members() would throw.
    session->cachedCount = 4;
    model.start();
    std::vector<RpcFailure> failures;
    int finished = 0;
    model.failed = [&](RpcFailure failure) { failures.push_back(failure); };
    model.finished = [&] { ++finished; };
    model.setTitle(QStringLiteral("  Q1/Q2: Top "));
    model.setNumber(QStringLiteral("2"));
    model.setTotal(QStringLiteral("12.50"));
    model.choose(false, false);
    model.send();
    // The first create is still pending, so this second tap must not add a draft.
    model.send();
    ASSERT_EQ(session->drafts.size(), 1u);
    // This refers into the vector, so read it only before the next send, which may move the
    // elements.
    const EnvelopeDraft& draft = session->drafts[0];
    EXPECT_EQ(draft.amount, 1250);
    EXPECT_EQ(draft.shares, 2);
    EXPECT_FALSE(draft.lucky);
    EXPECT_FALSE(draft.includeSender);
    // The spaces typed around the title are trimmed in the draft, and the total "12.50" arrives as
    // 1250 hundredths.
    EXPECT_EQ(draft.title, QStringLiteral("Q1/Q2: Top"));
    EXPECT_EQ(draft.dialogId, QStringLiteral("g1"));
    // A failure that is no server's error gives the form back as typed.
    session->created->fail(std::make_exception_ptr(std::runtime_error("undecodable")));
    settleEnvelopeEvents();
    EXPECT_FALSE(model.sending());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], RpcFailure::other);
    EXPECT_EQ(model.total(), QStringLiteral("12.50"));

    model.send();
    ASSERT_EQ(session->drafts.size(), 2u);
    proto::Lottery created = fakeRedPacket(1, 2);
    // Replaces the helper's default id of 7, so the landing check shows that the id came from the
    // server's answer.
    created.setMessageId(42);
    session->created->complete(created);
    settleEnvelopeEvents();
    ASSERT_EQ(landings, std::vector<std::int64_t>{42});
    EXPECT_EQ(finished, 0) << "the form waits for the bubble";
    landed.complete(QStringLiteral("bubble-42"));
    settleEnvelopeEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(model.landed(), QStringLiteral("bubble-42"));
    EXPECT_FALSE(model.landingMissed());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
