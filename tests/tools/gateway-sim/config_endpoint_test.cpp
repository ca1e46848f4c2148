// The configuration endpoint (POST /api) in both answer forms, with refusals, silence and the
// test's own cipher key; and the /resolve answer for the file host's name.

#include "tests/tools/gateway-sim/http_fixture.h"
#include "tools/gateway-sim/src/server_config.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Used as the body to send, for the announced length and for comparison with the recorded request,
// so the three cannot drift apart.
const QByteArray kRequest = R"({"cmd":"get.server.config"})";

// A test key and counter block: the client's built-in ones never appear in the simulator.
QByteArray testKey() {
    // 32 bytes, the key length of AES-256.
    return QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
}
// 16 bytes, one AES block. It is also the starting counter of the published vectors, so the cipher
// test below uses it as well; changing it breaks that test.
QByteArray testIv() {
    return QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
}

// The version is a parameter so that a test can tell a replaced configuration from the first one.
// Two hosts and two gateways let the tests check that the lists keep their length and order.
ServerConfigSpec sampleConfig(int version = 7) {
    ServerConfigSpec config;
    config.version = version;
    config.hosts = {QStringLiteral("one.test"), QStringLiteral("two.test")};
    config.dailyHostSeed = QStringLiteral("00112233445566778899aabbccddeeff");
    config.gateways = {{QStringLiteral("127.0.0.1"), 9443, QStringLiteral("gw.one.test")},
                       {QStringLiteral("127.0.0.2"), 443, QStringLiteral("gw.two.test")}};
    return config;
}

// Undoes the endpoint's work with libprotobuf: hex, cipher, record.
wire::ServerConfig decodeHex(const QByteArray& hex) {
    // Counter mode XORs the data with a key stream, so running the same function again with the
    // same key and counter decrypts. The vectors in the cipher test check that function
    // independently.
    const QByteArray plain = aes256Ctr(testKey(), testIv(), QByteArray::fromHex(hex));
    wire::ServerConfig config;
    // Throwing keeps undecodable bytes from passing as an empty record with version 0; the test
    // framework reports the exception as a failure.
    if (!config.ParseFromArray(plain.constData(), static_cast<int>(plain.size()))) {
        throw std::runtime_error("undecodable configuration");
    }
    return config;
}

TEST(ServerConfigCipher, MatchesTheCounterModeVectorsAndCarriesOverAll128Bits) {
    // NIST SP 800-38A, F.5.5 (CTR-AES256.Encrypt).
    const QByteArray key =
        QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray plain =
        QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // The 64 bytes are four blocks, so the counter has to advance three times for the whole text
    // to match.
    EXPECT_EQ(aes256Ctr(key, testIv(), plain).toHex(),
              "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
              "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6");
    // The block after ff..ff is 00..00.
    const QByteArray zeros(32, 0);
    // Only the second block is compared: the first uses ff..ff itself, and the next counter must
    // wrap to zero. A carry limited to the low 64 bits would leave the upper half at ff and give a
    // different block.
    EXPECT_EQ(aes256Ctr(key, QByteArray(16, '\xff'), zeros).mid(16),
              aes256Ctr(key, QByteArray(16, 0), zeros.left(16)));
    // 16 bytes would be a valid AES-128 key, but this function takes only the 32-byte size.
    EXPECT_THROW(aes256Ctr(key.left(16), testIv(), plain), std::runtime_error);
}

// Each test starts the simulator itself, because the options differ between tests and some change
// them first. Requests go out as raw HTTP, so statuses, headers and bodies are seen as they are on
// the wire.
class ConfigEndpointTest : public HttpSimTest {
protected:
    // The key and counter block must be the ones decodeHex uses, or no answer could be decoded.
    static GatewaySim::Options configOptions() {
        GatewaySim::Options options = httpOptions();
        options.configKey = testKey();
        options.configIv = testIv();
        options.serverConfig = sampleConfig();
        // The names the HTTPS certificate is valid for. The HTTPS test depends on "api.three.test"
        // not being among them.
        options.tlsHostNames << QStringLiteral("api.one.test") << QStringLiteral("api.two.test");
        return options;
    }
    // Opens a new connection for each request, so a stalled one cannot hold up the next. The
    // connection goes to a local port and `host` only fills the Host header, by which the scripted
    // answers are matched.
    RawResponse ask(const QByteArray& host, int timeoutMs = 5000) {
        auto http = RawHttp::plain(sim->httpPort());
        // The head announces the body's length before the body follows, so it must equal what the
        // next line sends.
        http->sendHead("POST", "/api", host, {{"Content-Type", "application/json"}},
                       kRequest.size());
        http->sendBytes(kRequest);
        return http->readResponse(timeoutMs);
    }
};

