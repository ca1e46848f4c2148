// The whole gateway stack against the gateway simulator on loopback: two signed-in users, one
// sends a message, the other receives it as a notification.

#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "app/net/tcp_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/notif.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::runTask;

namespace {

// One signed-in user: a connection, its gate and client, and what the service pushed to it.
struct SignedInUser {
    NotifHandler notifications;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<ConcurrentTransport> gate;
    std::unique_ptr<TovikClient> client;
    proto::User user;
    std::vector<proto::Message> received;

    SignedInUser(quint16 port, const QString& username, const QString& password) {
        notifications.onMessageCreated = [this](const proto::MessageCreatedNotif& notif) {
            for (const auto& message : notif.messages()) {
                received.push_back(message);
            }
        };
        connection = std::make_unique<Connection>(
            [port] { return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port); },
            notifications);
        gate = std::make_unique<ConcurrentTransport>(*connection);
        client = std::make_unique<TovikClient>(*gate);

        runTask(connection->open());
        proto::ConnectReq connect;
        proto::DeviceInfo device;
        device.setPlatform(proto::DeviceInfoPlatform::macos);
        device.setAppVersion(QStringLiteral("2.0.2"));
        device.setBuildNumber(44);
        device.setDeviceModel(QStringLiteral("macos"));
        connect.setDeviceInfo(device);
        runTask(client->connect(connect));

        proto::LoginReq login;
        login.setUsername(username);
        login.setPassword(password);
        const auto answer = runTask(client->login(login));
        user = answer.user();
        proto::AuthReq auth;
        auth.setUid(user.uid());
        auth.setToken(answer.token());
        runTask(client->auth(auth));
        gate->markAuthReady();
    }
};

TEST(GatewayEndToEnd, AMessageReachesTheOtherSignedInUser) {
    auto sim = gwsim::GatewaySim::start(gwsim::GatewaySim::Options{
        .tlsPort = std::nullopt,
        .seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json"),
        .passwordIterations = 1000,
        .httpPort = 0,
        .httpsPort = std::nullopt,
        .plainFileUrls = true});
    SignedInUser alice(sim->tcpPort(), QStringLiteral("alice"), QStringLiteral("alice123"));
    SignedInUser bob(sim->tcpPort(), QStringLiteral("bob"), QStringLiteral("bob12345"));

    const auto low = std::min(alice.user.uid(), bob.user.uid());
    const auto high = std::max(alice.user.uid(), bob.user.uid());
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
    const auto stored = runTask(alice.client->sendMessage(send)).message();
    EXPECT_GT(stored.messageId(), 0);
    EXPECT_EQ(stored.clientMessageId(), QStringLiteral("c-1"));

    ASSERT_TRUE(tovik::test::waitUntil([&] { return !bob.received.empty(); }))
        << "bob never heard of the message";
    const auto& arrived = bob.received.front();
    EXPECT_EQ(arrived.messageId(), stored.messageId());
    EXPECT_EQ(arrived.senderUid(), alice.user.uid());
    const auto content = proto::Content::fromBytes(arrived.content());
    ASSERT_TRUE(std::holds_alternative<proto::ContentContentText>(content.content()));
    EXPECT_EQ(std::get<proto::ContentContentText>(content.content()).text.text(),
              QStringLiteral("Tea at five?"));
}

} // namespace
