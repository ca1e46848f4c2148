// Request and response records of the message, file, group, user, contact, preference, event and
// lottery commands.

#include "shared/proto/messages/contact_service.h"
#include "shared/proto/messages/file_service.h"
#include "shared/proto/messages/group_service.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/misc.h"
#include "shared/proto/messages/user_service.h"
#include "tests/shared/proto/messages/record_test_support.h"

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;
using test::hex;
using test::jsonOf;
using test::spacedHex;

// Each row gives the complete encoding, so a field that is written without need fails the row just
// as a missing one does. Rows built from few or no arguments show which fields are written even at
// their defaults, such as the 10 00 and 18 00 of the first row.
TEST(ServiceRequests, WriteTheirFieldsExactly) {
    struct Case {
        const char* name;
        // Encoding is put off until the loop calls this, so building the table only constructs and
        // copies records. The std::function also gives rows with different record types one common
        // type.
        std::function<QByteArray()> bytes;
        QByteArray hex;
    };
    // The outer lambda takes the record by reference, but the inner one captures a copy. That copy
    // is needed because the records in the table are temporaries, gone by the time the loop calls
    // the function.
    const auto of = [](const auto& record) { return [record] { return spacedHex(record); }; };
    // A tag is the field number shifted left by three, plus the wire type: 08 is field 1 as a
    // varint, 0a is field 1 with a length. In "create dialog" 300 is 2 * 128 + 44, so it becomes
    // ac (44 with the continuation bit) and 02. In "send a reply" 0c counts the nested message: 3
    // bytes for the dialog id, 4 for the content, 2 for the replied id and 3 for the client id
    // make 12.
    const Case cases[] = {
        // messages
        {"list messages from 0 to 0", of(ListMessagesReq({.dialogId = u"d"_s})),
         "0a 01 64 10 00 18 00"},
        {"delete without items", of(DeleteMessagesReq({.dialogId = u"d"_s})), "0a 01 64 18 00"},
        {"delete items, one without a case",
         of(DeleteMessagesReq(
             {.items = {DeleteMessagesReqItem({.id = DeleteMessagesReqItemIdMessageId{4}}),
                        DeleteMessagesReqItem()},
              .deleteForAll = true})),
         "0a 00 12 02 08 04 12 00 18 01"},
        {"unpin", of(PinMessageReq({.dialogId = u"d"_s, .messageId = 3, .cancel = true})),
         "0a 01 64 10 03 18 01"},
        {"pin with notification",
         of(PinMessageReq({.dialogId = u"d"_s, .messageId = 3, .notifyAll = true})),
         "0a 01 64 10 03 20 01"},
        {"negative message id in five bytes",
         of(ReadMessageReq({.dialogId = u"d"_s, .messageId = -2})), "0a 01 64 10 fe ff ff ff 0f"},
        {"send an empty message", of(SendMessageReq()), "0a 00"},
        {"send a reply",
         of(SendMessageReq({.message = Message({.dialogId = u"d"_s,
                                                .content = hex("0a00"),
                                                .repliedMessageId = 8,
                                                .clientMessageId = u"c"_s})})),
         "0a 0c 0a 01 64 3a 02 0a 00 40 08 5a 01 63"},
        {"list dialogs from 0", of(ListDialogsReq()), "08 00"},
        {"create dialog", of(CreateDialogReq({.uid = 300})), "08 ac 02"},
        // files
        {"upload an empty other file",
         of(UploadFilesReq({.reqs = {UploadFilesReqUploadFileReq()}})), "0a 04 08 00 10 00"},
        {"upload an image",
         of(UploadFilesReqUploadFileReq({.type = FileType::image, .fileSize = 1 << 20})),
         "08 02 10 80 80 40"},
        {"download ids leave out empty ones",
         of(DownloadFilesReq({.fileIds = {u"a"_s, QString(), u"b"_s}})), "0a 01 61 0a 01 62"},
        {"complete", of(CompleteFileReq({.fileId = u"f"_s})), "0a 01 66"},
        // groups
        {"create a group without members", of(CreateGroupReq({.name = u"g"_s})), "0a 01 67"},
        {"create a group with members", of(CreateGroupReq({.name = u"g"_s, .members = {7, 9}})),
         "0a 01 67 1a 02 07 09"},
        {"list groups from 0", of(ListGroupsReq()), "08 00"},
        {"mute all off", of(UpdateGroupReq({.gid = 5, .field = UpdateGroupReqFieldMuteAll{false}})),
         "08 05 20 00"},
        {"update a group without a case", of(UpdateGroupReq({.gid = 5})), "08 05"},
        {"hide history",
         of(UpdateGroupReq({.gid = 5, .field = UpdateGroupReqFieldHideHistoryMessages{true}})),
         "08 05 38 01"},
        {"make admin",
         of(UpdateGroupMemberReq(
             {.gid = 5, .uid = 7, .field = UpdateGroupMemberReqFieldRole{GroupMemberRole::admin}})),
         "08 05 10 07 18 01"},
        {"remove no one", of(DeleteGroupMembersReq({.gid = 5})), "08 05"},
        {"leave", of(LeaveGroupReq({.gid = 5})), "08 05"},
        // users and contacts
        {"bio", of(UpdateUserReq({.field = UpdateUserReqFieldBio{u"hi"_s}})), "1a 02 68 69"},
        {"nickname", of(UpdateUserReq({.field = UpdateUserReqFieldNickname{u"n"_s}})), "0a 01 6e"},
        {"update a user without a case", of(UpdateUserReq()), ""},
        {"users by id", of(ListUsersByIdReq({.uids = {1, 300}})), "0a 03 01 ac 02"},
        {"search for nothing", of(SearchUserReq()), "0a 00"},
        {"contacts from 0", of(ListContactsReq()), "08 00"},
        // preferences, events, lotteries
        {"events from 0", of(ListEventsReq()), "08 00"},
        {"events from 2^40", of(ListEventsReq({.offset = std::int64_t{1} << 40})),
         "08 80 80 80 80 80 20"},
        {"delete an empty preference", of(DeleteSharedPreferenceReq()), "0a 00"},
        {"update a preference",
         of(UpdateSharedPreferenceReq(
             {.pref = SharedPreference({.category = u"c"_s, .key = u"k"_s, .value = u"v"_s})})),
         "0a 09 0a 01 63 12 01 6b 1a 01 76"},
        {"lottery of nothing", of(GetLotteryReq()), "0a 00 10 00"},
        {"draw", of(DrawLotteryReq({.lotteryId = u"L"_s})), "0a 01 4c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bytes(), c.hex) << c.name;
    }
}

// The JSON form can show more than the bytes do: a list that writes nothing while empty, or a
// choice without a case, still has its key here.
TEST(ServiceRequests, TheJsonFormShowsEveryRequiredField) {
    EXPECT_EQ(jsonOf(CreateGroupReq({.name = u"g"_s})), R"({"name":"g","members":[]})");
    // The chosen case is shown by its name even though the avatar in it is empty, so it differs
    // from a choice that was not made.
    EXPECT_EQ(jsonOf(UpdateGroupReq({.gid = 5, .field = UpdateGroupReqFieldAvatar{Avatar()}})),
              R"({"gid":5,"field":{"avatar":{}}})");
    EXPECT_EQ(
        jsonOf(UpdateGroupMemberReq(
            {.gid = 5, .uid = 7, .field = UpdateGroupMemberReqFieldRole{GroupMemberRole::admin}})),
        R"({"gid":5,"uid":7,"field":{"role":"admin"}})");
    // No case chosen gives null under the key of the choice. The same record encodes to no bytes
    // at all.
    EXPECT_EQ(jsonOf(UpdateUserReq()), R"({"field":null})");
    // dialogId and messageId were not given and still appear with their defaults, while the
    // optional notifyAll is left out because it was not set.
    EXPECT_EQ(jsonOf(PinMessageReq({.cancel = true})),
              R"({"dialogId":"","messageId":0,"cancel":true})");
}

TEST(ServiceResponses, AbsentFieldsReadAsDefaults) {
    // 10 01 is field 2 as a varint of 1, so the flag is the one thing on the wire. The offset and
    // the list have to come from defaults.
    const ListDialogsResp dialogs = ListDialogsResp::fromBytes(hex("10 01"));
    EXPECT_TRUE(dialogs.hasRemaining());
    EXPECT_EQ(dialogs.offset(), 0);
    EXPECT_TRUE(dialogs.dialogs().empty());

    // Presence is asked for without calling the getter first, because a getter may store its
    // default and so make the field present.
    const SendMessageResp sent = SendMessageResp::fromBytes({});
    EXPECT_FALSE(sent.hasMessage());

    // 1a 02 opens a two-byte record in field 3, and its 08 07 is the uid. The other two fields are
    // absent and read as false and 0.
    const ListGroupMembersResp members = ListGroupMembersResp::fromBytes(hex("1a 02 08 07"));
    EXPECT_FALSE(members.hasRemaining());
    EXPECT_EQ(members.offset(), 0);
    EXPECT_EQ(members.members().at(0).uid(), 7);

    EXPECT_FALSE(SearchUserResp::fromBytes({}).hasUser());
    EXPECT_TRUE(ListBotCommandsResp::fromBytes({}).botCommands().empty());
    const ListSharedPreferencesResp prefs =
        ListSharedPreferencesResp::fromBytes(hex("08 05 10 01"));
    EXPECT_TRUE(prefs.hasRemaining());
    EXPECT_TRUE(prefs.prefs().empty());
}

// The payload alternates between fields 1 and 2, giving ids 1, 10, 2 and 11 in wire order. Each
// list must collect its own elements, here 1 and 2 against 10 and 11, without needing them to be
// adjacent.
TEST(ServiceResponses, ListsKeepTheirOrderWhenInterleaved) {
    const ListMessagesResp response =
        ListMessagesResp::fromBytes(hex("0a 02 10 01 12 02 10 0a 0a 02 10 02 12 02 10 0b"));
    // The size is asserted, not just expected, so that a short list ends the test before the
    // indexing below.
    ASSERT_EQ(response.messages().size(), 2u);
    EXPECT_EQ(response.messages()[0].messageId(), 1);
    EXPECT_EQ(response.messages()[1].messageId(), 2);
    ASSERT_EQ(response.extraMessages().size(), 2u);
    EXPECT_EQ(response.extraMessages()[1].messageId(), 11);
}

TEST(ServiceResponses, ListOffsetsKeepAll64BitsAndAnyNonZeroMeansMore) {
    // Nine varint bytes carry seven bits each. The first adds 1, the next seven add nothing, and
    // the ninth adds 1 shifted by 8 * 7 = 56 bits, which would be lost in a 32-bit offset. The
    // flag is sent as 05 to show that a bool is not compared with 1.
    const ListContactsResp contacts =
        ListContactsResp::fromBytes(hex("08 81 80 80 80 80 80 80 80 01 10 05"));
    EXPECT_EQ(contacts.offset(), (std::int64_t{1} << 56) + 1);
    EXPECT_TRUE(contacts.hasRemaining());
}

TEST(FileResponses, PartInstructionsAndDownloadAnswers) {
    // Field 2 holds three map entries: h with 1, h with 2, and x without a value. The second h
    // replaces the first, and the missing value reads as an empty string, so two headers remain.
    // Position and size are not in the payload.
    const UploadFilesRespPartHttpInstruction part = UploadFilesRespPartHttpInstruction::fromBytes(
        hex("0a 01 75 12 06 0a 01 68 12 01 31 12 06 0a 01 68 12 01 32 12 03 0a 01 78"));
    EXPECT_EQ(part.url(), u"u"_s);
    EXPECT_EQ(part.headers(), (StringMap{{u"h"_s, u"2"_s}, {u"x"_s, QString()}}));
    EXPECT_EQ(part.pos(), 0);
    EXPECT_EQ(part.size(), 0);

    // 18 01 sets the deleted flag in field 3, and no URL is sent along with the file id, so the
    // getter answers with an empty string.
    const DownloadFilesRespDownloadFileResp gone =
        DownloadFilesRespDownloadFileResp::fromBytes(hex("0a 01 66 18 01"));
    EXPECT_TRUE(gone.deleted());
    EXPECT_EQ(gone.url(), QString());

    const DuplicateFileResp copies = DuplicateFileResp::fromBytes(hex("0a 06 0a 01 61 12 01 62"));
    EXPECT_EQ(copies.newFileIds().value(u"a"_s), u"b"_s);
    EXPECT_FALSE(copies.newFileIds().contains(u"c"_s));
    // The text form of an enum puts the type name before the member, unlike the JSON form, which
    // shows the member alone.
    EXPECT_EQ(toString(FileType::document), u"FileType.document"_s);
    EXPECT_EQ(jsonOf(copies), R"({"newFileIds":{"a":"b"}})");
}

// The getter puts an empty lottery into the response on the first call, and the later checks
// depend on that call having been made.
TEST(LotteryResponses, AnAbsentLotteryReadsAsOneStoredEmptyRecord) {
    const DrawLotteryResp response = DrawLotteryResp::fromBytes({});
    const Lottery* first = &response.lottery();
    EXPECT_FALSE(first->hasId());
    // The second call has to return the same object. A fresh default for each call would leave the
    // first pointer referring to something else.
    EXPECT_EQ(&response.lottery(), first);
    EXPECT_TRUE(response.hasLottery());
    // The stored lottery is now part of the JSON form. Its id was only tested for presence, never
    // read, so it does not show up, while the choice without a case is null.
    EXPECT_EQ(jsonOf(response), R"({"lottery":{"content":null}})");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
