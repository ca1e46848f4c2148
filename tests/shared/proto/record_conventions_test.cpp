// The record conventions (presence, defaults, choices, repeated fields, maps, enums, the JSON form)
// on records generated from tests/shared/proto/conventions.proto.

#include "shared/net/format_exception.h"
#include "tests/shared/proto/conventions.h"
#include "tests/shared/qt_printers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;

// QByteArray::fromHex skips characters that are not hex digits, so the spaces between bytes in the
// payloads below are only there for reading.
Bytes hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

QByteArray spacedHex(const Encodable& record) {
    return record.toBytes().toHex(' ');
}

std::string jsonOf(const Encodable& record) {
    return record.toJson().dump();
}

// The order of the checks matters. Getters store the default they return, even on this const
// record, so presence and the JSON form have to be examined before the first getter runs.
TEST(RecordConventions, AnEmptyPayloadReadsAsEveryFieldAbsentWithDefaultGetters) {
    const ProbeRecord record = ProbeRecord::fromBytes({});
    EXPECT_FALSE(record.hasCount() || record.hasStamp() || record.hasFlag() || record.hasKind() ||
                 record.hasText() || record.hasBlob() || record.hasLeaf() || record.hasLeaves() ||
                 record.hasTags() || record.hasIds() || record.hasHeaders() || record.hasDefault());
    EXPECT_TRUE(std::holds_alternative<ProbeRecordTargetNone>(record.target()));
    // must appears although the payload lacks it, and the choice appears as null. All the other
    // fields are left out of the form while absent.
    EXPECT_EQ(jsonOf(record), R"({"must":"","target":null})");

    EXPECT_EQ(record.count(), 0);
    EXPECT_EQ(record.stamp(), 0);
    EXPECT_FALSE(record.flag());
    EXPECT_EQ(record.kind(), ProbeKind::plain);
    EXPECT_EQ(record.text(), QString());
    EXPECT_TRUE(record.blob().isEmpty());
    // hasNumber has to come before number() on the next line, since that read makes the number
    // present in the stored leaf.
    EXPECT_FALSE(record.leaf().hasNumber());
    EXPECT_EQ(record.leaf().number(), 0);
    EXPECT_TRUE(record.leaves().empty());
    EXPECT_TRUE(record.tags().isEmpty());
    EXPECT_TRUE(record.ids().isEmpty());
    EXPECT_TRUE(record.headers().isEmpty());
    EXPECT_FALSE(record.default_());
}

TEST(RecordConventions, AGetterOfAnAbsentFieldStoresItsDefault) {
    ProbeRecord record;
    EXPECT_FALSE(record.hasText());
    // 7a is 15 << 3 | 2, that is field 15 with a length, and 00 is its empty text. This pair ends
    // many of the expected encodings below.
    EXPECT_EQ(spacedHex(record), "7a 00"); // only the field marked required
    (void)record.text();
    EXPECT_TRUE(record.hasText());
    EXPECT_EQ(spacedHex(record), "2a 00 7a 00");

    // A nested record read through its getter becomes present, and so do the fields read on it.
    (void)record.leaf().number();
    // 3a 02 08 00 is the leaf in field 7, two bytes long, holding number 0. Its label was not read
    // and therefore stays absent.
    EXPECT_TRUE(record.hasLeaf());
    EXPECT_EQ(spacedHex(record), "2a 00 3a 02 08 00 7a 00");
    EXPECT_EQ(jsonOf(record), R"({"text":"","leaf":{"number":0},"must":"","target":null})");

    // Lists read through their getters show in the JSON form but write nothing while empty.
    (void)record.ids();
    (void)record.tags();
    EXPECT_EQ(spacedHex(record), "2a 00 3a 02 08 00 7a 00");
    EXPECT_EQ(jsonOf(record),
              R"({"text":"","leaf":{"number":0},"tags":[],"ids":[],"must":"","target":null})");
}