TEST_F(ConfigEndpointTest, AnswersInBothForms) {
    startHttpSim(configOptions());
    const RawResponse plain = ask("api.one.test");
    EXPECT_EQ(plain.status, 200);
    EXPECT_TRUE(plain.headers.value("content-type").startsWith("text/plain"));
    const wire::ServerConfig config = decodeHex(plain.body);
    EXPECT_EQ(config.version(), 7);
    ASSERT_EQ(config.hosts_size(), 2);
    EXPECT_EQ(config.hosts(0), "one.test");
    EXPECT_EQ(config.daily_host_seed(), "00112233445566778899aabbccddeeff");
    ASSERT_EQ(config.gateways_size(), 2);
    EXPECT_EQ(config.gateways(0).port(), 9443);
    EXPECT_EQ(config.gateways(1).peername(), "gw.two.test");
    // The simulator's accessor returns the raw encrypted bytes, while the endpoint sends them as
    // hex; hence the conversion on one side only.
    EXPECT_EQ(QByteArray::fromHex(plain.body), sim->encryptedServerConfig());

    // Both setters act on the running simulator. Version 8 in the next answer shows that the new
    // configuration is encrypted and served, not a kept copy of the first.
    sim->setConfigAnswerForm(ConfigAnswerForm::object);
    sim->setServerConfig(sampleConfig(8));
    const RawResponse object = ask("api.one.test");
    EXPECT_EQ(object.status, 200);
    const QJsonObject json = QJsonDocument::fromJson(object.body).object();
    EXPECT_TRUE(json.value(QStringLiteral("succ")).toBool());
    EXPECT_EQ(json.value(QStringLiteral("err")).toString(), QString());
    // In this form the same hex text sits in the "data" field instead of being the whole body.
    EXPECT_EQ(decodeHex(json.value(QStringLiteral("data")).toString().toLatin1()).version(), 8);
}

TEST_F(ConfigEndpointTest, RecordsTheRequestAsSent) {
    startHttpSim(configOptions());
    ask("api.two.test");
    const auto requests = sim->httpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, HttpRoute::config);
    EXPECT_EQ(requests[0].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[0].path, QStringLiteral("/api"));
    EXPECT_EQ(requests[0].host, QStringLiteral("api.two.test"));
    EXPECT_EQ(requests[0].contentType, "application/json");
    EXPECT_EQ(requests[0].body, kRequest);
    EXPECT_EQ(requests[0].status, 200);
}

TEST_F(ConfigEndpointTest, ScriptedAnswersPerHost) {
    startHttpSim(configOptions());
    // Only the body is replaced; the status stays 200, as a service would refuse inside a
    // successful reply.
    sim->httpFaults().script({.route = HttpRoute::config, .host = QStringLiteral("api.one.test")},
                             {.body = R"({"succ":false,"err":"maintenance"})"});
    sim->httpFaults().script({.route = HttpRoute::config, .host = QStringLiteral("api.two.test")},
                             {.status = 500});
    const RawResponse refused = ask("api.one.test");
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.body, R"({"succ":false,"err":"maintenance"})");
    EXPECT_EQ(ask("api.two.test").status, 500);
    // Each script was used once; both hosts answer normally now.
    EXPECT_EQ(decodeHex(ask("api.one.test").body).version(), 7);
    EXPECT_EQ(decodeHex(ask("api.two.test").body).version(), 7);

    // Any text can stand in for the answer, e.g. hex wrapped in white space or a JSON array.
    const QByteArray padded = "  " + sim->encryptedServerConfig().toHex() + "\n";
    // Two scripts for the same route queue up: the first request takes the first, the second
    // request the next.
    sim->httpFaults().script({.route = HttpRoute::config}, {.body = padded});
    sim->httpFaults().script({.route = HttpRoute::config}, {.body = "[1,2]"});
    EXPECT_EQ(ask("api.one.test").body, padded);
    EXPECT_EQ(ask("api.one.test").body, "[1,2]");
}

TEST_F(ConfigEndpointTest, StallsAndDelays) {
    startHttpSim(configOptions());
    sim->httpFaults().script({.route = HttpRoute::config}, {.stall = true});
    // The limit of 300 ms ends the wait. No bytes together with a connection still open tells
    // silence apart from a server that hung up.
    const RawResponse silent = ask("api.one.test", 300);
    EXPECT_TRUE(silent.raw.isEmpty());
    EXPECT_FALSE(silent.closedByServer);

    // The delay stays well below the 5000 ms that ask() waits, so the answer is late but complete.
    sim->httpFaults().script({.route = HttpRoute::config}, {.delay = 400ms});
    QElapsedTimer timer;
    timer.start();
    const RawResponse late = ask("api.one.test");
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_EQ(decodeHex(late.body).version(), 7);
}

// No configuration is set, yet an unknown command or a body that isn't JSON still gets 400 and a
// GET gets 405. Only a valid request gets as far as the missing configuration and its 503.
TEST_F(ConfigEndpointTest, RefusesWhatItDoesNotServe) {
    auto options = configOptions();
    options.serverConfig.reset();
    startHttpSim(options);
    const auto post = [&](const QByteArray& body) {
        return RawHttp::plain(sim->httpPort())
            ->request("POST", "/api", {{"Content-Type", "application/json"}}, body);
    };
    const RawResponse unknown = post(R"({"cmd":"get.everything"})");
    EXPECT_EQ(unknown.status, 400);
    // The default of true makes the check fail if "succ" is absent, so the field has to be there
    // and be false.
    EXPECT_FALSE(QJsonDocument::fromJson(unknown.body).object().value("succ").toBool(true));
    EXPECT_EQ(post("not json").status, 400);
    EXPECT_EQ(RawHttp::plain(sim->httpPort())->request("GET", "/api").status, 405);
    EXPECT_EQ(post(kRequest).status, 503) << "no configuration to hand out";
}

