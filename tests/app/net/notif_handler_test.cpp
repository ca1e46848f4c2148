/*
 * Checks that NotifHandler turns a notification id and its payload into a call of the one matching
 * callback. recordAll() fills each callback with a recorder that stores the id and the record's
 * JSON, and everyNotification() supplies one encoded payload per id with the JSON expected back.
 * The tests call dispatch() directly, except for the last, which sends the same payloads through a
 * Connection to check their order.
 */
#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "shared/net/format_exception.h"
#include "shared/proto/messages/notif.h"
#include "tests/app/net/pipe_link.h"
#include "tests/shared/qt_printers.h"
#include "tests/support/fake_time.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// Which callback ran, with the JSON form of the record it got ("" for the logout).
using Call = std::pair<int, std::string>;

// Keeps a reference to calls, so the vector must still exist whenever the handler dispatches.
// Comparing JSON text allows one Call type for all record types.
template <typename Record>
NotifHandler::Callback<Record> recorder(int id, std::vector<Call>& calls) {
    return [id, &calls](const Record& record) { calls.emplace_back(id, record.toJson().dump()); };
}

// The numbers are written out here instead of being taken from the handler, so a callback wired to
// the wrong id shows up as a mismatch. Id 20 has no callback, and 11 carries no record.
void recordAll(NotifHandler& handler, std::vector<Call>& calls) {
    handler.onLogout = [&calls] { calls.emplace_back(11, ""); };
    handler.onUserUpdated = recorder<proto::UserUpdatedNotif>(12, calls);
    handler.onContactUpdated = recorder<proto::ContactUpdatedNotif>(13, calls);
    handler.onGroupUpdated = recorder<proto::GroupUpdatedNotif>(14, calls);
    handler.onGroupMemberUpdated = recorder<proto::GroupMemberUpdatedNotif>(15, calls);
    handler.onDialogUpdated = recorder<proto::DialogUpdatedNotif>(16, calls);
    handler.onMessageCreated = recorder<proto::MessageCreatedNotif>(17, calls);
    handler.onSharedPreferenceUpdated = recorder<proto::SharedPreferenceUpdatedNotif>(18, calls);
    handler.onEventCreated = recorder<proto::EventCreatedNotif>(19, calls);
    handler.onConnectionEstablished = recorder<proto::ConnectionEstablishedNotif>(21, calls);
    handler.onDuplicateSession = recorder<proto::DuplicateSessionNotif>(22, calls);
    handler.onMessageDelivered = recorder<proto::MessageDeliveredNotif>(23, calls);
    handler.onMessageRead = recorder<proto::MessageReadNotif>(24, calls);
    handler.onMessageChecked = recorder<proto::MessageCheckedNotif>(25, calls);
}

struct Case {
    int id;
    QByteArray payload;
    std::string json;
};

// The JSON comes from the record before encoding, so a match shows that encoding and decoding kept
// its content.
template <typename Record> Case caseOf(int id, const Record& record) {
    return {id, record.toBytes(), record.toJson().dump()};
}

// Sets something in each record, a distinct value or at least an empty sub-record, so that a
// default-constructed record would not pass for a decoded one. The payload for 11 is plain text,
// as the logout callback takes no record.
std::vector<Case> everyNotification() {
    proto::User user;
    user.setUid(7);
    proto::UserUpdatedNotif userUpdated;
    userUpdated.setUser(user);
    proto::ContactUpdatedNotif contactUpdated;
    contactUpdated.setContact({});
    proto::GroupUpdatedNotif groupUpdated;
    groupUpdated.setGroup({});
    proto::GroupMemberUpdatedNotif membersUpdated;
    membersUpdated.setMembers({{}, {}});
    proto::DialogUpdatedNotif dialogsUpdated;
    dialogsUpdated.setDialogs({{}});
    proto::Message message;
    message.setDialogId("G-5");
    proto::MessageCreatedNotif messageCreated;
    messageCreated.setMessages({message});
    proto::SharedPreferenceUpdatedNotif prefUpdated;
    prefUpdated.setPref({});
    proto::EventCreatedNotif eventCreated;
    eventCreated.setEvents({{}});
    proto::ConnectionEstablishedNotif established;
    established.setConnectionId("c-1");
    proto::DuplicateSessionNotif duplicate;
    duplicate.setConnectionId("c-2");
    proto::MessageDeliveredNotif delivered;
    delivered.setMaxDeliveredMessageId(41);
    proto::MessageReadNotif read;
    read.setMaxReadMessageId(42);
    proto::MessageCheckedNotif checked;
    checked.setMaxCheckedMessageId(43);

    return {
        {11, "ignored payload", ""},
        caseOf(12, userUpdated),
        caseOf(13, contactUpdated),
        caseOf(14, groupUpdated),
        caseOf(15, membersUpdated),
        caseOf(16, dialogsUpdated),
        caseOf(17, messageCreated),
        caseOf(18, prefUpdated),
        caseOf(19, eventCreated),
        caseOf(21, established),
        caseOf(22, duplicate),
        caseOf(23, delivered),
        caseOf(24, read),
        caseOf(25, checked),
    };
}

