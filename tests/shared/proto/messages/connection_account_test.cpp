/*
 * Checks the encoding of connection and account requests and the decoding of their responses.
 * Request records are compared with exact bytes, including fields the caller did not set, which
 * come out with their defaults. Responses are decoded from hand-written bodies and read through
 * getters, some of which store the default they return and so alter a later JSON form.
 */
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/common_error.h"
#include "shared/proto/messages/connection.h"
#include "tests/shared/proto/messages/record_test_support.h"

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;
using test::hex;
using test::jsonOf;
using test::spacedHex;

TEST(ConnectionAndAccountRecords, RequestsWriteEveryField) {
    struct Case {
        const char* name;
        // Held by reference, so the records must be named locals that outlive the table.
        const Encodable& record;
        QByteArray hex;
    };
    const LoginReq login({.username = u"u"_s, .password = u""_s});
    const AuthReq auth;
    const ConnectReq connect({.serverConfigVersion = 3});
    const UpdateAppStateReq state({.background = false});
    // Nothing is omitted here: an untouched AuthReq still gives 08 00 12 00, and a ConnectReq with
    // only a version starts with 0a 00, an empty device description.
    const Case cases[] = {
        {"login with an empty password", login, "0a 01 75 12 00"},
        {"auth with defaults", auth, "08 00 12 00"},
        {"connect with an empty device description", connect, "0a 00 10 03"},
        {"app state in the foreground", state, "08 00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spacedHex(c.record), c.hex) << c.name;
    }
}

TEST(ConnectionAndAccountRecords, AnEmptyConnectResponseReadsDefaults) {
    const ConnectResp response = ConnectResp::fromBytes({});
    EXPECT_TRUE(response.newServerConfig().isEmpty());
    EXPECT_FALSE(response.versionOutdated());
    EXPECT_EQ(response.serverTimestamp(), 0);
    // Just the three fields read above appear, and in the record's own order, not the order in
    // which they were read.
    EXPECT_EQ(jsonOf(response),
              R"({"serverTimestamp":0,"versionOutdated":false,"newServerConfig":"<0 bytes>"})");
}

TEST(ConnectionAndAccountRecords, TheJsonFormCountsTheBytesOfANewServerConfig) {
    const ConnectResp response({.connectionId = u"c1"_s, .newServerConfig = QByteArray(48, 'x')});
    EXPECT_EQ(jsonOf(response), R"({"connectionId":"c1","newServerConfig":"<48 bytes>"})");
}

TEST(ConnectionAndAccountRecords, SessionsDecodeInWireOrder) {
    // Each 0a opens one session with its length: 3, 7 and 4 bytes. The last holds only a device
    // description.
    const ListSessionsResp sessions =
        ListSessionsResp::fromBytes(hex("0a 03 0a 01 61"             // session a
                                        "0a 07 0a 01 62 12 02 08 03" // session b on macos
                                        "0a 04 12 02 18 07")); // a session without id, build 7
    ASSERT_EQ(sessions.sessions().size(), 3u);
    EXPECT_EQ(sessions.sessions()[0].sessionId(), u"a"_s);
    EXPECT_EQ(sessions.sessions()[1].deviceInfo().platform(), DeviceInfoPlatform::macos);
    // Encoding and decoding again must keep the order and must not invent an id for the third
    // session.
    EXPECT_EQ(
        jsonOf(ListSessionsResp::fromBytes(sessions.toBytes())),
        R"({"sessions":[{"sessionId":"a"},{"sessionId":"b","deviceInfo":{"platform":"macos"}},)"
        R"({"deviceInfo":{"buildNumber":7}}]})");
}

TEST(ConnectionAndAccountRecords, ResponsesCarryTheirNestedUser) {
    // Field 1 holds the nested user, where 08 2a is uid 42. There is no field for
    // shouldChangePassword, so it reads as false.
    const LoginResp login = LoginResp::fromBytes(hex("0a 02 08 2a 12 01 74 18 01"));
    EXPECT_EQ(login.user().uid(), 42);
    EXPECT_EQ(login.token(), u"t"_s);
    EXPECT_TRUE(login.activated());
    EXPECT_FALSE(login.shouldChangePassword());
    EXPECT_EQ(SystemErrorData::fromBytes(hex("0a 03 62 61 64")).message(), u"bad"_s);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
