// Handshake, sign-in, registration, activation, password change and sessions.

#include "tests/tools/gateway-sim/sim_fixture.h"

#include <QFile>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

// Tests here run against a simulator started in SetUp. A raw client sends CONNECT, LOGIN to get a
// uid and token, then AUTH to bind its connection to the account.
class HandshakeTest : public SimTest {
protected:
    void SetUp() override { startSim(); }
};

TEST_F(HandshakeTest, LoginThenAuthOpensTheAccountCommands) {
    auto client = RawClient::overTcp(sim->tcpPort());
    client->connectGreeting();
    // The gateway names the connection right after CONNECT.
    EXPECT_TRUE(client->awaitNotification(notif::established).has_value());

    wire::LoginReq login;
    login.set_username("ann");
    login.set_password("ann12345");
    const auto loggedIn = client->ok<wire::LoginResp>(cmd::login, login);
    EXPECT_EQ(loggedIn.user().username(), "ann");
    EXPECT_TRUE(loggedIn.activated());
    EXPECT_FALSE(loggedIn.should_change_password());
    EXPECT_FALSE(loggedIn.token().empty());

    // Before AUTH the account's commands are refused.
    EXPECT_EQ(client->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 401);

    wire::AuthReq auth;
    auth.set_uid(loggedIn.user().uid());
    auth.set_token(loggedIn.token());
    EXPECT_FALSE(client->ok<wire::AuthResp>(cmd::auth, auth).session_id().empty());
    const auto dialogs =
        client->ok<wire::ListDialogsResp>(cmd::listDialogs, wire::ListDialogsReq{});
    EXPECT_EQ(dialogs.dialogs_size(), 2); // the direct dialog with ben and the club
}

TEST_F(HandshakeTest, RefusalsCarryTheirStatusAndAnErrorText) {
    struct Case {
        const char* username;
        const char* password;
        std::uint16_t status;
    };
    // Each row opens its own connection, so one refusal cannot affect the next row. A wrong
    // password and an unknown user expect the same 1000, so the status does not tell them apart.
    // ANN signs in with ann's password: user names match regardless of case.
    for (const Case& c : {Case{"ann", "wrong123", 1000}, Case{"nobody", "ann12345", 1000},
                          Case{"ANN", "ann12345", 0}}) {
        SCOPED_TRACE(c.username);
        auto client = RawClient::overTcp(sim->tcpPort());
        client->connectGreeting();
        wire::LoginReq login;
        login.set_username(c.username);
        login.set_password(c.password);
        const WireFrame answer = client->call(cmd::login, login);
        EXPECT_EQ(answer.code, c.status);
        if (c.status != 0) {
            EXPECT_FALSE(RawClient::errorText(answer).empty());
        }
    }
}

// One connection carries the whole sequence, which also shows that a 400 or 501 leaves the link
// usable for the next command.
TEST_F(HandshakeTest, OrderAndUnknownCommands) {
    auto client = RawClient::overTcp(sim->tcpPort());
    // Nothing but CONNECT and the heartbeat before CONNECT.
    EXPECT_EQ(client->call(cmd::login, wire::LoginReq{}).code, 400);
    const WireFrame beat = client->call(cmd::heartbeat, wire::ConnectReq{});
    EXPECT_EQ(beat.code, 0);
    EXPECT_TRUE(beat.payload.isEmpty());
    client->connectGreeting();
    EXPECT_EQ(client->call(14, wire::ConnectReq{}).code, 501);
    EXPECT_EQ(client->call(999, wire::ConnectReq{}).code, 501);
    // A body that is not a record of the command.
    const auto seq = client->send(cmd::login, QByteArray("\x00", 1));
    // A lone zero byte is not a valid protobuf field tag, so the body cannot be parsed. It goes
    // out through send, and the returned sequence number picks out its answer.
    EXPECT_EQ(client->awaitResponse(seq)->code, 400);
}

// The uid and token are checked as a pair: ann's token gets 1006 with ben's uid, the same status
// as the unknown token below.
TEST_F(HandshakeTest, AuthWithAForeignOrUnknownTokenIsASessionRefusal) {
    auto ann = signedIn(QStringLiteral("ann"));
    auto other = RawClient::overTcp(sim->tcpPort());
    other->connectGreeting();
    wire::AuthReq auth;
    auth.set_uid(sim->uidOf(QStringLiteral("ben")));
    auth.set_token(ann->token()); // ann's token, ben's uid
    EXPECT_EQ(other->call(cmd::auth, auth).code, 1006);
    auth.set_token("0123");
    EXPECT_EQ(other->call(cmd::auth, auth).code, 1006);
}

