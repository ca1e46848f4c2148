/*
 * Covers the server configuration from the packaged asset to the network. The service loads a
 * configuration from the device store or, failing that, from the encrypted asset, and accepts
 * replacements only with a higher version. Its host walk then drives the OAM client, which asks
 * one host after another until an answer decodes. Most tests use a temporary database and a fixed
 * clock; HTTP answers come from a script, so no network is involved.
 */
#include "app/core/config/oam_client.h"
#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/http/http_client.h"
#include "tests/support/fake_time.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The same process() call encrypts and decrypts, so tests use this cipher to make assets as well
// as to read them.
const ConfigCipher& testCipher() {
    static const ConfigCipher cipher(QByteArray(32, '\x11'), QByteArray(16, '\x22'));
    return cipher;
}

// Passing 0 gateways builds a configuration that the service must refuse; the default of one keeps
// the other tests clear of that rule.
proto::ServerConfig config(int version, QStringList hosts, QString seed = {}, int gateways = 1) {
    std::vector<proto::ServerConfigServer> servers;
    for (int i = 0; i < gateways; ++i) {
        servers.emplace_back(
            proto::ServerConfigServer::Fields{.address = QStringLiteral("gw%1.example.test").arg(i),
                                              .port = 443 + i,
                                              .peername = {}});
    }
    return proto::ServerConfig(proto::ServerConfig::Fields{.version = version,
                                                           .hosts = std::move(hosts),
                                                           .dailyHostSeed = std::move(seed),
                                                           .gateways = std::move(servers)});
}

// The data root and keyring are declared before the database that is opened with them, and so
// outlive it.
class ServerConfigTest : public ::testing::Test {
protected:
    test::TempDataRoot root;
    // Fixes the local day to 2 January 2024, on which the seed used in the host walk gives a known
    // daily host.
    test::FakeTime time{QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::LocalTime)};
    test::MemoryCredentialStore keyring;
    std::unique_ptr<db::DeviceDb> device = runTask(db::DeviceDb::openAt(root.dataHome(), keyring));

    // Encodes and encrypts a configuration into the form in which the application ships it.
    QByteArray asset(const proto::ServerConfig& c) { return testCipher().process(c.toBytes()); }
};

TEST_F(ServerConfigTest, LoadSeedsTheStoreFromTheAssetThenPrefersTheStore) {
    const auto packaged = config(3, {QStringLiteral("a.test")});
    auto service = ServerConfigService::load(*device, asset(packaged), testCipher());
    EXPECT_EQ(service->config(), packaged);
    const auto stored = device->readServerConfig();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->version, 3);
    EXPECT_EQ(stored->bytes, packaged.toBytes());

    // Version 5 is now in the store while the asset still has version 3, so the reload shows which
    // of the two wins.
    ASSERT_TRUE(service->apply(config(5, {QStringLiteral("b.test")})));
    auto reloaded = ServerConfigService::load(*device, asset(packaged), testCipher());
    EXPECT_EQ(reloaded->config().version(), 5);
}

TEST_F(ServerConfigTest, AnUndecodableStoredRowIsReseededFromTheAsset) {
    // The broken row claims version 9, above the asset's 2. The version column alone must not keep
    // it alive.
    device->writeServerConfig(QByteArray("\x0a\xff", 2), 9);
    testing::internal::CaptureStderr();
    auto service = ServerConfigService::load(*device, asset(config(2, {})), testCipher());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[config] persisted row undecodable, re-seeding from bundled asset: "),
              std::string::npos);
    EXPECT_EQ(service->config().version(), 2);
    // Reseeding overwrites the row even though its version goes down from 9 to 2.
    EXPECT_EQ(device->readServerConfig()->version, 2);
}

