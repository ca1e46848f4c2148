/*
 * Tests that TovikClient turns each call into the right request frame and the answer back into the
 * right record or error. The client runs on a real ConcurrentTransport and Connection, and a
 * PipePeer at the far end of the link plays the gateway. A table of cases covers the commands one
 * by one: the test starts the call, takes the frame from the peer, answers it and drains the event
 * queue so that the waiting coroutine can finish. The remaining tests look at empty and
 * undecodable answers, timeouts and refusals.
 */
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "app/net/rpc_exceptions.h"
#include "shared/net/format_exception.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/contact_service.h"
#include "shared/proto/messages/file_service.h"
#include "shared/proto/messages/group_service.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/misc.h"
#include "shared/proto/messages/user_service.h"
#include "tests/app/net/pipe_link.h"
#include "tests/shared/qt_printers.h"
#include "tests/support/fake_time.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tovik;
using tovik::test::drainEvents;
using tovik::test::watch;
using tovik::test::Watched;

namespace {
namespace TOVIK_UNITY_ID {

// One command of the table: what the client must put on the wire, what the gateway answers, and
// the call, whose outcome says whether the answer came back decoded as the command's response.
struct Case {
    const char* operation;
    std::uint16_t command;
    QByteArray request;
    QByteArray answer;
    std::function<std::shared_ptr<Watched<bool>>(TovikClient&)> call;
};

template <typename Req, typename Resp>
QCoro::Task<bool> answeredWith(TovikClient& client,
                               QCoro::Task<Resp> (TovikClient::*op)(const Req&), Req request,
                               Resp expected) {
    // The request and the expected record are taken by value, so they live in this coroutine's
    // frame while it is suspended. The method takes its request by reference and would otherwise
    // be left with a dangling one.
    auto call = (client.*op)(request);
    const Resp decoded = co_await std::move(call);
    co_return decoded == expected;
}

template <typename Req>
QCoro::Task<bool> completed(TovikClient& client, QCoro::Task<void> (TovikClient::*op)(const Req&),
                            Req request) {
    // There is no record to compare, so reaching the co_return is the whole result. A failed call
    // throws at the co_await, and the watcher records the error instead of a value.
    auto call = (client.*op)(request);
    co_await std::move(call);
    co_return true;
}

template <typename Req, typename Resp, typename Fill>
Case withResponse(const char* operation, std::uint16_t command,
                  QCoro::Task<Resp> (TovikClient::*op)(const Req&), Fill fill) {
    // One record serves as both the bytes the peer sends and the value expected back. Fill sets a
    // field in it so that a client that returns a default record does not pass. Req and Resp are
    // deduced from the method pointer, which ties each row to the method's real types.
    Resp answer;
    fill(answer);
    const Req request;
    return {operation, command, request.toBytes(), answer.toBytes(),
            [op, request, answer](TovikClient& client) {
                return watch(answeredWith(client, op, request, answer));
            }};
}

// The answer's payload does not even decode: it is not read.
template <typename Req>
Case withoutResponse(const char* operation, std::uint16_t command,
                     QCoro::Task<void> (TovikClient::*op)(const Req&)) {
    // The same bytes make listDialogs fail in UndecodableAnswerFailsWithAFormatError, so a success
    // here shows that the payload is ignored and not merely harmless.
    const Req request;
    return {operation, command, request.toBytes(), QByteArray::fromHex("0a09"),
            [op, request](TovikClient& client) { return watch(completed(client, op, request)); }};
}

// listSessions takes no request, so its signature does not fit answeredWith and it needs a helper
// of its own.
QCoro::Task<bool> listSessionsAnsweredWith(TovikClient& client, proto::ListSessionsResp expected) {
    auto call = client.listSessions();
    const proto::ListSessionsResp decoded = co_await std::move(call);
    co_return decoded == expected;
}

std::vector<Case> commandTable() {
    using C = TovikClient;
    proto::ListSessionsResp sessions;
    sessions.setSessions(std::vector<proto::ListSessionsRespSession>(2));
    // The numbers are written out and not taken from the client, so a number changed there by
    // mistake fails the test. Several lists use their own command number as the offset, such as 51
    // for listGroups and 52 for listGroupMembers, which makes a mixed-up answer show.
    return {
        withResponse("connect", 11, &C::connect, [](auto& r) { r.setConnectionId("c-1"); }),
        withResponse("auth", 13, &C::auth, [](auto& r) { r.setSessionId("s-1"); }),
        withoutResponse("updateAppState", 15, &C::updateAppState),
        withResponse("register", 21, &C::registerAccount, [](auto& r) { r.setToken("t"); }),
        withResponse("login", 22, &C::login, [](auto& r) { r.setActivated(true); }),
        withoutResponse("activate", 23, &C::activate),
        {"listSessions",
         24,
         {},
         sessions.toBytes(),
         [sessions](TovikClient& client) {
             return watch(listSessionsAnsweredWith(client, sessions));
         }},
        withoutResponse("terminateSession", 25, &C::terminateSession),
        withoutResponse("updatePassword", 26, &C::updatePassword),
        withResponse("listUsersById", 31, &C::listUsersById,
                     [](auto& r) { r.setUsers(std::vector<proto::User>(2)); }),
        withResponse("searchUser", 32, &C::searchUser, [](auto& r) { r.setUser({}); }),
        withResponse("updateUser", 33, &C::updateUser, [](auto& r) { r.setUser({}); }),
        withResponse("listBotCommands", 34, &C::listBotCommands,
                     [](auto& r) { r.setBotCommands(std::vector<proto::BotCommand>(1)); }),
        withResponse("listContacts", 41, &C::listContacts, [](auto& r) { r.setOffset(41); }),
        withResponse("addContact", 42, &C::addContact, [](auto& r) { r.setContact({}); }),
        withResponse("listGroups", 51, &C::listGroups, [](auto& r) { r.setOffset(51); }),
        withResponse("listGroupMembers", 52, &C::listGroupMembers,
                     [](auto& r) { r.setOffset(52); }),
        withResponse("createGroup", 53, &C::createGroup, [](auto& r) { r.setGroup({}); }),
        withResponse("updateGroup", 54, &C::updateGroup, [](auto& r) { r.setGroup({}); }),
        withoutResponse("dismissGroup", 55, &C::dismissGroup),
        withResponse("addGroupMembers", 56, &C::addGroupMembers,
                     [](auto& r) { r.setAddedMembers(std::vector<proto::GroupMember>(3)); }),
        withoutResponse("deleteGroupMembers", 57, &C::deleteGroupMembers),
        withResponse("updateGroupMember", 58, &C::updateGroupMember,
                     [](auto& r) { r.setMember({}); }),
        withoutResponse("leaveGroup", 59, &C::leaveGroup),
        withResponse("createDialog", 71, &C::createDialog, [](auto& r) { r.setDialog({}); }),
        withResponse("listDialogs", 72, &C::listDialogs, [](auto& r) { r.setOffset(72); }),
        withResponse("sendMessage", 91, &C::sendMessage, [](auto& r) { r.setMessage({}); }),
        withResponse("listMessages", 92, &C::listMessages,
                     [](auto& r) { r.setMessages(std::vector<proto::Message>(2)); }),
        withResponse("readMessage", 94, &C::readMessage,
                     [](auto& r) { r.setMaxCheckedMessageId(94); }),
        withResponse("deleteMessages", 95, &C::deleteMessages, [](auto& r) { r.setMessage({}); }),
        withoutResponse("pinMessage", 96, &C::pinMessage),
        withResponse(
            "uploadFiles", 121, &C::uploadFiles,
            [](auto& r) { r.setResps(std::vector<proto::UploadFilesRespUploadFileResp>(1)); }),
        withResponse(
            "downloadFiles", 122, &C::downloadFiles,
            [](auto& r) { r.setResps(std::vector<proto::DownloadFilesRespDownloadFileResp>(1)); }),
        withoutResponse("completeFile", 123, &C::completeFile),
        withResponse("duplicateFile", 124, &C::duplicateFile,
                     [](auto& r) {
                         r.setNewFileIds(proto::StringMap{{"old", "new"}});
                     }),
        withResponse("listSharedPreferences", 131, &C::listSharedPreferences,
                     [](auto& r) { r.setOffset(131); }),
        withResponse("updateSharedPreference", 132, &C::updateSharedPreference,
                     [](auto& r) { r.setPref({}); }),
        withoutResponse("deleteSharedPreference", 133, &C::deleteSharedPreference),
        withResponse("listEvents", 141, &C::listEvents, [](auto& r) { r.setOffset(141); }),
        withResponse("createLottery", 151, &C::createLottery, [](auto& r) { r.setLottery({}); }),
        withResponse("drawLottery", 152, &C::drawLottery, [](auto& r) { r.setLottery({}); }),
        withResponse("getLottery", 153, &C::getLottery, [](auto& r) { r.setLottery({}); }),
    };
}

class TovikClientTest : public ::testing::Test {
protected:
    TovikClientTest() {
        // The connection opens asynchronously: the events have to be drained before the supply can
        // name the peer of the new link.
        watch(connection->open());
        drainEvents();
        peer = supply.lastPeer();
        // Tests move the clock by up to 40 seconds, and the peer keeps answering heartbeats
        // meanwhile.
        peer->answerHeartbeats = true;
        // Without this the gate would hold back all but the handshake and sign-in commands, and
        // most rows of the table would find no frame.
        gate->markAuthReady();
    }

