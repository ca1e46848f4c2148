/*
 * Pins down how the shared records for files, users, groups, dialogs, messages, events, lotteries
 * and server configuration turn into protobuf wire bytes and JSON, and back. Most tests decode a
 * body written as spaced hex or build a record from named fields, then compare getters, spacedHex
 * and jsonOf with exact expectations. Several tests depend on getters that store the default they
 * return for an absent field, so a later encoding or has-check sees that field as set. The order
 * of expectations inside a test therefore matters.
 */
#include "shared/proto/messages/common_data.h"
#include "tests/shared/proto/messages/record_test_support.h"

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;
using test::formatErrorOf;
using test::hex;
using test::jsonOf;
using test::spacedHex;

// ---- enums

TEST(SharedEnums, FromValueFallsBackToTheFirstMember) {
    // 4 is the last MessageType, so 5 is the first number past the end; together with -1 it covers
    // both sides of the range. Such numbers give the first member instead of an error.
    EXPECT_EQ(fromValue<MessageType>(4), MessageType::lottery);
    EXPECT_EQ(fromValue<MessageType>(5), MessageType::normal);
    EXPECT_EQ(fromValue<MessageType>(-1), MessageType::normal);
    EXPECT_EQ(fromValue<UserType>(7), UserType::normal);
    EXPECT_EQ(fromValue<GroupMemberRole>(2), GroupMemberRole::owner);
    EXPECT_EQ(fromValue<DeviceInfoPlatform>(9), DeviceInfoPlatform::unknown);
}

TEST(SharedEnums, MembersHaveIndexValueNameAndTextForm) {
    EXPECT_EQ(toString(GroupMemberRole::admin), u"GroupMemberRole.admin"_s);
    // The C++ member ends in an underscore because delete is a keyword; the text form drops it.
    EXPECT_EQ(toString(MessageType::delete_), u"MessageType.delete"_s);
    EXPECT_EQ(toString(DeviceInfoPlatform::macos), u"DeviceInfoPlatform.macos"_s);
    EXPECT_EQ(enumIndex(MessageType::lottery), 4);
    EXPECT_EQ(enumValue(UserType::bot), 2);
    EXPECT_EQ(enumValues<UserType>(),
              (std::array{UserType::normal, UserType::admin, UserType::bot}));
}