TEST_F(HandshakeTest, RegistrationAwaitsActivation) {
    auto client = RawClient::overTcp(sim->tcpPort());
    client->connectGreeting();
    struct Case {
        const char* username;
        const char* password;
        const char* nickname;
        std::uint16_t status;
    };
    // The rows cover a taken name (1001), an empty nickname (1003), a password of letters alone
    // and one of digits alone (1002), and a one-letter user name (400).
    for (const Case& c : {Case{"ann", "abc12345", "Ann 2", 1001}, Case{"eve", "short1", "", 1003},
                          Case{"eve", "letters", "Eve", 1002}, Case{"eve", "123456", "Eve", 1002},
                          Case{"e", "abc12345", "Eve", 400}}) {
        SCOPED_TRACE(c.username);
        wire::RegisterReq request;
        request.set_username(c.username);
        request.set_password(c.password);
        request.set_nickname(c.nickname);
        EXPECT_EQ(client->call(cmd::registerUser, request).code, c.status);
    }
    // The refused rows must not have reserved the name: eve registers here on the same connection,
    // where a taken name would give 1001. The spaces around the nickname are dropped, so " Eve "
    // comes back as "Eve".
    wire::RegisterReq request;
    request.set_username("eve");
    request.set_password("abc12345");
    request.set_nickname(" Eve ");
    const auto registered = client->ok<wire::RegisterResp>(cmd::registerUser, request);
    EXPECT_EQ(registered.user().nickname(), "Eve");

    wire::AuthReq auth;
    auth.set_uid(registered.user().uid());
    auth.set_token(registered.token());
    client->ok<wire::AuthResp>(cmd::auth, auth);
    // This 403 differs from the 401 of a connection without AUTH: the account is signed in but not
    // yet activated.
    EXPECT_EQ(client->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 403);
    wire::ActivateReq activate;
    activate.set_activation_code("000000");
    EXPECT_EQ(client->call(cmd::activate, activate).code, 1005);
    activate.set_activation_code("12345");
    EXPECT_EQ(client->call(cmd::activate, activate).code, 0);
    EXPECT_EQ(client->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 0);

    wire::LoginReq login;
    login.set_username("eve");
    login.set_password("abc12345");
    EXPECT_TRUE(client->ok<wire::LoginResp>(cmd::login, login).activated());
}

TEST_F(HandshakeTest, ForcedPasswordChange) {
    // SetUp has already started a simulator with the usual accounts, so that one is let go before
    // another starts with this test's seed.
    sim.reset();
    auto opts = options();
    opts.seedJson = R"({"users": [{"username": "tim", "password": "temp1234",
                                   "nickname": "Tim", "mustChangePassword": true}]})";
    startSim(opts);
    auto client = RawClient::overTcp(sim->tcpPort());
    client->connectGreeting();
    wire::LoginReq login;
    login.set_username("tim");
    login.set_password("temp1234");
    const auto loggedIn = client->ok<wire::LoginResp>(cmd::login, login);
    EXPECT_TRUE(loggedIn.should_change_password());
    wire::AuthReq auth;
    auth.set_uid(loggedIn.user().uid());
    auth.set_token(loggedIn.token());
    client->ok<wire::AuthResp>(cmd::auth, auth);
    EXPECT_EQ(client->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 403);

    wire::UpdatePasswordReq change;
    // One thing is wrong at a time: a wrong old password with a good new one gives 1004, the right
    // old one with "weak" gives 1002. Neither attempt may change the stored password, or the last
    // call, which still sends temp1234 as the old one, would fail.
    change.set_old_password("wrong999");
    change.set_new_password("fresh1234");
    EXPECT_EQ(client->call(cmd::updatePassword, change).code, 1004);
    change.set_old_password("temp1234");
    change.set_new_password("weak");
    EXPECT_EQ(client->call(cmd::updatePassword, change).code, 1002);
    change.set_new_password("fresh1234");
    EXPECT_EQ(client->call(cmd::updatePassword, change).code, 0);
    EXPECT_EQ(client->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 0);

    login.set_password("fresh1234");
    EXPECT_FALSE(client->ok<wire::LoginResp>(cmd::login, login).should_change_password());
    login.set_password("temp1234");
    EXPECT_EQ(client->call(cmd::login, login).code, 1000);
}

TEST_F(HandshakeTest, TerminatingASessionSignsItsLinksOut) {
    auto first = signedIn(QStringLiteral("ann"));
    auto second = signedIn(QStringLiteral("ann"));
    const auto sessions = second->ok<wire::ListSessionsResp>(cmd::listSessions, wire::ConnectReq{});
    // This is an ASSERT because entries 0 and 1 are read below. Signing in twice as ann gives two
    // sessions; the second does not replace the first.
    ASSERT_EQ(sessions.sessions_size(), 2);
    EXPECT_EQ(sessions.sessions(0).device_info().device_model(), "macos");

    wire::TerminateSessionReq terminate;
    // Entry 0 belongs to `first`, the earlier sign-in; the logout notification awaited on `first`
    // depends on that order.
    terminate.set_session_id(sessions.sessions(0).session_id());
    EXPECT_EQ(second->call(cmd::terminateSession, terminate).code, 0);
    EXPECT_TRUE(first->awaitNotification(notif::logout).has_value());
    // The link of `first` stays open and still answers, but it is back to the state before AUTH,
    // hence the 401.
    EXPECT_EQ(first->call(cmd::listDialogs, wire::ListDialogsReq{}).code, 401);
    // The ended session's token no longer signs anyone in.
    wire::AuthReq auth;
    auth.set_uid(sim->uidOf(QStringLiteral("ann")));
    auth.set_token(first->token());
    EXPECT_EQ(first->call(cmd::auth, auth).code, 1006);
    // Another user's session cannot be ended.
    auto ben = signedIn(QStringLiteral("ben"));
    // Entry 1 is ann's surviving session, so the id is a real one; ben still gets 404, the answer
    // for something not found.
    terminate.set_session_id(sessions.sessions(1).session_id());
    EXPECT_EQ(ben->call(cmd::terminateSession, terminate).code, 404);
}

