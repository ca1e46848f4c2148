// The whole gateway stack against the gateway simulator on loopback: two signed-in users, one
// sends a message, the other receives it as a notification.

#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/notif.h"
#include "tests/app/net/sim_user.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::SimUser;

namespace {
namespace TOVIK_UNITY_ID {

// Goes through real sockets, so results come through runTask() and waitUntil() instead of a fake
// clock. The port is read from the started simulator.
TEST(GatewayEndToEnd, AMessageReachesTheOtherSignedInUser) {
    auto sim = gwsim::GatewaySim::start(gwsim::GatewaySim::Options{
        .tlsPort = std::nullopt,
        .seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json"),
        .passwordIterations = 1000,
        .httpPort = 0,
        .httpsPort = std::nullopt,
        .plainFileUrls = true});
    std::vector<proto::Message> received; // what bob hears of; outlives his handler
    SimUser alice(sim->tcpPort(), QStringLiteral("alice"), QStringLiteral("alice123"));
    SimUser bob(sim->tcpPort(), QStringLiteral("bob"), QStringLiteral("bob12345"));
    // Set before alice sends, because a notification that finds no callback is dropped. Each
    // message is copied, as the record is only lent to the callback.
    bob.notifications.onMessageCreated = [&](const proto::MessageCreatedNotif& notif) {
        for (const auto& message : notif.messages()) {
            received.push_back(message);
        }
    };

    // Sorting the uids gives one dialog id whichever user has the smaller one: uids 7 and 3 give
    // U-3-7.
    const auto low = std::min(alice.uid, bob.uid);
    const auto high = std::max(alice.uid, bob.uid);
    proto::Text text;
    text.setText(QStringLiteral("Tea at five?"));
    proto::Message message;
    message.setDialogId(QStringLiteral("U-%1-%2").arg(low).arg(high));
    message.setClientMessageId(QStringLiteral("c-1"));
    message.setContent(
        proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
            .toBytes());
    proto::SendMessageReq send;
    send.setMessage(message);
    // The message was sent without an id, so a positive messageId shows that the gateway assigned
    // one, while the client's own id comes back unchanged.
    const auto stored = runTask(alice.client->sendMessage(send)).message();
    EXPECT_GT(stored.messageId(), 0);
    EXPECT_EQ(stored.clientMessageId(), QStringLiteral("c-1"));

    // The notification travels on bob's connection and may come later than alice's response, hence
    // the wait.
    ASSERT_TRUE(tovik::test::waitUntil([&] { return !received.empty(); }))
        << "bob never heard of the message";
    const auto& arrived = received.front();
    EXPECT_EQ(arrived.messageId(), stored.messageId());
    EXPECT_EQ(arrived.senderUid(), alice.uid);
    // The content travels as encoded bytes, so it is decoded to check both its kind and its text.
    const auto content = proto::Content::fromBytes(arrived.content());
    ASSERT_TRUE(std::holds_alternative<proto::ContentContentText>(content.content()));
    EXPECT_EQ(std::get<proto::ContentContentText>(content.content()).text.text(),
              QStringLiteral("Tea at five?"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