TEST(RecordConventions, PresenceDecidesWhatIsWritten) {
    struct Case {
        const char* name;
        ProbeRecord record;
        QByteArray hex;
    };
    // Setting a field to its default differs from leaving it unset: count 0 gives 08 00, an unset
    // count gives nothing. The 32 bits of -1 fill four bytes of seven bits and leave four bits for
    // the fifth, hence 0f. A 64-bit negative needs nine full bytes and one last bit, hence the
    // closing 01. The 7a 00 in every row is the required text field.
    const Case cases[] = {
        {"absent optional int32 writes nothing", ProbeRecord(), "7a 00"},
        {"optional int32 set to 0 is written", ProbeRecord({.count = 0}), "08 00 7a 00"},
        {"optional bool set to false is written", ProbeRecord({.flag = false}), "18 00 7a 00"},
        {"optional string set to empty is written", ProbeRecord({.text = u""_s}), "2a 00 7a 00"},
        {"optional bytes set to empty is written", ProbeRecord({.blob = Bytes()}), "32 00 7a 00"},
        {"optional nested record set to empty is written", ProbeRecord({.leaf = ProbeLeaf()}),
         "3a 00 7a 00"},
        {"enum as a varint of its value", ProbeRecord({.kind = ProbeKind::delete_}), "20 02 7a 00"},
        {"negative int32 in five bytes", ProbeRecord({.count = -1}), "08 ff ff ff ff 0f 7a 00"},
        {"negative int64 in ten bytes", ProbeRecord({.stamp = -2}),
         "10 fe ff ff ff ff ff ff ff ff 01 7a 00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spacedHex(c.record), c.hex) << c.name;
    }
}

TEST(RecordConventions, RequestFieldsAreAlwaysWrittenExceptEmptyListsAndOptionalOnes) {
    // count 0, text "", an empty nested record, no ids, no items, cancel absent, an empty shared
    // record (whose own required field shows), choice none.
    EXPECT_EQ(spacedHex(ProbeReq()), "08 00 12 00 1a 00 3a 02 7a 00");
    // The empty ids and items show as [] although they add nothing to the bytes above. cancel is
    // optional and unset, so it has no key.
    EXPECT_EQ(jsonOf(ProbeReq()), R"({"count":0,"text":"","leaf":{},"ids":[],"items":[],)"
                                  R"("shared":{"must":"","target":null},"choice":null})");

    // On the wire the ids are packed as 22 01 07. The default item still writes its own two
    // fields, 08 00 12 00, so it takes up four bytes and is not dropped from the list. cancel is
    // set to false and is therefore written as 30 00. The chosen kind closes the record as 48 01,
    // field 9 with the value 1.
    const ProbeReq request({.count = 3,
                            .ids = {7},
                            .items = {ProbeReqItem(), ProbeReqItem({.id = 2, .note = u"n"_s})},
                            .cancel = false,
                            .choice = ProbeReqChoiceKind{ProbeKind::fancyOne}});
    EXPECT_EQ(spacedHex(request), "08 03 12 00 1a 00 22 01 07 2a 04 08 00 12 00 2a 05 08 02 12 01 "
                                  "6e 30 00 3a 02 7a 00 48 01");
    EXPECT_EQ(ProbeReq::fromBytes(request.toBytes()), request);
}

TEST(RecordConventions, ChoicesAreWrittenLastAndTheLastMemberReadWins) {
    // The gid has field number 13 (68 is 13 << 3) but follows field 15 and field 16, whose tag 128
    // takes the two bytes 80 01. Sorting the choice in by number would change the encoding.
    const ProbeRecord record(
        {.count = 1, .must = u"m"_s, .default_ = true, .target = ProbeRecordTargetGid{9}});
    EXPECT_EQ(spacedHex(record), "08 01 7a 01 6d 80 01 01 68 09");
    EXPECT_EQ(jsonOf(record), R"({"count":1,"must":"m","default":true,"target":{"gid":9}})");

    // Three members of the choice follow one another: 60 is field 12, 72 is field 14 and 68 is
    // field 13. The gid wins because it is read last, not because of its number. The next payload
    // ends with the place to show this.
    const ProbeRecord decoded = ProbeRecord::fromBytes(hex("60 05 72 02 08 04 68 09"));
    // std::get on a different alternative would throw, so the check before it is an assertion.
    ASSERT_TRUE(std::holds_alternative<ProbeRecordTargetGid>(decoded.target()));
    EXPECT_EQ(std::get<ProbeRecordTargetGid>(decoded.target()).gid, 9);

    const ProbeRecord place = ProbeRecord::fromBytes(hex("68 09 72 02 08 04"));
    ASSERT_TRUE(std::holds_alternative<ProbeRecordTargetPlace>(place.target()));
    EXPECT_EQ(jsonOf(place), R"({"must":"","target":{"place":{"number":4}}})");
}

TEST(RecordConventions, ANestedRecordOccurringTwiceKeepsOnlyTheLaterOne) {
    // The first leaf has number 1, the second only the label "a". The number is gone after the
    // second one, so the two are not merged field by field, as standard protobuf parsers do with a
    // repeated occurrence of a singular message.
    const ProbeRecord record = ProbeRecord::fromBytes(hex("3a 02 08 01 3a 03 12 01 61"));
    EXPECT_FALSE(record.leaf().hasNumber());
    EXPECT_EQ(record.leaf().label(), u"a"_s);

    // The same two leaves in field 8, which is repeated, are both kept in order.
    const ProbeRecord repeated = ProbeRecord::fromBytes(hex("42 02 08 01 42 03 12 01 61"));
    ASSERT_EQ(repeated.leaves().size(), 2u);
    EXPECT_EQ(repeated.leaves()[0].number(), 1);
    EXPECT_EQ(repeated.leaves()[1].label(), u"a"_s);
}

TEST(RecordConventions, ReadingADefaultThroughOneCopyLeavesOtherCopiesAlone) {
    // The payload holds one empty element in leaves and one empty leaf, so both nested records are
    // present but have no fields of their own. Only the copy is read through getters, and what
    // they store must not reach the original through shared nested records.
    const ProbeRecord original = ProbeRecord::fromBytes(hex("42 00 3a 00"));
    const ProbeRecord copy = original;
    EXPECT_EQ(copy.leaves()[0].number(), 0);
    EXPECT_EQ(copy.leaf().label(), QString());
    EXPECT_TRUE(copy.leaves()[0].hasNumber());
    EXPECT_FALSE(original.leaves()[0].hasNumber());
    EXPECT_FALSE(original.leaf().hasLabel());
}

TEST(RecordConventions, RepeatedStringsDropEmptyElementsWhenWritten) {
    const ProbeRecord record({.tags = QStringList{u"a"_s, QString(), u"b"_s}, .must = u"m"_s});
    // Only "a" and "b" are written, so a list with empty elements does not survive a round trip:
    // three tags go out as two.
    EXPECT_EQ(spacedHex(record), "4a 01 61 4a 01 62 7a 01 6d");
    // Reading keeps every occurrence, empty ones included.
    EXPECT_EQ(ProbeRecord::fromBytes(hex("4a 01 61 4a 00")).tags(), (QStringList{u"a"_s, u""_s}));
}

TEST(RecordConventions, PackedInt32sAcceptBothWireForms) {
    // 50 is field 10 as a single varint and 52 is the same field as a packed block. The values 5,
    // 7, 9 and -1 arrive as two singles, a block and another single, and they are appended in that
    // order.
    const ProbeRecord record =
        ProbeRecord::fromBytes(hex("50 05 50 07 52 01 09 50 ff ff ff ff 0f"));
    EXPECT_EQ(record.ids(), (QList<std::int32_t>{5, 7, 9, -1}));
    // Writing uses one packed block whatever form was read. Its length 08 is three one-byte values
    // plus five bytes for -1.
    EXPECT_EQ(spacedHex(record), "52 08 05 07 09 ff ff ff ff 0f 7a 00");
    // Another wire type is skipped and adds nothing.
    EXPECT_FALSE(ProbeRecord::fromBytes(hex("55 01 02 03 04")).hasIds());
    // An empty packed list writes nothing, even in a request.
    EXPECT_EQ(spacedHex(ProbeReq({.count = 1, .ids = {}})), "08 01 12 00 1a 00 3a 02 7a 00");
}

TEST(RecordConventions, MapEntriesLeaveOutEmptySidesAndLaterKeysReplace) {
    const ProbeRecord record({.headers = StringMap{{QString(), u"v"_s}, {u"k"_s, QString()}}});
    // Both entries are three bytes long. The first has only field 2, the value, and the second
    // only field 1, the key. On reading, the missing side becomes an empty string, so the map
    // comes back equal.
    EXPECT_EQ(spacedHex(record), "5a 03 12 01 76 5a 03 0a 01 6b 7a 00");
    const ProbeRecord back = ProbeRecord::fromBytes(record.toBytes());
    EXPECT_EQ(back.headers(), (StringMap{{QString(), u"v"_s}, {u"k"_s, QString()}}));

    // The entries are a with 1, b with 2, then a with 3. The third replaces the value of the
    // first, leaving two headers.
    const ProbeRecord duplicate =
        ProbeRecord::fromBytes(hex("5a 06 0a 01 61 12 01 31 5a 06 0a 01 62 12 01 32"
                                   "5a 06 0a 01 61 12 01 33"));
    EXPECT_EQ(duplicate.headers(), (StringMap{{u"a"_s, u"3"_s}, {u"b"_s, u"2"_s}}));
    EXPECT_EQ(jsonOf(duplicate), R"({"headers":{"a":"3","b":"2"},"must":"","target":null})");
}

TEST(RecordConventions, UnknownFieldsAndUnexpectedWireTypesAreSkipped) {
    struct Case {
        const char* name;
        const char* hex;
    };
    // f8 01 decodes to 248, which is 31 << 3, so the first four rows use field 31 with wire types
    // 0, 1, 2 and 5. The last three use known fields 1, 5 and 7 with a wire type they do not
    // accept.
    const Case cases[] = {
        {"unknown varint", "f8 01 05"},
        {"unknown fixed 64-bit", "f9 01 01 02 03 04 05 06 07 08"},
        {"unknown length-delimited", "fa 01 02 aa bb"},
        {"unknown fixed 32-bit", "fd 01 01 02 03 04"},
        {"known int32 field as length-delimited", "0a 01 41"},
        {"known string field as varint", "28 05"},
        {"known nested record as fixed 32-bit", "3d 01 02 03 04"},
    };
    for (const Case& c : cases) {
        const ProbeRecord record = ProbeRecord::fromBytes(hex(c.hex));
        // The mismatched known fields must stay absent. Storing a default for them would add a key
        // to the form.
        EXPECT_EQ(jsonOf(record), R"({"must":"","target":null})") << c.name;
    }
}

TEST(RecordConventions, DecodingFailsWithTheReadersMessages) {
    struct Case {
        const char* hex;
        QString message;
    };
    // Offsets count from the start of the whole payload, also inside a nested record. In 3a 02 08
    // 80 01 the leaf covers only 08 80, so its varint ends too early at offset 4 although another
    // byte follows there. In the row 07 the field number is checked before the wire type. c0 80 is
    // an overlong form, which UTF-8 does not permit.
    const Case cases[] = {
        {"00", u"Invalid field number 0 at offset 0"_s},
        {"07", u"Invalid field number 0 at offset 0"_s},
        {"08 01 f3 01", u"Unknown wire type: 3"_s},
        {"0c", u"Unknown wire type: 4"_s},
        {"2a 09 61 62 63", u"Length 9 at offset 2 with 3 bytes left"_s},
        {"3a 03 08 80", u"Length 3 at offset 2 with 2 bytes left"_s},
        {"3a 02 08 80 01", u"Unexpected end at offset 4"_s},
        {"2a 02 c0 80", u"Malformed UTF-8 at offset 2"_s},
        {"10 80 80 80 80 80 80 80 80 80 80 01",
         u"Varint longer than ten bytes ending at offset 11"_s},
    };
    for (const Case& c : cases) {
        try {
            ProbeRecord::fromBytes(hex(c.hex));
            // Reached only if decoding returns normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "no error for " << c.hex;
        } catch (const FormatException& error) {
            EXPECT_EQ(error.message(), c.message) << c.hex;
        }
    }
}

TEST(RecordConventions, EnumsReadUnknownValuesAsTheFirstMember) {
    struct Case {
        const char* hex;
        ProbeKind kind;
    };
    // ff ff ff ff 0f is -1 in 32 bits and falls back to plain like 3, which lies just past the
    // last member. In the last row the fifth byte adds 16 << 28, which is 2^32, and cutting that
    // off leaves 1.
    const Case cases[] = {
        {"20 01", ProbeKind::fancyOne},
        {"20 02", ProbeKind::delete_},
        {"20 03", ProbeKind::plain},
        {"20 ff ff ff ff 0f", ProbeKind::plain},
        {"20 81 80 80 80 10", ProbeKind::fancyOne}, // 2^32 + 1: only the low 32 bits count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeRecord::fromBytes(hex(c.hex)).kind(), c.kind) << c.hex;
    }
    EXPECT_EQ(fromValue<ProbeKind>(2), ProbeKind::delete_);
    EXPECT_EQ(fromValue<ProbeKind>(-1), ProbeKind::plain);
    EXPECT_EQ(enumIndex(ProbeKind::fancyOne), 1);
    // The C++ member needs its trailing underscore because delete is a keyword. The name that is
    // shown does not have it.
    EXPECT_EQ(enumName(ProbeKind::delete_), "delete");
    EXPECT_EQ(toString(ProbeKind::fancyOne), u"ProbeKind.fancyOne"_s);
    EXPECT_EQ(enumValues<ProbeKind>(),
              (std::array{ProbeKind::plain, ProbeKind::fancyOne, ProbeKind::delete_}));
}

TEST(RecordConventions, TheJsonFormShowsSetFieldsInFieldNumberOrder) {
    // 2^53 + 1 is the first whole number a double cannot hold, so the expected 9007199254740993
    // shows that the value stays an integer all the way into the JSON form.
    const ProbeRecord record(
        {.count = -5,
         .stamp = (std::int64_t{1} << 53) + 1,
         .flag = true,
         .kind = ProbeKind::fancyOne,
         .text = u"中文 \"q\""_s,
         .blob = QByteArray(32, 'k'),
         .leaf = ProbeLeaf({.number = 1}),
         .leaves = std::vector<ProbeLeaf>{ProbeLeaf(), ProbeLeaf({.label = u"x"_s})},
         .tags = QStringList{u"t"_s},
         .ids = QList<std::int32_t>{1, -2},
         .headers = StringMap{{u"h"_s, u"v"_s}},
         .must = u"m"_s,
         .target = ProbeRecordTargetUid{0}});
    // The blob appears only as its length. The chosen uid is shown although it is 0, and the empty
    // first leaf keeps its place as {}. default_ is unset and missing from the form.
    EXPECT_EQ(jsonOf(record),
              R"({"count":-5,"stamp":9007199254740993,"flag":true,"kind":"fancyOne",)"
              R"("text":"中文 \"q\"","blob":"<32 bytes>","leaf":{"number":1},)"
              R"("leaves":[{},{"label":"x"}],"tags":["t"],"ids":[1,-2],"headers":{"h":"v"},)"
              R"("must":"m","target":{"uid":0}})");
    EXPECT_EQ(ProbeRecord::fromBytes(record.toBytes()), record);
}

TEST(RecordConventions, BytesFieldsAreViewsOnThePayload) {
    const Bytes payload = hex("32 03 01 02 03");
    const ProbeRecord record = ProbeRecord::fromBytes(payload);
    // The tag 32 and the length 03 take up two bytes, so the content starts at offset 2. Equal
    // addresses show that the bytes were not copied, which comparing the content alone could not
    // tell.
    EXPECT_EQ(record.blob().data(), payload.data() + 2);
    EXPECT_EQ(record.blob(), hex("010203"));
}

TEST(RecordConventions, ARecordWithoutFieldsSkipsEverything) {
    EXPECT_EQ(spacedHex(ProbeEmpty::fromBytes(hex("08 01 12 00"))), "");
    // 0b is field 1 with wire type 3. Having no fields does not mean that the input goes unread:
    // tags are still checked, and one that cannot be skipped raises the format error.
    EXPECT_THROW(ProbeEmpty::fromBytes(hex("0b")), FormatException);
    EXPECT_EQ(jsonOf(ProbeEmpty()), "{}");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