TEST_F(HandshakeTest, TlsWithTheThrowAwayCa) {
    auto client =
        RawClient::overTls(sim->tlsPort(), sim->caCertificatePem(), QStringLiteral("localhost"));
    EXPECT_NO_THROW(client->signIn(QStringLiteral("ben"), QStringLiteral("ben12345")));

    QFile ca(sim->caCertificatePath());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    EXPECT_EQ(ca.readAll(), sim->caCertificatePem());

    // A name the certificate does not carry, or a CA the client does not trust, fails.
    EXPECT_THROW(RawClient::overTls(sim->tlsPort(), sim->caCertificatePem(),
                                    QStringLiteral("elsewhere.test")),
                 std::runtime_error);
    // A second simulator from the same options has a CA of its own. The port and the host name are
    // right here, so the foreign CA alone causes the failure.
    auto other = GatewaySim::start(options());
    EXPECT_THROW(
        RawClient::overTls(sim->tlsPort(), other->caCertificatePem(), QStringLiteral("localhost")),
        std::runtime_error);
}

TEST_F(HandshakeTest, EachConnectionsDeviceDescriptionIsKeptWithWhoSignedItIn) {
    wire::ConnectReq bare;
    wire::ConnectReq desktop;
    auto* device = desktop.mutable_device_info();
    device->set_platform(wire::PLATFORM_WINDOWS);
    device->set_app_version("9.1");
    device->set_build_number(7);
    device->set_device_model("tower");
    // The serial and the device name are expected in otherFields as field names, "device_serial"
    // and "device_name", not as the values S-1 and desk.
    device->set_device_serial("S-1");
    device->set_device_name("desk");
    desktop.set_server_config_version(5);
    // The connection id and uid are not part of `expected`, as they are known only at run time.
    // The requests are held by reference, so `bare` and `desktop` must outlive this array.
    const struct {
        const char* name;
        const wire::ConnectReq& request;
        bool signsIn;
        ConnectRecord expected;
    } cases[] = {
        {"an empty CONNECT, no AUTH", bare, false,
         ConnectRecord{.platform = QStringLiteral("PLATFORM_UNKNOWN")}},
        {"a full description, then AUTH as ann", desktop, true,
         ConnectRecord{
             .platform = QStringLiteral("PLATFORM_WINDOWS"),
             .appVersion = QStringLiteral("9.1"),
             .buildNumber = 7,
             .deviceModel = QStringLiteral("tower"),
             .otherFields = {QStringLiteral("device_serial"), QStringLiteral("device_name")},
             .serverConfigVersion = 5}},
    };
    const int ann = sim->uidOf(QStringLiteral("ann"));
    std::vector<QString> connectionIds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client lives for one round, so its connection closes before the records are read.
        // CONNECT is sent directly, not through connectGreeting, to choose its body and read the
        // connection id from the answer.
        auto client = RawClient::overTcp(sim->tcpPort());
        connectionIds.push_back(QString::fromStdString(
            client->ok<wire::ConnectResp>(cmd::connect, c.request).connection_id()));
        if (c.signsIn) {
            wire::LoginReq login;
            login.set_username("ann");
            login.set_password("ann12345");
            wire::AuthReq auth;
            auth.set_uid(ann);
            auth.set_token(client->ok<wire::LoginResp>(cmd::login, login).token());
            client->ok<wire::AuthResp>(cmd::auth, auth);
        }
    }

    // Both connections are closed by now; what they said is kept.
    const std::vector<ConnectRecord> records = sim->connects();
    // A wrong count must stop the test, since one index runs through records, cases and
    // connectionIds. That also relies on the records coming in the order of connecting.
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ConnectRecord& record = records[i];
        const ConnectRecord& expected = cases[i].expected;
        EXPECT_EQ(record.connectionId, connectionIds[i]);
        EXPECT_EQ(record.platform, expected.platform);
        EXPECT_EQ(record.appVersion, expected.appVersion);
        EXPECT_EQ(record.buildNumber, expected.buildNumber);
        EXPECT_EQ(record.deviceModel, expected.deviceModel);
        EXPECT_EQ(record.otherFields, expected.otherFields);
        EXPECT_EQ(record.serverConfigVersion, expected.serverConfigVersion);
        // AUTH ties a uid to the record; the connection that sent nothing but CONNECT keeps 0.
        EXPECT_EQ(record.uid, cases[i].signsIn ? ann : 0);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
