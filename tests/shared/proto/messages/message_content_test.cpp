/*
 * Checks how the bodies of normal and system messages decode, encode and appear as JSON. Both hold
 * a choice of one kind, kept as a variant: the content kind or the system event. When a body has
 * several, the last one read replaces those before it, and with none the variant holds its None
 * alternative, shown as null. The tests also cover text spans, repeated targets, skipped fields
 * and the errors for malformed input.
 */
#include "shared/proto/messages/message_content.h"
#include "tests/shared/proto/messages/record_test_support.h"

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;
using test::formatErrorOf;
using test::hex;
using test::jsonOf;
using test::spacedHex;

// ---- content of normal and edit messages

TEST(ContentRecords, AnEmptyBodyIsContentWithoutKind) {
    const Content content = Content::fromBytes({});
    EXPECT_TRUE(std::holds_alternative<ContentContentNone>(content.content()));
    EXPECT_EQ(spacedHex(content), "");
    EXPECT_EQ(jsonOf(content), R"({"content":null})");
}

TEST(ContentRecords, TheLastKindInTheBodyWins) {
    // 12 00 is an empty image and 0a 03 a text holding "h". The text comes later and replaces the
    // image, although its field number is lower.
    const Content content = Content::fromBytes(hex("12 00 0a 03 0a 01 68"));
    ASSERT_TRUE(std::holds_alternative<ContentContentText>(content.content()));
    EXPECT_EQ(std::get<ContentContentText>(content.content()).text.text(), u"h"_s);
    EXPECT_EQ(jsonOf(content), R"({"content":{"text":{"text":"h"}}})");
}

// A span decorated with none differs from a span without an entity. The first writes 18 00 and
// shows a decoration in JSON; the second writes nothing for it and shows null.
TEST(ContentRecords, ADecorationSpanIsWrittenEvenWhenNone) {
    const TextEntity none({.offset = 1,
                           .length = 2,
                           .entity = TextEntityEntityDecoration{TextEntityDecoration::none}});
    EXPECT_EQ(spacedHex(none), "08 01 10 02 18 00");
    EXPECT_EQ(TextEntity::fromBytes(none.toBytes()), none);
    EXPECT_EQ(jsonOf(none), R"({"offset":1,"length":2,"entity":{"decoration":"none"}})");

    const TextEntity plain({.offset = 1, .length = 2});
    EXPECT_EQ(spacedHex(plain), "08 01 10 02");
    EXPECT_EQ(jsonOf(plain), R"({"offset":1,"length":2,"entity":null})");
}

TEST(ContentRecords, UnknownDecorationsReadAsNone) {
    // The decorations are 10, one past the last member, and -1 in its five-byte and ten-byte
    // varint forms. The span itself is kept: offset and length still read as 3 and 4.
    for (const char* body : {"08 03 10 04 18 0a", "08 03 10 04 18 ff ff ff ff 0f",
                             "08 03 10 04 18 ff ff ff ff ff ff ff ff ff 01"}) {
        const TextEntity entity = TextEntity::fromBytes(hex(body));
        // A decoration built without a value equals none, which is the first member and the
        // fallback.
        EXPECT_EQ(entity.entity(), TextEntityEntity(TextEntityEntityDecoration{}));
        EXPECT_EQ(entity.offset(), 3) << body;
        EXPECT_EQ(entity.length(), 4) << body;
    }
    EXPECT_EQ(toString(TextEntityDecoration::phoneNumber), u"TextEntityDecoration.phoneNumber"_s);
    EXPECT_EQ(fromValue<TextEntityDecoration>(9), TextEntityDecoration::botCommand);
}

