// Fault injection: scripted statuses, delays, withheld answers, dropped links, silent
// heartbeats, a session refusal on the next request and a response torn mid-frame.

#include "tests/tools/gateway-sim/sim_fixture.h"

#include <QElapsedTimer>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

// Drives the simulator's fault switches from the client side. SetUp starts the simulator and signs
// ann in before a test scripts its fault, so the sign-in itself runs undisturbed. A test then
// scripts a fault for one command, sends requests over ann's raw link and checks two things: what
// comes back, and what the server kept. sendText only sends, leaving the wait to the test, while
// storedMessages reads the dialog back through a different command, so it keeps working while
// sendMessage is faulted. Together they tell a refused request from one that was carried out but
// never answered.
class FaultsTest : public SimTest {
protected:
    void SetUp() override {
        startSim();
        ann = signedIn(QStringLiteral("ann"));
    }

    // Returns the request's sequence number without waiting, so the caller can choose its own
    // timeout in awaitResponse or look for a notification first.
    std::uint32_t sendText(const std::string& clientId) {
        wire::SendMessageReq request;
        *request.mutable_message() = textMessage("G-1", "fault", clientId);
        return ann->send(cmd::sendMessage, request);
    }

    // Tests compare this count with one taken earlier rather than with a fixed number, so messages
    // already in the dialog do not matter.
    int storedMessages() {
        wire::ListMessagesReq request;
        request.set_dialog_id("G-1");
        request.set_message_id_to(1000);
        return ann->ok<wire::ListMessagesResp>(cmd::listMessages, request).messages_size();
    }

    std::unique_ptr<RawClient> ann;
};

TEST_F(FaultsTest, ScriptedStatusRefusesWithoutCarryingOut) {
    const int before = storedMessages();
    FaultScript script;
    script.status = 503;
    script.times = 2;
    sim->faults().script(cmd::sendMessage, script);
    for (int i = 0; i < 2; ++i) {
        const auto answer = ann->awaitResponse(sendText("s" + std::to_string(i)));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->code, 503);
        EXPECT_FALSE(RawClient::errorText(*answer).empty());
    }
    // This has to come before the next send, which is carried out and would raise the count.
    EXPECT_EQ(storedMessages(), before);
    // Used up after two: the third goes through.
    EXPECT_EQ(ann->awaitResponse(sendText("s2"))->code, 0);
    // Refused requests are counted too: two refused and one carried out make 3.
    EXPECT_EQ(sim->requestCount(cmd::sendMessage), 3);
}

TEST_F(FaultsTest, ScriptForEveryRequestUntilCleared) {
    FaultScript script;
    script.status = 1004;
    // Zero means without limit, so the script is never used up and lasts until clear().
    script.times = 0;
    sim->faults().script(cmd::listDialogs, script);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ann->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 1004);
    }
    sim->faults().clear();
    EXPECT_EQ(ann->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 0);
}

TEST_F(FaultsTest, DelayHoldsOnlyThatRequest) {
    FaultScript script;
    // No status is set, so the request is only held back and then answered normally with code 0.
    script.delay = std::chrono::milliseconds(400);
    sim->faults().script(cmd::listDialogs, script);
    QElapsedTimer timer;
    // Started before the send: a clock started later could miss part of the delay and read under
    // 400 at the end.
    timer.start();
    const auto slow = ann->send(cmd::listDialogs, wire::ListDialogsReq{});
    // Sent second on the same link but answered first, which shows that a held request does not
    // block those behind it.
    const auto beat = ann->send(cmd::heartbeat, QByteArray());
    ASSERT_TRUE(ann->awaitResponse(beat).has_value());
    EXPECT_LT(timer.elapsed(), 400);
    const auto answer = ann->awaitResponse(slow);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->code, 0);
    EXPECT_GE(timer.elapsed(), 400);
}

TEST_F(FaultsTest, WithheldAnswerStillCarriesTheRequestOut) {
    FaultScript script;
    script.noAnswer = true;
    sim->faults().script(cmd::sendMessage, script);
    const int before = storedMessages();
    const auto seq = sendText("lost-answer");
    // The echo comes; the response never does.
    const auto echo = ann->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    EXPECT_EQ(echo.messages(0).client_message_id(), "lost-answer");
    EXPECT_FALSE(ann->awaitResponse(seq, 300).has_value());
    // One more than before, although the sender never got its answer.
    EXPECT_EQ(storedMessages(), before + 1);
}

TEST_F(FaultsTest, ScriptedDropClosesTheLinkAndForgetsTheRequest) {
    const int before = [&] { return storedMessages(); }();
    FaultScript script;
    script.dropLink = true;
    sim->faults().script(cmd::sendMessage, script);
    const auto seq = sendText("dropped");
    EXPECT_FALSE(ann->awaitResponse(seq, 2000).has_value());
    EXPECT_TRUE(ann->awaitClosed());
    // The old link is closed, so the history can only be read over a new one.
    auto again = signedIn(QStringLiteral("ann"));
    ann = std::move(again);
    EXPECT_EQ(storedMessages(), before);
}

TEST_F(FaultsTest, DropLinksClosesEveryLink) {
    auto ben = signedIn(QStringLiteral("ben"));
    sim->dropLinks();
    EXPECT_TRUE(ann->awaitClosed());
    EXPECT_TRUE(ben->awaitClosed());
    // New links are welcome afterwards.
    EXPECT_NO_THROW(signedIn(QStringLiteral("ann")));
}

TEST_F(FaultsTest, SilentHeartbeats) {
    // A lasting switch rather than a counted script, so it has to be turned back on by hand.
    sim->faults().setAnswerHeartbeats(false);
    EXPECT_FALSE(ann->awaitResponse(ann->send(cmd::heartbeat, QByteArray()), 300).has_value());
    // Everything else is still answered.
    EXPECT_EQ(ann->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 0);
    sim->faults().setAnswerHeartbeats(true);
    EXPECT_TRUE(ann->awaitResponse(ann->send(cmd::heartbeat, QByteArray())).has_value());
}

TEST_F(FaultsTest, SessionRefusalOnTheNextRequestOnly) {
    sim->faults().refuseNextRequest();
    // Heartbeats do not use it up.
    EXPECT_EQ(ann->awaitResponse(ann->send(cmd::heartbeat, QByteArray()))->code, 0);
    EXPECT_EQ(ann->call(cmd::listContacts, wire::ListContactsReq{}).code, 1006);
    // The same call again succeeds, because the 1006 above used the refusal up.
    EXPECT_EQ(ann->call(cmd::listContacts, wire::ListContactsReq{}).code, 0);
}

TEST_F(FaultsTest, CloseMidFrameLeavesATornFrame) {
    FaultScript script;
    script.closeMidFrame = true;
    sim->faults().script(cmd::listDialogs, script);
    const auto seq = ann->send(cmd::listDialogs, wire::ListDialogsReq{});
    EXPECT_FALSE(ann->awaitResponse(seq, 2000).has_value());
    EXPECT_TRUE(ann->awaitClosed());
    // Bytes of a frame that never became whole. Without this check the test would also pass for a
    // link that was simply dropped.
    EXPECT_GT(ann->leftoverBytes(), 0);
}

TEST_F(FaultsTest, NotAFrameStreamIsHungUpOn) {
    ann->sendRaw(QByteArray::fromHex("1234000000000000000000000000"));
    EXPECT_TRUE(ann->awaitClosed());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