TEST_F(ServerConfigTest, ApplyOnlyMovesForwardAndNotifiesPrimaryHostChanges) {
    // Building the service directly, not through load(), writes nothing to the store; the check
    // for a missing row below relies on this.
    ServerConfigService service(*device, config(5, {QStringLiteral("a.test")}), testCipher());
    int notified = 0;
    service.primaryHost().addListener([&] { ++notified; });

    EXPECT_FALSE(service.apply(config(5, {QStringLiteral("z.test")})));
    EXPECT_FALSE(device->readServerConfig().has_value()) << "an equal version stores nothing";
    EXPECT_TRUE(service.apply(config(6, {QStringLiteral("a.test"), QStringLiteral("c.test")})));
    EXPECT_EQ(notified, 0) << "same first host";
    // A seed makes a configuration without hosts usable. The primary host goes from "a.test" to an
    // empty string, which counts as a change.
    EXPECT_TRUE(service.apply(config(7, {}, QStringLiteral("00ff"))));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(service.primaryHost().value(), QString());
    EXPECT_EQ(device->readServerConfig()->version, 7);
}

TEST_F(ServerConfigTest, ConfigurationsThatCannotBeUsedAreRefused) {
    ServerConfigService service(*device, config(5, {QStringLiteral("a.test")}), testCipher());
    // Version 6 would be accepted over 5, so these refusals can only come from the contents.
    EXPECT_FALSE(service.apply(config(6, {QStringLiteral("a.test")}, {}, 0))) << "no gateways";
    EXPECT_FALSE(service.apply(config(6, {}, {}))) << "no host and no seed";
    EXPECT_EQ(service.config().version(), 5);
}

TEST_F(ServerConfigTest, EncryptedApplyDecryptsAndDecodes) {
    ServerConfigService service(*device, config(1, {QStringLiteral("a.test")}), testCipher());
    EXPECT_TRUE(service.applyEncrypted(asset(config(2, {QStringLiteral("b.test")}))));
    EXPECT_EQ(service.primaryHost().value(), QStringLiteral("b.test"));
    // Bytes that do not decode raise an exception; false is kept for a readable configuration that
    // is refused.
    EXPECT_ANY_THROW(service.applyEncrypted(QByteArray("\x01\x02\x03", 3)));
}

// A seed adds one attempt after the listed hosts: two hosts and a seed make three. When the seed
// is unusable the extra attempt remains and repeats the first host.
TEST_F(ServerConfigTest, HostWalkUsesHostsThenTheDailyHost) {
    const QString seed = QStringLiteral("00112233445566778899aabbccddeeff");
    struct Case {
        const char* name;
        QStringList hosts;
        QString seed;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"two hosts and a seed",
         {"h1.test", "h2.test"},
         seed,
         {"h1.test", "h2.test", "6gyp7nu77i5o.com"}},
        {"seed only", {}, seed, {"6gyp7nu77i5o.com"}},
        {"bad seed falls back to the first host",
         {"h1.test", "h2.test"},
         "zz",
         {"h1.test", "h2.test", "h1.test"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfigService service(*device, config(1, c.hosts, c.seed), testCipher());
        // Stops the test on a wrong count, as the loop below indexes the expected hosts by attempt
        // number.
        ASSERT_EQ(service.hostAttemptCount(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < service.hostAttemptCount(); ++i) {
            EXPECT_EQ(service.pickHostSuffix(i), c.expected[static_cast<std::size_t>(i)]);
        }
    }
    ServerConfigService empty(*device, config(1, {}), testCipher());
    // With neither hosts nor a seed there is nothing to pick, not even for attempt 0.
    EXPECT_THROW(empty.pickHostSuffix(0), std::logic_error);
}

// Ties the shipped asset to the built-in key: changing one without the other breaks this test. It
// also requires at least one gateway and one host, so that a first start has somewhere to connect.
TEST(PackagedServerConfig, DecryptsWithTheBuiltInKey) {
    const QByteArray plain = ConfigCipher::builtin().process(packagedServerConfig());
    const auto packaged = proto::ServerConfig::fromBytes(proto::Bytes(plain));
    EXPECT_EQ(packaged.version(), 1);
    EXPECT_FALSE(packaged.gateways().empty());
    EXPECT_FALSE(packaged.hosts().isEmpty());
}

// An HTTP client that answers from a script and records the URLs it was asked for.
class ScriptedHttp final : public HttpClient {
public:
    // Answers are functions so that a step can throw in place of returning a response.
    std::vector<std::function<HttpResponse()>> answers;
    QStringList urls;

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        urls << request.url.toString();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, R"({"cmd":"get.server.config"})");
        EXPECT_EQ(request.timeout, std::chrono::seconds(5));
        // The URL is already recorded, so the first request takes answer 0. A request beyond the
        // script makes at() throw.
        const auto answer = answers.at(static_cast<std::size_t>(urls.size() - 1));
        co_return answer();
    }
    void close() override {}
};

