/*
 * Pins down the wire format of Reader and Writer to single bytes, and the insertion and lookup
 * rules of StringMap. A table row pairs hex bytes with the value or error text a read must give,
 * or a write callback with the bytes it must yield. Rows share no Reader or Writer, so offsets
 * start at 0 and no state passes from one row to the next. Errors are compared by full text,
 * including the offset, so a changed wording or a position that advances at another moment fails
 * here.
 */
#include "shared/net/format_exception.h"
#include "shared/proto/codec.h"
#include "tests/shared/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;

// QByteArray::fromHex skips characters that are not hex digits, so the spaces between bytes do no
// harm: "08 96 01" gives three bytes.
Bytes hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

// Qt writes lower-case digits, so strings compared with this result need lower case and one space
// between bytes, such as "0a 02 08 05".
QByteArray spacedHex(const QByteArray& bytes) {
    return bytes.toHex(' ');
}

// What a record's decode does with fields it does not know: read the tag and skip the value.
void skipAllFields(Reader& reader) {
    while (!reader.atEnd()) {
        reader.skip(reader.tag().wireType);
    }
}

// Catches FormatException alone; another exception goes on to the test framework. If the action
// throws nothing, the marker text comes back and the comparison fails with a readable message.
QString formatErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FormatException& error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// A record that writes whatever its test gives it.
class RawRecord final : public Encodable {
public:
    // encode() hands its Writer to this callback, so one class can stand for a nested record of
    // any shape, even an empty one.
    explicit RawRecord(std::function<void(Writer&)> fields) : _fields(std::move(fields)) {}
    void encode(Writer& writer) const override { _fields(writer); }
    nlohmann::ordered_json toJson() const override { return nullptr; }

private:
    std::function<void(Writer&)> _fields;
};

TEST(Reader, ReportsEachFormatErrorWithItsExactText) {
    struct Case {
        const char* name;
        const char* hex;
        std::function<void(Reader&)> read;
        QString message;
    };
    // Reads a bare varint with no tag before it, so these rows count offsets from the varint's own
    // first byte.
    const auto varint = [](Reader& r) { r.varint(); };
    const auto skipFields = [](Reader& r) { skipAllFields(r); };
    const auto stringField = [](Reader& r) {
        r.tag();
        r.string();
    };
    const auto bytesField = [](Reader& r) {
        r.tag();
        r.bytes();
    };
    // Length errors give the position after the bytes already consumed: in "0A 09 61 62 63" tag
    // and length fill offsets 0 and 1, so the text says 2. A field number 0 is reported at the
    // tag's last byte, hence 1 for "80 00", and is checked before the wire type, as "07" shows.
    // Malformed UTF-8 points at the first bad byte: the text starts at 2 and C0 sits at 3.
    const Case cases[] = {
        {"varint of nothing", "", varint, u"Unexpected end at offset 0"_s},
        {"varint cut after two bytes", "80 80", varint, u"Unexpected end at offset 2"_s},
        {"tag without its value", "08", skipFields, u"Unexpected end at offset 1"_s},
        {"eleven-byte varint", "80 80 80 80 80 80 80 80 80 80 01", varint,
         u"Varint longer than ten bytes ending at offset 10"_s},
        {"ten continuation bytes, then the end", "80 80 80 80 80 80 80 80 80 80", varint,
         u"Varint longer than ten bytes ending at offset 10"_s},
        {"over-long varint after a field", "08 01 10 FF FF FF FF FF FF FF FF FF FF 01", skipFields,
         u"Varint longer than ten bytes ending at offset 13"_s},
        {"field number 0, wire type 0", "00", skipFields, u"Invalid field number 0 at offset 0"_s},
        {"field number 0, wire type 7", "07", skipFields, u"Invalid field number 0 at offset 0"_s},
        {"field number 0 in a two-byte tag", "80 00", skipFields,
         u"Invalid field number 0 at offset 1"_s},
        {"field number 0 after a field", "08 01 02", skipFields,
         u"Invalid field number 0 at offset 2"_s},
        {"wire type 3", "0B", skipFields, u"Unknown wire type: 3"_s},
        {"wire type 4", "0C", skipFields, u"Unknown wire type: 4"_s},
        {"wire type 6", "0E 00", skipFields, u"Unknown wire type: 6"_s},
        {"wire type 7", "0F", skipFields, u"Unknown wire type: 7"_s},
        {"string running past the end", "0A 09 61 62 63", stringField,
         u"Length 9 at offset 2 with 3 bytes left"_s},
        {"bytes running past the end", "12 04 00 00 00", bytesField,
         u"Length 4 at offset 2 with 3 bytes left"_s},
        {"negative length", "0A FF FF FF FF FF FF FF FF FF 01", bytesField,
         u"Length -1 at offset 11 with 0 bytes left"_s},
        {"skipped length-delimited running past the end", "1A 05 00", skipFields,
         u"Length 5 at offset 2 with 1 bytes left"_s},
        {"fixed 64-bit with three bytes", "09 01 02 03", skipFields,
         u"Length 8 at offset 1 with 3 bytes left"_s},
        {"fixed 32-bit with no byte", "0D", skipFields,
         u"Length 4 at offset 1 with 0 bytes left"_s},
        {"malformed UTF-8", "0A 04 41 C0 80 42", stringField, u"Malformed UTF-8 at offset 3"_s},
        {"lone surrogate in UTF-8", "0A 03 ED A0 80", stringField,
         u"Malformed UTF-8 at offset 2"_s},
    };
    for (const Case& c : cases) {
        Reader reader(hex(c.hex));
        EXPECT_EQ(formatErrorOf([&] { c.read(reader); }), c.message) << c.name;
    }
}