    void TearDown() override {
        // The gate refers to the connection and so goes first. The last drain lets any work they
        // leave behind run while the peer, the supply and the clock still exist.
        gate.reset();
        connection.reset();
        drainEvents();
    }

    tovik::test::FakeTime time;
    tovik::test::LinkSupply supply;
    NotifHandler notifications;
    // Takes references to the supply and the notification handler, so both are declared above it.
    // The gate and the client below depend on it in the same way.
    std::unique_ptr<Connection> connection =
        std::make_unique<Connection>(supply.factory(), notifications);
    std::unique_ptr<ConcurrentTransport> gate = std::make_unique<ConcurrentTransport>(*connection);
    TovikClient client{*gate};
    std::shared_ptr<tovik::test::PipePeer> peer;
};

TEST_F(TovikClientTest, EveryCommandGoesOutWithItsIdAndComesBackAsItsResponse) {
    const auto table = commandTable();
    // A fixed count makes a row that was lost from the table show up. It has to be raised with
    // each command that is added.
    ASSERT_EQ(table.size(), 42u);
    for (const Case& c : table) {
        SCOPED_TRACE(c.operation);
        // The call runs up to its first suspension at once, so its frame can be taken without
        // draining events. Exactly one frame shows that the previous row left nothing behind.
        auto outcome = c.call(client);
        const auto frames = peer->takeFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].type, proto::FrameType::request);
        EXPECT_EQ(frames[0].code, c.command);
        EXPECT_EQ(frames[0].payload.toByteArray(), c.request);