TEST(NotifHandlerTest, EachIdReachesItsOwnCallbackWithItsDecodedRecord) {
    for (const Case& c : everyNotification()) {
        SCOPED_TRACE(c.id);
        NotifHandler handler;
        std::vector<Call> calls;
        recordAll(handler, calls);

        handler.dispatch(static_cast<std::uint16_t>(c.id), c.payload);

        // Comparing the whole list also rules out a second callback running for the same id.
        EXPECT_EQ(calls, std::vector<Call>{Call(c.id, c.json)});
    }
}

TEST(NotifHandlerTest, IdsOutsideTheTableAndUnsetCallbacksAreDroppedUndecoded) {
    // 0a announces field 1 and 09 a length of nine bytes, but nothing follows. Decoding this
    // throws, as the next test shows for id 17, so the absence of an exception proves that the
    // payload was not decoded.
    const QByteArray undecodable = QByteArray::fromHex("0a09");
    NotifHandler handler;
    std::vector<Call> calls;
    recordAll(handler, calls);
    // Covers both ends of the 16-bit range, the ids just outside 11 to 25, and the gap at 20.
    for (const int id : {0, 10, 20, 26, 65535}) {
        EXPECT_NO_THROW(handler.dispatch(static_cast<std::uint16_t>(id), undecodable)) << id;
    }
    handler.onMessageCreated = nullptr;
    EXPECT_NO_THROW(handler.dispatch(17, undecodable));
    EXPECT_TRUE(calls.empty());

    NotifHandler empty;
    for (const Case& c : everyNotification()) {
        EXPECT_NO_THROW(empty.dispatch(static_cast<std::uint16_t>(c.id), undecodable)) << c.id;
    }
}

TEST(NotifHandlerTest, UndecodablePayloadThrowsWithoutCallingBack) {
    NotifHandler handler;
    std::vector<Call> calls;
    recordAll(handler, calls);
    // The exception leaves dispatch(); Connection is what catches it per frame and goes on with
    // the chunk.
    EXPECT_THROW(handler.dispatch(17, QByteArray::fromHex("0a09")), proto::FormatException);
    EXPECT_TRUE(calls.empty());
}

TEST(NotifHandlerTest, NotificationsOfOneChunkArriveInFrameOrder) {
    tovik::test::FakeTime time;
    tovik::test::LinkSupply supply;
    NotifHandler handler;
    std::vector<Call> calls;
    recordAll(handler, calls);
    // Declared after the handler, supply and clock, so it is destroyed before them.
    Connection connection(supply.factory(), handler);
    tovik::test::watch(connection.open());
    tovik::test::drainEvents();

    const auto cases = everyNotification();
    QByteArray chunk;
    // Sent from the highest id to the lowest, so that handling in id order would fail the test.
    // With 14 cases, calls[0] must be 25 and calls[13] must be 11.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
        chunk += proto::encodeFrame(
            {proto::FrameType::notification, static_cast<std::uint16_t>(it->id), 0, it->payload});
    }
    supply.lastPeer()->deliver(chunk);

    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(calls[i].first, cases[cases.size() - 1 - i].id);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