TEST(SharedEnums, EnumFieldsReadTheLow32BitsOfTheVarint) {
    struct Case {
        const char* hex;
        UserType type;
    };
    // Tag 20 is field 4 as a varint. The second body holds 1 + (16 << 28) = 2^32 + 1, whose low 32
    // bits are 1, so it reads as admin; range-checking the whole number would give normal instead.
    // The empty body has no field 4 and also reads as the first member.
    const Case cases[] = {
        {"20 02", UserType::bot},
        {"20 81 80 80 80 10", UserType::admin}, // 2^32 + 1
        {"20 07", UserType::normal},
        {"", UserType::normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(User::fromBytes(hex(c.hex)).type(), c.type) << c.hex;
    }
    const GroupMember member({.role = GroupMemberRole::admin});
    EXPECT_EQ(jsonOf(member), R"({"role":"admin"})");
    EXPECT_EQ(GroupMember::fromBytes(hex("20 02")).role(), GroupMemberRole::owner);
    EXPECT_EQ(GroupMember::fromBytes(hex("20 05")).role(), GroupMemberRole::normal);
    EXPECT_EQ(DeviceInfo::fromBytes(hex("08 09")).platform(), DeviceInfoPlatform::unknown);
}

// ---- files and media

TEST(FileRecords, TheJsonFormShowsByteCounts) {
    const FileInfo file({.fileId = u"f1"_s,
                         .size = 1234,
                         .key = QByteArray(32, 'k'),
                         .checksum = QByteArray(16, 'c'),
                         .iv = QByteArray(16, 'i'),
                         .name = u"a.txt"_s});
    // Byte arrays appear in JSON as a length only, so the contents of the key and iv stay out of
    // the text, while size is the number stored in the record.
    EXPECT_EQ(jsonOf(file), R"({"fileId":"f1","size":1234,"key":"<32 bytes>",)"
                            R"("checksum":"<16 bytes>","iv":"<16 bytes>","name":"a.txt"})");
}

TEST(FileRecords, GettersOfAMediaFileStoreWhatTheyReturn) {
    // Only field 4 is on the wire, holding the ten letters of image/webp.
    const MediaFile media = MediaFile::fromBytes(hex("22 0a 69 6d 61 67 65 2f 77 65 62 70"));
    EXPECT_EQ(media.width(), 0);
    EXPECT_EQ(media.height(), 0);
    // hasFileId() asks without storing, so the nested file that file() has just added stays empty.
    EXPECT_FALSE(media.file().hasFileId());
    // The reads above added fields 1 to 3: 0a 00 is the empty file, 10 00 and 18 00 are the zero
    // width and height. Moving this line above them would change the expected bytes.
    EXPECT_EQ(spacedHex(media), "0a 00 10 00 18 00 22 0a 69 6d 61 67 65 2f 77 65 62 70");
}

TEST(FileRecords, AvatarsDecodeFromStoredBytes) {
    const Avatar empty = Avatar::fromBytes({});
    EXPECT_FALSE(empty.hasLoRes());
    EXPECT_FALSE(empty.hasHiRes());
    // A tag byte of 00 means field number 0, which protobuf forbids, so decoding fails and reports
    // the offset of the tag.
    EXPECT_EQ(formatErrorOf([] { Avatar::fromBytes(hex("00")); }),
              u"Invalid field number 0 at offset 0"_s);
}

TEST(FileRecords, AnEmptyThumbnailDataCountsAsSet) {
    // Field 2 with length 0. Presence comes from the tag, not from the content, so the empty value
    // survives being written back.
    const Thumbnail thumbnail = Thumbnail::fromBytes(hex("12 00"));
    EXPECT_TRUE(thumbnail.hasThumbData());
    EXPECT_TRUE(thumbnail.thumbData().isEmpty());
    EXPECT_EQ(spacedHex(thumbnail), "12 00");
}

// ---- people and devices

TEST(PeopleRecords, TheClientsDeviceDescriptionHasItsExactBytes) {
    const DeviceInfo device({.platform = DeviceInfoPlatform::macos,
                             .appVersion = u"2.0.2"_s,
                             .buildNumber = 44,
                             .deviceModel = u"macos"_s});
    // By field: 08 03 is the platform, 12 05 starts "2.0.2", 18 2c is build 44 and 2a 05 starts
    // "macos". Field 4 was not set and leaves no trace.
    EXPECT_EQ(spacedHex(device), "08 03 12 05 32 2e 30 2e 32 18 2c 2a 05 6d 61 63 6f 73");
}

TEST(PeopleRecords, AUserWithEveryFieldDecodesThemAll) {
    // The second field is a varint of eight bytes: 1 + (16 << 49) = 2^53 + 1. Field 7 nests twice:
    // 3a 04 opens the avatar, 0a 02 its loRes file, and 10 40 is the width 64.
    const User user =
        User::fromBytes(hex("08 07 10 81 80 80 80 80 80 80 10 18 01 20 02 2a 01 75 32 03 41 6e 6e"
                            "3a 04 0a 02 10 40 42 02 68 69"));
    EXPECT_EQ(user.uid(), 7);
    EXPECT_EQ(user.lastUpdated(), (std::int64_t{1} << 53) + 1);
    EXPECT_TRUE(user.deleted());
    EXPECT_EQ(user.type(), UserType::bot);
    EXPECT_EQ(user.username(), u"u"_s);
    EXPECT_EQ(user.nickname(), u"Ann"_s);
    EXPECT_EQ(user.avatar().loRes().width(), 64);
    EXPECT_EQ(user.bio(), u"hi"_s);
    // 2^53 + 1 is the first whole number a double cannot hold, so the exact digits would be lost
    // if the JSON form passed through one.
    EXPECT_EQ(jsonOf(user), R"({"uid":7,"lastUpdated":9007199254740993,"deleted":true,)"
                            R"("type":"bot","username":"u","nickname":"Ann",)"
                            R"("avatar":{"loRes":{"width":64}},"bio":"hi"})");
}

TEST(PeopleRecords, AbsentNestedRecordsReadAsEmptyOnes) {
    const Contact contact = Contact::fromBytes(hex("10 05"));
    // This check has to come before user(), which stores an empty user in the contact and turns
    // hasUser() true even though the record is const.
    EXPECT_FALSE(contact.hasUser());
    EXPECT_EQ(contact.user().uid(), 0);
    EXPECT_TRUE(contact.hasUser());
    EXPECT_EQ(BotCommand::fromBytes(hex("0a 06 2f 73 74 61 72 74")).cmd(), u"/start"_s);
}

// ---- groups

TEST(GroupRecords, GettersOfAbsentFlagsStoreFalse) {
    // Only gid and field 9, muteAll, are on the wire.
    const Group group = Group::fromBytes(hex("08 07 48 01"));
    EXPECT_EQ(group.gid(), 7);
    EXPECT_TRUE(group.muteAll());
    EXPECT_FALSE(group.hideMembers());
    EXPECT_FALSE(group.hideHistoryMessages());
    // The two flags that were absent are now written as 50 00 and 60 00, because reading them
    // stored false. muteAll was already set and is unchanged.
    EXPECT_EQ(spacedHex(group), "08 07 48 01 50 00 60 00");
}

TEST(GroupRecords, TheJsonFormNestsTheAvatar) {
    const Group group({.gid = 3, .avatar = Avatar({.hiRes = MediaFile({.height = 5})})});
    EXPECT_EQ(jsonOf(group), R"({"gid":3,"avatar":{"hiRes":{"height":5}}})");
}

// ---- dialogs, messages and events

TEST(DialogRecords, TheTargetIsTheLastMemberReadAndIsWrittenLast) {
    struct Case {
        const char* hex;
        DialogTarget target;
    };
    // Tag 20 carries a uid and tag 28 a gid, and both fill the same target. The second and third
    // bodies hold the same two fields in opposite order, so the result depends on position and not
    // on field number.
    const Case cases[] = {
        {"0a 03 47 2d 37 28 07", DialogTargetGid{7}},
        {"20 03 28 09", DialogTargetGid{9}},
        {"28 09 20 03", DialogTargetUid{3}},
        {"0a 03 47 2d 37", DialogTargetNone{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dialog::fromBytes(hex(c.hex)).target(), c.target) << c.hex;
    }
    EXPECT_EQ(spacedHex(Dialog::fromBytes(hex("0a 03 47 2d 37 28 07"))), "0a 03 47 2d 37 28 07");
    // An unset target is shown as null, whereas ordinary absent fields are left out of the JSON.
    EXPECT_EQ(jsonOf(Dialog::fromBytes(hex("0a 03 47 2d 37"))),
              R"({"dialogId":"G-7","target":null})");

    const Dialog dialog({.dialogId = u"d"_s,
                         .lastUpdated = 2,
                         .deleted = false,
                         .flags = 6,
                         .unreadCount = 12,
                         .pinnedMessageIds = QList<std::int32_t>{13},
                         .target = DialogTargetUid{4}});
    // Fields 1, 2, 3, 6, 12 and 13 come in ascending order, and then the target as 20 04, although
    // its field number is 4. Sorting purely by number would break this expectation. The false flag
    // is written as 18 00 because it was set.
    EXPECT_EQ(spacedHex(dialog), "0a 01 64 10 02 18 00 30 06 60 0c 6a 01 0d 20 04");
    EXPECT_EQ(jsonOf(dialog), R"({"dialogId":"d","lastUpdated":2,"deleted":false,"flags":6,)"
                              R"("unreadCount":12,"pinnedMessageIds":[13],"target":{"uid":4}})");
}

TEST(DialogRecords, PinnedIdsFromSeparateVarintsAreWrittenBackPacked) {
    // Tag 68 is field 13 as one varint per id, and tag 6a is the same field as a packed block.
    // Both feed one list, but only the packed form is written.
    const Dialog dialog = Dialog::fromBytes(hex("68 01 68 02 68 03"));
    EXPECT_EQ(dialog.pinnedMessageIds(), (QList<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(spacedHex(dialog), "6a 03 01 02 03");
}

TEST(MessageRecords, ContentShowsAsItsByteCountAndUnknownTypesReadNormal) {
    const Message message({.messageId = 5, .content = QByteArray(120, 'c')});
    EXPECT_EQ(jsonOf(message), R"({"messageId":5,"content":"<120 bytes>"})");
    EXPECT_EQ(Message::fromBytes(hex("20 09")).type(), MessageType::normal);
    EXPECT_EQ(Message::fromBytes(hex("20 03")).type(), MessageType::delete_);
}

TEST(EventRecords, APayloadOfTheWrongWireTypeIsSkipped) {
    // 10 01 is field 2 as a varint, where the messageDeleted payload needs a length-delimited
    // record. The field is passed over without an error and the payload stays none.
    const Event skipped = Event::fromBytes(hex("08 05 10 01"));
    EXPECT_EQ(skipped.createdAt(), 5);
    EXPECT_TRUE(std::holds_alternative<EventPayloadNone>(skipped.payload()));
    EXPECT_EQ(jsonOf(skipped), R"({"createdAt":5,"payload":null})");

    const Event deleted = Event::fromBytes(hex("12 07 0a 05 0a 01 64 10 02"));
    const auto& payload = std::get<EventPayloadMessageDeleted>(deleted.payload());
    ASSERT_EQ(payload.messageDeleted.messages().size(), 1u);
    EXPECT_EQ(jsonOf(deleted),
              R"({"payload":{"messageDeleted":{"messages":[{"dialogId":"d","messageId":2}]}}})");
}

// ---- lotteries

TEST(LotteryRecords, ANewEnvelopeWritesOnlyWhatIsSet) {
    const Lottery lottery(
        {.dialogId = u"G-1"_s,
         .total = 5,
         .content = LotteryContentRedPacket{LotteryRedPacket(
             {.title = u"hi"_s, .amount = 1000, .random = true, .includeSender = false})}});
    // 42 0b opens the red packet of 11 bytes. The amount 1000 becomes e8 07, since 0x68 + 7 * 128
    // = 1000. includeSender was set to false and is written as 20 00, while unset fields are
    // absent.
    EXPECT_EQ(spacedHex(lottery), "12 03 47 2d 31 30 05 42 0b 0a 02 68 69 10 e8 07 18 01 20 00");
    EXPECT_EQ(jsonOf(lottery),
              R"({"dialogId":"G-1","total":5,"content":{"redPacket":)"
              R"({"title":"hi","amount":1000,"random":true,"includeSender":false}}})");
    EXPECT_EQ(jsonOf(Lottery({.total = 1})), R"({"total":1,"content":null})");
}

TEST(LotteryRecords, StoredEnvelopesSkipUnknownFieldsAndAbsentSharesReadEmpty) {
    // 48 07 is field 9, and decoding carries on past it to the red packet in field 8, where 38 01
    // is the drawn count.
    const Lottery lottery = Lottery::fromBytes(hex("0a 01 78 48 07 42 02 38 01"));
    EXPECT_EQ(lottery.id(), u"x"_s);
    const auto& packet = std::get<LotteryContentRedPacket>(lottery.content()).redPacket;
    EXPECT_EQ(packet.drawnCount(), 1);
    // Asked before myShare(), which stores an empty share in the packet.
    EXPECT_FALSE(packet.hasMyShare());
    EXPECT_EQ(packet.myShare().uid(), 0);
    EXPECT_EQ(packet.myShare().amount(), 0);
    EXPECT_TRUE(packet.hasMyShare());
    EXPECT_FALSE(lottery.hasFinishedAt());
}

// ---- server configuration and preferences

TEST(ConfigRecords, GatewaysAndHostsKeepWireOrder) {
    // Hosts are repeated as tag 12 and gateways as tag 22. The port bb 03 is 59 + 3 * 128 = 443.
    // The first gateway has an empty peername on the wire (1a 00); the second has none.
    const ServerConfig config = ServerConfig::fromBytes(
        hex("08 03 12 01 61 12 01 62 22 08 0a 01 67 10 bb 03 1a 00 22 05 0a 01 68 10 50"));
    EXPECT_EQ(config.version(), 3);
    EXPECT_EQ(config.hosts(), (QStringList{u"a"_s, u"b"_s}));
    ASSERT_EQ(config.gateways().size(), 2u);
    EXPECT_EQ(config.gateways()[0].port(), 443);
    EXPECT_EQ(config.gateways()[1].address(), u"h"_s);
    // This read stores the empty peername, which is why the JSON below shows the key for the
    // second gateway too.
    EXPECT_EQ(config.gateways()[1].peername(), QString());
    EXPECT_EQ(jsonOf(config), R"({"version":3,"hosts":["a","b"],"gateways":[)"
                              R"({"address":"g","port":443,"peername":""},)"
                              R"({"address":"h","port":80,"peername":""}]})");
}

TEST(ConfigRecords, EmptyHostsAreLeftOut) {
    // Three hosts go in and two come back: an empty list element is dropped, so positions can
    // shift across a round trip.
    const ServerConfig config({.hosts = QStringList{u"a"_s, QString(), u"b"_s}});
    EXPECT_EQ(ServerConfig::fromBytes(config.toBytes()).hosts(), (QStringList{u"a"_s, u"b"_s}));
}

TEST(ConfigRecords, APreferenceInARequestWritesOnlyWhatIsSet) {
    const SharedPreference preference({.category = u"folder"_s, .key = u"k"_s});
    EXPECT_EQ(spacedHex(preference), "0a 06 66 6f 6c 64 65 72 12 01 6b");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
