// The configuration endpoint client against the simulator's endpoint over HTTPS on loopback.

#include "app/core/config/oam_client.h"
#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/http/http_client.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The simulator encrypts with the same key and IV that the client's cipher uses, otherwise no
// answer could be decoded.
const QByteArray kKey(32, '\x5a');
const QByteArray kIv(16, '\x3c');

// Members are built in order of declaration and depend on it: the database needs the data root and
// keyring, the HTTP client needs the running simulator's port and certificate, and the OAM client
// needs both the configuration service and the HTTP client.
class OamEndpointTest : public ::testing::Test {
protected:
    test::TempDataRoot root;
    test::MemoryCredentialStore keyring;
    std::unique_ptr<db::DeviceDb> device = runTask(db::DeviceDb::openAt(root.dataHome(), keyring));
    ConfigCipher cipher{kKey, kIv};

    // Only HTTPS is served. Port 0 lets the system pick a free port, which is read back through
    // httpsPort(). The offered version 7 is above the client's version 1, so it can be applied.
    std::unique_ptr<gwsim::GatewaySim> sim = gwsim::GatewaySim::start(gwsim::GatewaySim::Options{
        .tcpPort = std::nullopt,
        .tlsPort = std::nullopt,
        .tlsHostNames = {QStringLiteral("api.one.test"), QStringLiteral("api.two.test")},
        .httpPort = std::nullopt,
        .httpsPort = 0,
        .configKey = kKey,
        .configIv = kIv,
        .serverConfig = gwsim::ServerConfigSpec{
            .version = 7,
            .hosts = {QStringLiteral("two.test")},
            .dailyHostSeed = {},
            .gateways = {{QStringLiteral("127.0.0.1"), 4433, QStringLiteral("gw.two.test")}}}});

    QtHttpClient http{[this] {
        HttpClientSettings settings;
        // Both host names lead to the one simulator, which tells them apart by the requested name.
        // Its own CA has to be added for the TLS handshake to succeed.
        const QString target = QStringLiteral("127.0.0.1:%1").arg(sim->httpsPort());
        settings.loopbackHosts = {{QStringLiteral("api.one.test"), target},
                                  {QStringLiteral("api.two.test"), target}};
        settings.extraCaCertificates = QSslCertificate::fromPath(sim->caCertificatePath());
        return settings;
    }()};

    // Hosts are walked in this order, and each gets the prefix "api.", so one.test is asked as
    // api.one.test.
    ServerConfigService configs{
        *device,
        [] {
            proto::ServerConfig config;
            config.setVersion(1);
            config.setHosts({QStringLiteral("one.test"), QStringLiteral("two.test")});
            return config;
        }(),
        cipher};
    OamClient oam{configs, http};

    // Returns the hosts in order of arrival and checks on the way that each request had the same
    // method, path and body.
    QStringList requestedHosts() const {
        QStringList hosts;
        for (const auto& record : sim->httpRequests()) {
            EXPECT_EQ(record.method, QStringLiteral("POST"));
            EXPECT_EQ(record.path, QStringLiteral("/api"));
            EXPECT_EQ(record.body, R"({"cmd":"get.server.config"})");
            hosts << record.host;
        }
        return hosts;
    }
};

TEST_F(OamEndpointTest, ARefusingHostHandsOverToTheNextInWalkOrder) {
    // The refusal is told by "succ" in the body, so the client must read the answer before it
    // moves on.
    sim->httpFaults().script(
        {.route = gwsim::HttpRoute::config, .host = QStringLiteral("api.one.test")},
        {.body = R"({"succ":false,"err":"maintenance"})"});
    const auto fetched = runTask(oam.fetchServerConfig());
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->version(), 7);
    EXPECT_EQ(requestedHosts(), (QStringList{"api.one.test", "api.two.test"}));
    EXPECT_TRUE(configs.apply(*fetched));
}

TEST_F(OamEndpointTest, TheObjectFormIsUnderstoodToo) {
    // The answer now comes as a JSON object instead of the default form; one request to the first
    // host must be enough.
    sim->setConfigAnswerForm(gwsim::ConfigAnswerForm::object);
    const auto fetched = runTask(oam.fetchServerConfig());
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->hosts(), QStringList{QStringLiteral("two.test")});
    EXPECT_EQ(requestedHosts(), QStringList{QStringLiteral("api.one.test")});
}

TEST_F(OamEndpointTest, AStalledHostIsAbandonedAfterFiveSeconds) {
    // The delay outlasts the client's limit of five seconds. At least 5000 ms shows that the limit
    // was waited out, and less than 6000 ms shows that the answer came from the second host, not
    // late from the first.
    sim->httpFaults().script(
        {.route = gwsim::HttpRoute::config, .host = QStringLiteral("api.one.test")},
        {.delay = std::chrono::seconds(6)});
    QElapsedTimer elapsed;
    elapsed.start();
    const auto fetched = runTask(oam.fetchServerConfig(), std::chrono::seconds(15));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_GE(elapsed.elapsed(), 5000);
    EXPECT_LT(elapsed.elapsed(), 6000);
}

} // namespace TOVIK_UNITY_ID
} // namespace