        // Status 0 means success; the refusal test passes 1000 in the same place.
        peer->respond(frames[0], 0, c.answer);
        drainEvents();
        // Stops here if the call is still pending, since the lines below read its outcome.
        ASSERT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->succeeded()) << outcome->errorText().toStdString();
        EXPECT_TRUE(*outcome->value) << "decoded answer differs from the one sent";
    }
}

TEST_F(TovikClientTest, EmptyAnswerDecodesToARecordWithEveryFieldAbsent) {
    auto result = watch(client.connect({}));
    // With no status or payload given, the peer answers with success and no content. That is a
    // valid answer: the missing fields read as absent or empty and are not an error.
    peer->respond(peer->takeFrames().back());
    drainEvents();
    ASSERT_TRUE(result->succeeded());
    EXPECT_FALSE(result->value->hasConnectionId());
    EXPECT_TRUE(result->value->newServerConfig().isEmpty());
}

TEST_F(TovikClientTest, UndecodableAnswerFailsWithAFormatError) {
    auto result = watch(client.listDialogs({}));
    // The status says success, so this failure comes from decoding. It reaches the caller as a
    // FormatException and not as one of the RPC exceptions.
    peer->respond(peer->takeFrames().back(), 0, QByteArray::fromHex("0a09"));
    drainEvents();
    ASSERT_TRUE(result->failed());
    EXPECT_TRUE(result->errorAs<proto::FormatException>());
}

TEST_F(TovikClientTest, ListDialogsMayTakeAMinuteWhileOtherCommandsGetFifteenSeconds) {
    auto dialogs = watch(client.listDialogs({}));
    auto messages = watch(client.listMessages({}));
    // The frames come in call order, so frames[0] belongs to listDialogs and is the one answered
    // later.
    const auto frames = peer->takeFrames();
    ASSERT_EQ(frames.size(), 2u);

    // 20 seconds is past the 15 of listMessages, so it has failed while listDialogs is still
    // waiting.
    time.advance(20s);
    drainEvents();
    ASSERT_TRUE(messages->failed());
    EXPECT_EQ(messages->errorText(), "RpcTimeoutException(command=92, timeout=0:00:15.000000)");

    // The answer comes after 40 seconds in all, well past 15 but inside the minute. The end of the
    // minute itself is not tested.
    time.advance(20s);
    peer->respond(frames[0]);
    drainEvents();
    EXPECT_TRUE(dialogs->succeeded());
}

TEST_F(TovikClientTest, RefusalsReachTheCallerUnchanged) {
    auto result = watch(client.login({}));
    peer->respond(peer->takeFrames().back(), 1000);
    drainEvents();
    ASSERT_TRUE(result->failed());
    // The text carries both the command that was refused and the code the gateway sent, so neither
    // the gate nor the client has wrapped or replaced the exception.
    EXPECT_EQ(result->errorText(), "RpcServerException(command=22, code=1000)");
}

} // namespace TOVIK_UNITY_ID
} // namespace