TEST_F(ConfigEndpointTest, ReachedOverHttpsUnderTheApiName) {
    startHttpSim(configOptions());
    QtHttp http(sim->caCertificatePem());
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/api").arg(sim->httpsPort()));
    // How a client's test seam reaches "https://api.one.test/api" without any DNS: connect to
    // loopback, verify the certificate against the name, keep the name in the Host header.
    const QtHttp::Reply reply = http.post(url, kRequest, "application/json",
                                          QStringLiteral("api.one.test"), "api.one.test");
    EXPECT_EQ(reply.error, QNetworkReply::NoError);
    EXPECT_EQ(decodeHex(reply.body).version(), 7);
    EXPECT_EQ(sim->httpRequests().back().host, QStringLiteral("api.one.test"));

    // Same server and same certificate authority; only the expected name differs. The refusal
    // therefore comes from the name check, during the handshake and before any request is sent.
    const QtHttp::Reply wrongName =
        http.post(url, kRequest, "application/json", QStringLiteral("api.three.test"));
    EXPECT_EQ(wrongName.error, QNetworkReply::SslHandshakeFailedError);
}

// A configuration without a key is reported per request with 503, while a key of the wrong length,
// here 31 bytes instead of 32, already stops the simulator from starting.
TEST_F(ConfigEndpointTest, WithoutAKeyThereIsNothingToEncrypt) {
    auto options = httpOptions();
    options.serverConfig = sampleConfig();
    startHttpSim(options);
    EXPECT_EQ(ask("api.one.test").status, 503);
    options.configKey = QByteArray(31, 'k');
    options.configIv = testIv();
    EXPECT_THROW(GatewaySim::start(options), std::runtime_error);
}

class ResolveTest : public HttpSimTest {};

// Follows the path of a client that has no DNS entry for the file host: ask /resolve for the
// address, then connect over TLS and verify the certificate against the name in the file URL.
TEST_F(ResolveTest, AnswersTheFileHostNameWithLoopback) {
    auto options = httpOptions();
    // Makes the file URLs point to the HTTPS port, which the port check below confirms.
    options.plainFileUrls = false;
    options.fileHostName = QStringLiteral("files.tovik.test");
    startHttpSim(options);
    const auto resolve = [&](const QByteArray& query) {
        const RawResponse got =
            RawHttp::plain(sim->httpPort())->request("GET", "/resolve?" + query);
        // The HTTP status is 200 even for an unknown name; the outcome of the lookup is in the
        // JSON's "Status".
        EXPECT_EQ(got.status, 200);
        return QJsonDocument::fromJson(got.body).object();
    };
    struct Case {
        QByteArray query;
        // The DNS response code: 0 is no error, 3 says that the name does not exist.
        int status;
        QString address; // empty: no answer record
    };
    // Names are matched without regard to case or a trailing dot. A known name asked for AAAA
    // gives status 0 with no records, which differs from status 3 for an unknown name.
    const Case cases[] = {
        {"name=files.tovik.test&type=A", 0, QStringLiteral("127.0.0.1")},
        {"name=Files.Tovik.Test.&type=A", 0, QStringLiteral("127.0.0.1")},
        {"name=localhost&type=A", 0, QStringLiteral("127.0.0.1")},
        {"name=files.tovik.test&type=AAAA", 0, {}},
        {"name=elsewhere.test&type=A", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const QJsonObject answer = resolve(c.query);
        // The default of -1 keeps a missing "Status" from passing as 0.
        EXPECT_EQ(answer.value(QStringLiteral("Status")).toInt(-1), c.status);
        const QJsonArray records = answer.value(QStringLiteral("Answer")).toArray();
        if (c.address.isEmpty()) {
            EXPECT_TRUE(records.isEmpty());
        } else {
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0].toObject().value(QStringLiteral("data")).toString(), c.address);
        }
    }

    // File URLs name the host, and its certificate answers to it.
    const auto file = instructions(10);
    const QUrl url(QString::fromStdString(file.parts(0).url()));
    EXPECT_EQ(url.host(), QStringLiteral("files.tovik.test"));
    EXPECT_EQ(url.port(), sim->httpsPort());
    // Connects to the local port but verifies against the URL's host name, so the certificate must
    // cover the file host too.
    auto tls = RawHttp::tls(sim->httpsPort(), sim->caCertificatePem(), url.host());
    // The lookup route can be scripted like the others, and the scripted body is served over TLS
    // as well.
    sim->httpFaults().script({.route = HttpRoute::resolve}, {.body = "{}"});
    EXPECT_EQ(tls->request("GET", "/resolve?name=files.tovik.test").body, "{}");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