TEST(Reader, SkipsValuesOfTheFourKnownWireTypes) {
    Reader reader(hex("08 96 01"                   // field 1, varint 150
                      "11 01 02 03 04 05 06 07 08" // field 2, fixed 64-bit
                      "1A 02 AA BB"                // field 3, length-delimited
                      "25 01 02 03 04"             // field 4, fixed 32-bit
                      "28 01"));                   // field 5, varint 1
    std::vector<std::uint64_t> fields;
    while (!reader.atEnd()) {
        const Tag tag = reader.tag();
        fields.push_back(tag.fieldNumber);
        // Field 5 is read, not skipped: getting 1 here proves that the four skips before it ended
        // exactly on the next tag.
        if (tag.fieldNumber == 5) {
            EXPECT_EQ(reader.varint(), 1u);
        } else {
            reader.skip(tag.wireType);
        }
    }
    EXPECT_EQ(fields, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST(Reader, ReadsInt32FromBothNegativeFormsAndKeepsTheLow32Bits) {
    struct Case {
        const char* hex;
        std::int32_t int32;
        std::int64_t int64;
    };
    // A varint holds seven bits per byte, lowest first. "81 80 80 80 10" is 1 + 16 * 2^28 = 2^32 +
    // 1: int64() returns it whole, int32() keeps the low 32 bits, which are 1. The five-byte form
    // of -1 is 2^32 - 1 for int64(), since nothing in the bytes says that it began as a negative
    // int32.
    const Case cases[] = {
        {"00", 0, 0},
        {"96 01", 150, 150},
        {"FF FF FF FF 0F", -1, 0xFFFFFFFF},
        {"FF FF FF FF FF FF FF FF FF 01", -1, -1},
        {"80 80 80 80 F8 FF FF FF FF 01", INT32_MIN, INT32_MIN},
        {"81 80 80 80 10", 1, (std::int64_t{1} << 32) + 1},
        {"FF FF FF FF 07", INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        Reader forInt32(hex(c.hex));
        EXPECT_EQ(forInt32.int32(), c.int32) << c.hex;
        // Even when int32() drops the high bits it has to consume the whole varint, else the next
        // tag would be read from the middle of it.
        EXPECT_TRUE(forInt32.atEnd()) << c.hex;
        Reader forInt64(hex(c.hex));
        EXPECT_EQ(forInt64.int64(), c.int64) << c.hex;
    }
}

TEST(Reader, ReadsAnyNonZeroVarintAsTrue) {
    // The last one is 2^35, whose low 32 bits are all zero; it would read as false if boolean()
    // narrowed the varint before testing it.
    for (const char* digits : {"01", "02", "80 80 80 80 80 01"}) {
        Reader reader(hex(digits));
        EXPECT_TRUE(reader.boolean()) << digits;
    }
    // A zero spread over two bytes is still false: 80 carries a continuation bit but no value
    // bits.
    Reader zero(hex("80 00"));
    EXPECT_FALSE(zero.boolean());
}

TEST(Reader, BytesAndNestedRecordsAreViewsOnTheBuffer) {
    const Bytes payload = hex("0A 03 01 02 03 12 02 08 07");
    Reader reader(payload);
    reader.tag();
    const Bytes field = reader.bytes();
    EXPECT_EQ(field, hex("010203"));
    // Equal addresses prove that bytes() does not copy; the value starts at offset 2, after tag
    // and length.
    EXPECT_EQ(field.data(), payload.data() + 2);
    reader.tag();
    const auto nested = reader.message([&](Reader& inner) {
        // The inner reader works on the same whole buffer, bounded to offsets 7 up to 9, so its
        // positions count from the start of the outer record.
        EXPECT_EQ(inner.buffer().data(), payload.data());
        EXPECT_EQ(inner.position(), 7);
        EXPECT_EQ(inner.end(), 9);
        inner.tag();
        return inner.int32();
    });
    EXPECT_EQ(nested, 7);
    EXPECT_TRUE(reader.atEnd());
}

TEST(Reader, NeverReadsBeyondTheEndOfANestedRecord) {
    // The nested record holds only the tag 08; its value byte lies outside the record.
    Reader reader(hex("0A 01 08 01"));
    reader.tag();
    EXPECT_EQ(formatErrorOf([&] {
                  // The byte at offset 3 would be a complete varint, so a reader bounded by the
                  // buffer instead of the record would skip it without an error.
                  reader.message([](Reader& inner) {
                      skipAllFields(inner);
                      return 0;
                  });
              }),
              u"Unexpected end at offset 3"_s);
}

TEST(Reader, ReadsPackedInt32sAndMapEntries) {
    Reader reader(hex("0A 08 01 FF FF FF FF 0F 96 01" // packed 1, -1, 150
                      "12 00"                         // empty packed range
                      "1A 07 0A 01 6B 12 02 76 31"    // entry k -> v1
                      "1A 03 12 01 76"                // entry without key
                      "1A 05 18 05 0A 01 6B"          // unknown field 3 skipped, key k, no value
                      "1A 00"));                      // empty entry
    QList<std::int32_t> numbers;
    reader.tag();
    reader.packedInt32s(numbers);
    reader.tag();
    // The second range is empty and the list keeps its three numbers, so packedInt32s() does not
    // clear the list it is given.
    reader.packedInt32s(numbers);
    EXPECT_EQ(numbers, (QList<std::int32_t>{1, -1, 150}));
    std::vector<StringMap::Entry> entries;
    while (!reader.atEnd()) {
        // The tag has to be consumed first, as the entry call starts at the length. A missing key
        // or value comes back as an empty string.
        reader.tag();
        entries.push_back(reader.mapStringStringEntry());
    }
    const std::vector<StringMap::Entry> expected{
        {u"k"_s, u"v1"_s}, {QString(), u"v"_s}, {u"k"_s, QString()}, {QString(), QString()}};
    EXPECT_EQ(entries, expected);
}

TEST(Writer, WritesEachFieldTypeInItsWireForm) {
    struct Case {
        const char* name;
        std::function<void(Writer&)> write;
        QByteArray hex;
    };
    // The optional field calls also write zero, false and empty values, as "08 00" shows.
    // 536870911 is 2^29 - 1, the largest field number protobuf allows; with wire type 0 its tag is
    // FFFFFFF8, written as f8 ff ff ff 0f.
    const Case cases[] = {
        {"int32 0", [](Writer& w) { w.optionalInt32Field(1, 0); }, "08 00"},
        {"int32 -1 in five bytes", [](Writer& w) { w.optionalInt32Field(1, -1); },
         "08 ff ff ff ff 0f"},
        {"int32 min", [](Writer& w) { w.optionalInt32Field(2, INT32_MIN); }, "10 80 80 80 80 08"},
        {"int64 -1 in ten bytes", [](Writer& w) { w.optionalInt64Field(1, -1); },
         "08 ff ff ff ff ff ff ff ff ff 01"},
        {"int64 2^53 + 1", [](Writer& w) { w.optionalInt64Field(3, (std::int64_t{1} << 53) + 1); },
         "18 81 80 80 80 80 80 80 10"},
        {"bools", [](Writer& w) { w.optionalBoolField(1, true), w.optionalBoolField(2, false); },
         "08 01 10 00"},
        {"string", [](Writer& w) { w.optionalStringField(2, u"2.0.2"_s); }, "12 05 32 2e 30 2e 32"},
        {"empty string", [](Writer& w) { w.optionalStringField(2, QString()); }, "12 00"},
        {"non-ASCII string", [](Writer& w) { w.optionalStringField(1, u"é😀"_s); },
         "0a 06 c3 a9 f0 9f 98 80"},
        {"bytes", [](Writer& w) { w.optionalBytesField(4, hex("00ff")); }, "22 02 00 ff"},
        {"large field number", [](Writer& w) { w.optionalBoolField(536870911, true); },
         "f8 ff ff ff 0f 01"},
        {"nested record",
         [](Writer& w) {
             w.messageField(1, RawRecord([](Writer& inner) { inner.optionalInt32Field(1, 5); }));
         },
         "0a 02 08 05"},
        {"empty nested record", [](Writer& w) { w.messageField(1, RawRecord([](Writer&) {})); },
         "0a 00"},
        {"repeated records",
         [](Writer& w) {
             const RawRecord one([](Writer& inner) { inner.optionalInt32Field(1, 1); });
             w.repeatedMessages(3, QList<RawRecord>{one, one});
         },
         "1a 02 08 01 1a 02 08 01"},
        {"repeated strings drop empty ones",
         [](Writer& w) {
             // The empty string leaves no trace: three elements give two fields, and a reader
             // cannot tell that one is gone.
             w.repeatedStrings(1, {u"a"_s, QString(), u"b"_s});
         },
         "0a 01 61 0a 01 62"},
        {"packed int32s",
         [](Writer& w) {
             w.packedInt32s(13, {1, 2, 3});
         },
         "6a 03 01 02 03"},
        {"packed negative int32 in five bytes",
         [](Writer& w) {
             // -1 takes five bytes and 300 two (ac 02 is 44 + 2 * 128), so the length prefix is 7.
             w.packedInt32s(2, {-1, 300});
         },
         "12 07 ff ff ff ff 0f ac 02"},
        {"empty packed list writes nothing", [](Writer& w) { w.packedInt32s(13, {}); }, ""},
        {"map entries",
         [](Writer& w) {
             // An entry is a nested record with the key as field 1 and the value as field 2, and
             // an empty one of the two is left out. For the empty key only "12 01 76" remains,
             // hence the length 3.
             w.mapStringStringField(
                 2, StringMap{{u"a"_s, u"b"_s}, {QString(), u"v"_s}, {u"k"_s, QString()}});
         },
         "12 06 0a 01 61 12 01 62 12 03 12 01 76 12 03 0a 01 6b"},
        {"empty map writes nothing", [](Writer& w) { w.mapStringStringField(2, {}); }, ""},
    };
    for (const Case& c : cases) {
        Writer writer;
        c.write(writer);
        EXPECT_EQ(spacedHex(writer.finish()), c.hex) << c.name;
    }
}

TEST(Writer, FinishReturnsTheBytesSoFarAndWritingGoesOn) {
    Writer writer;
    writer.optionalInt32Field(1, 1);
    // Compared only after the second write, to show that later writing does not change bytes
    // already handed out.
    const QByteArray first = writer.finish();
    writer.optionalInt32Field(2, 2);
    EXPECT_EQ(spacedHex(first), "08 01");
    EXPECT_EQ(spacedHex(writer.finish()), "08 01 10 02");
}

TEST(Writer, GrowsAcrossManyFields) {
    Writer writer;
    // The 200 fields come to 600785 bytes: 600000 of text, two length bytes each, one tag byte for
    // fields 1 to 15 and two from 16 on.
    QString text(3000, u'x');
    for (int i = 1; i <= 200; ++i) {
        writer.optionalStringField(i, text);
    }
    const QByteArray bytes = writer.finish();
    Reader reader(bytes);
    int count = 0;
    while (!reader.atEnd()) {
        // EXPECT_EQ evaluates its arguments once, so count goes up by one per field and the
        // numbers must come back as 1, 2, 3 and so on.
        EXPECT_EQ(reader.tag().fieldNumber, static_cast<std::uint64_t>(++count));
        EXPECT_EQ(reader.string(), text);
    }
    EXPECT_EQ(count, 200);
}

TEST(StringMap, KeepsFirstInsertionOrderAndReplacesValuesInPlace) {
    StringMap map;
    map.insert(u"b"_s, u"1"_s);
    map.insert(u"a"_s, u"2"_s);
    // The key b is already there: its value changes to 3, and the size checked below stays 2.
    map.insert(u"b"_s, u"3"_s);
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map, (StringMap{{u"b"_s, u"3"_s}, {u"a"_s, u"2"_s}}));
    EXPECT_EQ(map.value(u"b"_s), u"3"_s);
    EXPECT_EQ(map.value(u"c"_s, u"none"_s), u"none"_s);
    // Asked after value() was called for the same key, so it also shows that the fallback was not
    // inserted.
    EXPECT_FALSE(map.contains(u"c"_s));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
