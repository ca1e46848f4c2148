// Connecting through the configured gateways: every gateway once, one configuration refresh from
// the configuration endpoint, every gateway once more.

#include "app/core/config/server_config_service.h"
#include "app/net/concurrent_transport.h"
#include "app/net/rpc_exceptions.h"
#include "tests/app/core/session/session_test_support.h"

#include <QStringList>

#include <limits>

using namespace tovik;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The evidence comes from outside the session under test: captured warnings tell which gateway was
// tried and in what order, and the simulator's record of HTTP requests tells how often the
// configuration was fetched.
class GatewayWalkTest : public test::SessionTest {
protected:
    // Returns the `attempt` field of each failed open in log order, and checks the tag, level and
    // error text of these records on the way. The capture lives as long as the fixture, so the
    // list keeps growing over several `start()` calls in one test.
    QStringList attemptsLogged() const {
        QStringList attempts;
        for (const auto& line :
             logs.withMessage(QStringLiteral("open failed on gateway attempt"))) {
            EXPECT_EQ(line.tag, QStringLiteral("session"));
            EXPECT_EQ(line.level, vexo::LogLevel::warn);
            EXPECT_FALSE(line.error.isEmpty());
            attempts << line.field(QStringLiteral("attempt"));
        }
        return attempts;
    }

    // Counts requests by path alone, whatever the simulator answered, so a refresh that failed
    // would count as well.
    int configRequests() const {
        int count = 0;
        for (const auto& request : sim->httpRequests()) {
            count += request.path == QStringLiteral("/api") ? 1 : 0;
        }
        return count;
    }
};

TEST_F(GatewayWalkTest, EveryGatewayThenOneRefreshThenEveryGatewayAgain) {
    useConfig(configWith(1, {deadGateway(), deadGateway(), deadGateway()}));
    // The endpoint serves a newer version whose gateways are dead too, so the second walk also has
    // to run to its end before the connect gives up.
    sim->setServerConfig(gwsim::ServerConfigSpec{
        .version = 2,
        .hosts = QStringList{kConfigHost},
        .dailyHostSeed = {},
        .gateways = {{QStringLiteral("127.0.0.1"), deadGateway().port(), {}},
                     {QStringLiteral("127.0.0.1"), deadGateway().port(), {}},
                     {QStringLiteral("127.0.0.1"), deadGateway().port(), {}}}});
    start();

    EXPECT_THROW(runTask(auth().connectToServer()), std::exception);
    // The attempt number starts again at 0 for the second walk, so six failures read as two runs
    // of 0 to 2.
    EXPECT_EQ(attemptsLogged(), (QStringList{"0", "1", "2", "0", "1", "2"}));
    EXPECT_EQ(configRequests(), 1);
    EXPECT_EQ(configs->config().version(), 2) << "the refreshed configuration was taken";
    EXPECT_EQ(session().gatewayIndex(), 0) << "three rotations over three gateways";
    EXPECT_FALSE(auth().handshakeDone());
}

TEST_F(GatewayWalkTest, TheRefreshedConfigurationLeadsToALiveGateway) {
    useConfig(configWith(1, {deadGateway(), deadGateway()}));
    sim->setServerConfig(gwsim::ServerConfigSpec{
        .version = 2,
        .hosts = QStringList{kConfigHost},
        .dailyHostSeed = {},
        .gateways = {{QStringLiteral("127.0.0.1"), deadGateway().port(), {}},
                     {QStringLiteral("127.0.0.1"), sim->tlsPort(), QStringLiteral("localhost")}}});
    start();

    runTask(auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}));
    EXPECT_FALSE(auth().authError().has_value());
    EXPECT_TRUE(auth().handshakeDone());
    // Both old gateways fail as 0 and 1, then the refreshed list is walked from its first entry,
    // which fails as 0. The open on entry 1 succeeds and logs nothing, which is why the index ends
    // at 1 with three attempts on record.
    EXPECT_EQ(attemptsLogged(), (QStringList{"0", "1", "0"}));
    EXPECT_EQ(session().gatewayIndex(), 1);
    EXPECT_EQ(configRequests(), 1);
}