TEST(ContentRecords, RichTextWithEveryKindOfSpan) {
    // The spans cover "Hi" at 0, "@ann" at 3 and "x.io" at 12. The zero offset was set explicitly,
    // so it also shows in the JSON.
    const Text text(
        {.text = u"Hi @ann see x.io"_s,
         .entities = std::vector<TextEntity>{
             TextEntity({.offset = 0,
                         .length = 2,
                         .entity = TextEntityEntityDecoration{TextEntityDecoration::bold}}),
             TextEntity({.offset = 3,
                         .length = 4,
                         .entity = TextEntityEntityMention{TextEntityMention({.uid = 9})}}),
             TextEntity({.offset = 12,
                         .length = 4,
                         .entity = TextEntityEntityHyperlink{
                             TextEntityHyperlink({.url = u"https://x.io"_s})}})}});
    const Content content({.content = ContentContentText{text}});
    // Compares whole records, so the kind, the span order and each nested entity must survive the
    // round trip.
    EXPECT_EQ(Content::fromBytes(content.toBytes()), content);
    EXPECT_EQ(jsonOf(content),
              R"({"content":{"text":{"text":"Hi @ann see x.io","entities":[)"
              R"({"offset":0,"length":2,"entity":{"decoration":"bold"}},)"
              R"({"offset":3,"length":4,"entity":{"mention":{"uid":9}}},)"
              R"({"offset":12,"length":4,"entity":{"hyperlink":{"url":"https://x.io"}}}]}}})");
}

TEST(ContentRecords, MediaKindsCarryTheirFilesAndCaptions) {
    const Voice voice({.duration = 1500, .waveform = hex("010203")});
    EXPECT_EQ(jsonOf(voice), R"({"duration":1500,"waveform":"<3 bytes>"})");

    // A duration set to 0 is written, while an unset one is not, though both read as 0.
    EXPECT_EQ(spacedHex(Video({.duration = 0})), "20 00");
    const Video absent;
    // Encoded before duration() is called, as a getter may store the default it returns.
    EXPECT_EQ(spacedHex(absent), "");
    EXPECT_EQ(absent.duration(), 0);

    const Content image =
        Content::fromBytes(hex("12 0f 0a 06 10 80 02 18 90 01 1a 05 0a 03 63 61 70"));
    const auto& kind = std::get<ContentContentImage>(image.content()).image;
    EXPECT_EQ(kind.file().width(), 256);
    EXPECT_EQ(kind.file().height(), 144);
    EXPECT_EQ(kind.caption().text(), u"cap"_s);
    EXPECT_FALSE(kind.hasThumbnail());
}

TEST(ContentRecords, MalformedBodiesFailWithTheCodecsMessages) {
    EXPECT_EQ(formatErrorOf([] { Content::fromBytes(hex("00")); }),
              u"Invalid field number 0 at offset 0"_s);
    // c0 80 is an overlong form that UTF-8 forbids. The offset 4 counts from the start of the
    // whole body, not from the nested text, where the string would begin at 2.
    EXPECT_EQ(formatErrorOf([] { Content::fromBytes(hex("0a 05 0a 03 c0 80 41")); }),
              u"Malformed UTF-8 at offset 4"_s);
}

// ---- content of system messages

TEST(SystemMessageRecords, AnEmptyBodyHasNoOperatorTargetsOrEvent) {
    const SystemMessage message = SystemMessage::fromBytes({});
    EXPECT_FALSE(message.hasOperator());
    EXPECT_TRUE(message.targets().isEmpty());
    EXPECT_TRUE(std::holds_alternative<SystemMessageEventNone>(message.event()));
    // Decodes a fresh record, so the targets() call above cannot affect the JSON.
    EXPECT_EQ(jsonOf(SystemMessage::fromBytes({})), R"({"event":null})");
}

TEST(SystemMessageRecords, TargetsAppendFromEveryOccurrence) {
    // Two single varints and a packed block feed the same list in body order, and it is written
    // back as one packed block.
    const SystemMessage message = SystemMessage::fromBytes(hex("10 05 10 07 12 01 09"));
    EXPECT_EQ(message.targets(), (QList<std::int32_t>{5, 7, 9}));
    EXPECT_EQ(spacedHex(message), "12 03 05 07 09");
    // 15 is field 2 as four fixed bytes, a wire type the list does not take; the field is skipped
    // and does not even count as set.
    EXPECT_FALSE(SystemMessage::fromBytes(hex("15 01 02 03 04")).hasTargets());
}

TEST(SystemMessageRecords, TheLastEventWinsAndEmptyEventsSkipStrayFields) {
    // 22 00 is an earlier event that the later 52 02 replaces. The 08 01 inside groupDismissed is
    // a field that the empty event does not keep, so it is written back as 52 00.
    const SystemMessage message = SystemMessage::fromBytes(hex("08 02 22 00 52 02 08 01"));
    EXPECT_TRUE(std::holds_alternative<SystemMessageEventGroupDismissed>(message.event()));
    EXPECT_EQ(message.operator_(), 2);
    EXPECT_EQ(jsonOf(message), R"({"operator":2,"event":{"groupDismissed":{}}})");
    EXPECT_EQ(spacedHex(message), "08 02 52 00");

    // An event with an empty body still selects its kind, and its message id reads as 0.
    const SystemMessage pinned = SystemMessage::fromBytes(hex("62 00"));
    EXPECT_EQ(std::get<SystemMessageEventMessagePinned>(pinned.event()).messagePinned.messageId(),
              0);
    const SystemMessage renamed = SystemMessage::fromBytes(hex("3a 03 0a 01 6e"));
    EXPECT_EQ(jsonOf(renamed), R"({"event":{"groupNameChanged":{"name":"n"}}})");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
