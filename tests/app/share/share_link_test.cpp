/*
 * Runs the share's gateway connector against the simulator and checks the order in which it dials,
 * the errors it throws, the identity in its connect request, and what is left after a refused
 * sign-in or a dropped socket. The dial callback notes each port in `dialed` before it opens the
 * TLS link, so a failed dial counts too. The tests hold that list and the simulator's request and
 * link counts against what the connector returned or threw.
 */
#include "app/net/client.h"
#include "app/net/socket_link.h"
#include "app/net/tls_socket_link.h"
#include "app/share/share_link.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/share/share_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

class ShareLinkTest : public ShareTest {
protected:
    // A TLS connector to the simulator that notes the port of every gateway it dials.
    std::unique_ptr<GatewayShareConnector> recordingConnector() {
        auto trust = QSslCertificate::fromData(sim->caCertificatePem(), QSsl::Pem);
        // The callback is no coroutine itself: it notes the port at once and hands back the task
        // of the TLS connect. It reaches `dialed` through `this`, so the connector must not
        // outlive the fixture.
        return std::make_unique<GatewayShareConnector>(
            [this,
             trust](proto::ServerConfigServer gateway) -> QCoro::Task<std::unique_ptr<SocketLink>> {
                dialed.push_back(gateway.port());
                return TlsSocketLink::connect(gateway.address(),
                                              static_cast<quint16>(gateway.port()),
                                              gateway.peername(), trust);
            });
    }

    std::vector<std::int64_t> dialed;
};

TEST_F(ShareLinkTest, TriesTheGatewaysInTurnAndComesUpOnAWorkingOne) {
    const auto dead = deadGateway();
    auto connector = recordingConnector();
    // The program's own sign-in already connected and authenticated once.
    const int connects = sim->requestCount(11);
    // Both counts are taken before the connect, so the run may add exactly one of each: the dead
    // gateway must not reach the simulator.
    const int auths = sim->requestCount(13);
    auto link = runTask(connector->connect(savedSignIn(), configWith(3, {dead, liveGateway()})));
    EXPECT_EQ(dialed, (std::vector<std::int64_t>{dead.port(), sim->tlsPort()}));
    EXPECT_FALSE(link->lost());
    EXPECT_EQ(sim->requestCount(11), connects + 1);
    EXPECT_EQ(sim->requestCount(13), auths + 1);
    runTask(link->close());
}

TEST_F(ShareLinkTest, FailsWithTheLastErrorWhenNoGatewayOpens) {
    auto connector = recordingConnector();
    const struct {
        const char* what;
        std::vector<proto::ServerConfigServer> gateways;
        std::size_t dials;
        // Left empty, the text is not compared and only the throw itself is required.
        QString error;
    } cases[] = {
        {"no gateway", {}, 0, QStringLiteral("share: no gateways configured")},
        {"one dead gateway", {deadGateway()}, 1, QString()},
    };
    for (const auto& c : cases) {
        // The cases share the fixture's list, so without this the second would also count the
        // first one's dials.
        dialed.clear();
        try {
            runTask(connector->connect(savedSignIn(), configWith(1, c.gateways)));
            ADD_FAILURE() << c.what << ": connected";
        } catch (const std::exception& error) {
            if (!c.error.isEmpty()) {
                EXPECT_EQ(QString::fromUtf8(error.what()), c.error) << c.what;
            }
        }
        EXPECT_EQ(dialed.size(), c.dials) << c.what;
    }
}

TEST_F(ShareLinkTest, ConnectCarriesTheProgramsWireIdentity) {
    const proto::ConnectReq request = GatewayShareConnector::connectRequest(5);
    EXPECT_EQ(request.deviceInfo().platform(), proto::DeviceInfoPlatform::macos);
    EXPECT_EQ(request.deviceInfo().appVersion(), QStringLiteral("2.0.2"));
    EXPECT_EQ(request.deviceInfo().buildNumber(), 44);
    EXPECT_EQ(request.deviceInfo().deviceModel(), QStringLiteral("macos"));
    EXPECT_EQ(request.serverConfigVersion(), 5);
}

TEST_F(ShareLinkTest, ARefusedSignInFailsAndLeavesNothingConnected) {
    auto connector = recordingConnector();
    db::AuthState wrong = savedSignIn();
    wrong.token = QStringLiteral("not-the-token");
    EXPECT_ANY_THROW(runTask(connector->connect(wrong, configWith(1, {liveGateway()}))));
    // The link goes away asynchronously after the throw, so the count is waited for.
    EXPECT_TRUE(waitUntil([&] { return sim->linkCount() == 0; }));
}

TEST_F(ShareLinkTest, ADroppedSocketMarksTheLinkLostWithoutReconnecting) {
    auto connector = recordingConnector();
    auto link = runTask(connector->connect(savedSignIn(), configWith(1, {liveGateway()})));
    sim->dropLinks();
    ASSERT_TRUE(waitUntil([&] { return link->lost(); }));
    EXPECT_TRUE(waitUntil([&] { return sim->linkCount() == 0; }));
    // The socket is gone at both ends by now, and the single dial shows that nothing tried to
    // replace it.
    EXPECT_EQ(dialed.size(), 1U);
    proto::ListMessagesReq request;
    EXPECT_ANY_THROW(runTask(link->client().listMessages(request)));
    runTask(link->close());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