// A port the configuration gives outside 1-65535 fails its gateway as a bad configuration and
// the walk goes on to the next one; narrowed to 16 bits it could name a live port elsewhere.
TEST_F(GatewayWalkTest, APortOutsideTheTcpRangeFailsItsGatewayAsABadConfiguration) {
    const int live = sim->tlsPort();
    // With a live port of 40000, `live + 65536` is 105536, which cut to 16 bits is 40000 again:
    // the open would succeed and no attempt would be logged. Likewise -1 and the largest int would
    // both turn into 65535, and 65536 into 0.
    for (const int port : {0, -1, -live, 65536, live + 65536, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(port);
        // Earlier turns of the loop have left their attempts in the same capture, so only those
        // after this count belong to the current port.
        const auto earlier = attemptsLogged().size();
        // Only the port differs from a working gateway, so address and peer name cannot be the
        // cause of the failure.
        proto::ServerConfigServer bad = liveGateway();
        bad.setPort(port);
        useConfig(configWith(1, {bad, liveGateway()}));
        start();
        runTask(auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"), {}));
        EXPECT_FALSE(auth().authError().has_value());
        EXPECT_TRUE(auth().handshakeDone());
        EXPECT_EQ(attemptsLogged().mid(earlier), QStringList{"0"}) << "one failed attempt";
        const auto failures = logs.withMessage(QStringLiteral("open failed on gateway attempt"));
        ASSERT_FALSE(failures.empty());
        EXPECT_TRUE(failures.back().error.contains(QStringLiteral("bad configuration")))
            << failures.back().error.toStdString();
        EXPECT_EQ(session().gatewayIndex(), 1);
        // The session was built from `*configs`, which `useConfig` replaces in the next turn, so
        // it is taken down first.
        stop();
    }
}

TEST_F(GatewayWalkTest, WithoutGatewaysOneOpenFailsAndNothingIsRefreshed) {
    useConfig(proto::ServerConfig(proto::ServerConfig::Fields{
        .version = 1, .hosts = QStringList{kConfigHost}, .dailyHostSeed = {}, .gateways = {}}));
    start();
    // The exception is caught by hand because its text matters here. ADD_FAILURE records a failure
    // and goes on, so a connect that succeeds is still reported.
    try {
        runTask(auth().connectToServer());
        ADD_FAILURE() << "connected without a gateway";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("AppSession: no gateways configured"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(attemptsLogged().isEmpty());
    EXPECT_EQ(configRequests(), 0);
}

TEST_F(GatewayWalkTest, RotationWrapsAroundTheGatewayList) {
    struct Case {
        int gateways;
        std::vector<int> indexes; // after each rotation
    };
    // Three gateways go 1, 2 and back to 0, a single one stays at 0, and an empty list must also
    // leave the index at 0 rather than divide by its size.
    for (const Case& c : {Case{3, {1, 2, 0}}, Case{1, {0, 0}}, Case{0, {0}}}) {
        SCOPED_TRACE(c.gateways);
        // All entries are copies of one dead gateway; nothing connects in this test, so only their
        // number counts.
        std::vector<proto::ServerConfigServer> gateways(static_cast<std::size_t>(c.gateways),
                                                        deadGateway());
        useConfig(configWith(1, gateways));
        start();
        for (const int expected : c.indexes) {
            session().rotateActiveGateway();
            EXPECT_EQ(session().gatewayIndex(), expected);
        }
        stop();
    }
}

TEST_F(GatewayWalkTest, ConcurrentConnectsShareOneAttempt) {
    start();
    auto first = auth().connectToServer();
    // Called before the first task is awaited, so it meets a connect that is already under way.
    auto second = auth().connectToServer();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_TRUE(auth().handshakeDone());
    EXPECT_EQ(sim->requestCount(11), 1) << "one CONNECT for both callers";
    EXPECT_EQ(sim->requestCount(13), 0) << "nobody signed in: no AUTH";
    EXPECT_FALSE(graph().transport().isOpen());
}

TEST_F(GatewayWalkTest, EnsureConnectedWaitsForTheHandshakeWithoutALimit) {
    start();
    auto waiting = auth().ensureConnected();
    // The condition is never true, so this just lets 50 ms pass, in which the waiting task must
    // not finish, neither with success nor with an error.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(waiting.isReady());
    runTask(auth().connectToServer());
    runTask(std::move(waiting));

    runTask(auth().forceReconnect());
    EXPECT_TRUE(auth().handshakeDone());
    EXPECT_EQ(sim->requestCount(11), 2) << "a new link, a new handshake";

    // A graph that goes away lets its waiters go.
    runTask(session().logout());
    // `auth()` goes through the session's current account on each call, so this waiter belongs to
    // the graph in place after the first logout. The second logout must end it with an exception
    // instead of leaving it pending.
    auto onFresh = auth().ensureConnected();
    runTask(session().logout());
    EXPECT_THROW(runTask(std::move(onFresh)), RpcUnavailableException);
}

} // namespace TOVIK_UNITY_ID
} // namespace