TEST_F(ServerConfigTest, OamWalksHostsUntilOneAnswersWithAConfiguration) {
    ServerConfigService service(*device,
                                config(1, {QStringLiteral("h1.test"), QStringLiteral("h2.test"),
                                           QStringLiteral("h3.test")}),
                                testCipher());
    const QString hex = QString::fromLatin1(asset(config(9, {QStringLiteral("n.test")})).toHex());
    ScriptedHttp http;
    // One answer per host: an HTTP error, a refusal in a 200 response, then hex text with blanks
    // around it that must be trimmed. The first two make the client move on.
    http.answers = {
        [] {
            return HttpResponse{500, {}, {}};
        },
        [] {
            return HttpResponse{200, R"({"succ":false,"err":"busy"})", "application/json"};
        },
        [&] {
            return HttpResponse{200, ("  " + hex + "\n").toUtf8(), "text/plain"};
        },
    };
    OamClient oam(service, http);
    const auto fetched = runTask(oam.fetchServerConfig());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->version(), 9);
    EXPECT_EQ(http.urls, (QStringList{"https://api.h1.test/api", "https://api.h2.test/api",
                                      "https://api.h3.test/api"}));
}

TEST_F(ServerConfigTest, OamAnswersNothingWhenEveryHostFails) {
    ServerConfigService service(
        *device, config(1, {QStringLiteral("h1.test"), QStringLiteral("h2.test")}), testCipher());
    ScriptedHttp http;
    // An exception from the HTTP client counts as a failed host and does not leave the walk, so
    // the second host is still asked.
    http.answers = {[]() -> HttpResponse { throw HttpFailure("no answer within 5000 ms"); },
                    [] {
                        return HttpResponse{200, R"({"succ":true,"data":""})", {}};
                    }};
    OamClient oam(service, http);
    // Running out of hosts gives an empty optional, not an exception.
    EXPECT_FALSE(runTask(oam.fetchServerConfig()).has_value());
    EXPECT_EQ(http.urls.size(), 2);
}

TEST(OamClient, ExtractHexForms) {
    struct Case {
        const char* body;
        std::optional<QString> expected;
    };
    // Text that does not start with a brace is trimmed and passed on unchecked, as "[1,2]" shows.
    // A body that starts with one must parse as an object with usable data; "succ" may be absent,
    // but false overrides any data present.
    const Case cases[] = {
        {"  0a0b\n", QStringLiteral("0a0b")},
        {R"({"data":"0a0b"})", QStringLiteral("0a0b")},
        {R"({"succ":true,"data":"0a"})", QStringLiteral("0a")},
        {R"({"succ":false,"err":"x","data":"0a"})", std::nullopt},
        {R"({"succ":true,"data":""})", std::nullopt},
        {R"([1,2])", QStringLiteral("[1,2]")}, // not hex: the decode step refuses it
        {"{not json", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OamClient::extractHex(QString::fromLatin1(c.body)), c.expected) << c.body;
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
