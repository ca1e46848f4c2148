/*
 * Checks that notification records decode from hand-written bodies with the right presence, order
 * and nesting. Fields of an unexpected wire type or number are skipped, while a truncated body
 * throws FormatException. As some getters store the defaults they return, absence is checked
 * before the fields are read.
 */
#include "shared/proto/messages/notif.h"
#include "tests/shared/proto/messages/record_test_support.h"

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;
using test::hex;
using test::jsonOf;
using test::spacedHex;

TEST(NotificationRecords, AnEmptyBodyLeavesEveryFieldAbsent) {
    EXPECT_FALSE(UserUpdatedNotif::fromBytes({}).hasUser());
    const MessageReadNotif read = MessageReadNotif::fromBytes({});
    // Nothing is set yet. The two reads that follow store an empty string and 0, so the same
    // record then gives a JSON form with both keys.
    EXPECT_EQ(jsonOf(read), "{}");
    EXPECT_EQ(read.dialogId(), QString());
    EXPECT_EQ(read.maxReadMessageId(), 0);
    EXPECT_EQ(jsonOf(read), R"({"dialogId":"","maxReadMessageId":0})");
}

TEST(NotificationRecords, RepeatedRecordsKeepBodyOrderAndWrongWireTypesAreSkipped) {
    const MessageCreatedNotif created =
        MessageCreatedNotif::fromBytes(hex("0a 02 10 01 0a 02 10 02 0a 02 10 03"));
    ASSERT_EQ(created.messages().size(), 3u);
    EXPECT_EQ(created.messages()[2].messageId(), 3);

    // 08 05 is field 1 as a varint, where dialogs need length-delimited records. It is skipped, so
    // the list counts as absent, not as set and empty.
    const DialogUpdatedNotif dialogs = DialogUpdatedNotif::fromBytes(hex("08 05"));
    EXPECT_FALSE(dialogs.hasDialogs());
    EXPECT_TRUE(dialogs.dialogs().empty());

    // The unexpected field 2 comes first and must not stop the user after it from being read.
    const UserUpdatedNotif user = UserUpdatedNotif::fromBytes(hex("10 05 0a 02 08 09"));
    EXPECT_EQ(user.user().uid(), 9);
}

TEST(NotificationRecords, WatermarksReadBothFormsOfMinusOne) {
    // The ten-byte form is how protobuf encodes a negative int32, extended to 64 bits; the
    // five-byte form holds just the low 32 bits. Both read as -1, and the short form is written
    // back whichever arrived.
    for (const char* body : {"10 ff ff ff ff 0f", "10 ff ff ff ff ff ff ff ff ff 01"}) {
        const MessageCheckedNotif checked = MessageCheckedNotif::fromBytes(hex(body));
        EXPECT_EQ(checked.maxCheckedMessageId(), -1) << body;
        EXPECT_EQ(spacedHex(checked), "10 ff ff ff ff 0f") << body;
    }
    EXPECT_EQ(MessageDeliveredNotif::fromBytes(hex("0a 01 64 10 07")).maxDeliveredMessageId(), 7);
}

TEST(NotificationRecords, ConnectionRecordsShareTheirShape) {
    const Bytes body = hex("0a 03 63 2d 31");
    // One body serves both types, so their connection id must keep the same field number.
    EXPECT_EQ(ConnectionEstablishedNotif::fromBytes(body).connectionId(),
              DuplicateSessionNotif::fromBytes(body).connectionId());
    EXPECT_EQ(DuplicateSessionNotif::fromBytes(body).connectionId(), u"c-1"_s);
}

TEST(NotificationRecords, TheJsonFormNestsRecords) {
    const GroupMemberUpdatedNotif members =
        GroupMemberUpdatedNotif::fromBytes(hex("0a 04 08 07 20 01 0a 04 08 08 18 01"));
    EXPECT_EQ(jsonOf(members),
              R"({"members":[{"uid":7,"role":"admin"},{"uid":8,"deleted":true}]})");
    const SharedPreferenceUpdatedNotif pref =
        SharedPreferenceUpdatedNotif::fromBytes(hex("0a 08 0a 06 66 6f 6c 64 65 72"));
    EXPECT_EQ(jsonOf(pref), R"({"pref":{"category":"folder"}})");
    // The length says 5 bytes but one is left, so decoding must throw instead of returning a
    // partial event.
    EXPECT_THROW(EventCreatedNotif::fromBytes(hex("0a 05 08")), FormatException);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
