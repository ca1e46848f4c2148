// Our Writer and Reader against libprotobuf as an independent peer: random field sets written by
// one side are read by the other, field by field.

#include "shared/proto/codec.h"
#include "tests/shared/qt_printers.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <variant>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

namespace pb = google::protobuf;

// Declared ahead because the types refer to each other: a Field can hold a Nested, which holds a
// list of Field.
struct Field;
using Fields = std::vector<Field>;

// The wrapper types say how a value goes on the wire, not just what it holds: Int32 and Fixed32
// both carry 32 bits, yet one becomes a varint and the other four raw bytes. std::visit picks the
// handler by this type.
struct Int32 {
    std::int32_t value;
};
struct Int64 {
    std::int64_t value;
};
struct Bool {
    bool value;
};
struct Text {
    QString value;
};
struct Blob {
    QByteArray value;
};
// Must not be empty: a packed field without values writes nothing on our side, and the one-to-one
// match between list and wire would be lost.
struct Packed {
    QList<std::int32_t> values;
};
struct MapEntry {
    QString key;
    QString value;
};
// The pointer is what lets a Field contain further fields. Copies of a Nested share the same list.
struct Nested {
    std::shared_ptr<Fields> fields;
};
// Written only by libprotobuf; our reader skips them.
struct Fixed32 {
    std::uint32_t value;
};
struct Fixed64 {
    std::uint64_t value;
};

// The same number may occur several times in one record, even with different kinds, so both
// checking functions match fields by position and do not look them up by number.
struct Field {
    int number;
    std::variant<Int32, Int64, Bool, Text, Blob, Packed, MapEntry, Nested, Fixed32, Fixed64> value;
};

// The result depends on the seed and the arguments alone, so a failure can be replayed from its
// seed. How std::uniform_int_distribution maps its draws is up to the standard library, so another
// platform may get other fields from the same seed.
class FieldGenerator {
public:
    explicit FieldGenerator(unsigned seed) : _random(seed) {}

    // depth is the number of nested levels still allowed below this one; withFixed admits the two
    // fixed-width kinds. A count of 0 is possible and gives an empty record.
    Fields fields(int depth, bool withFixed) {
        Fields result;
        const int count = pick(0, 12);
        for (int i = 0; i < count; ++i) {
            result.push_back(field(depth, withFixed));
        }
        return result;
    }

private:
    // Both bounds are included.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }

    // Plain random draws would seldom hit the edges, so three of the four cases aim at them: small
    // values around 0 and around 127/128, where a varint grows to two bytes, then two values at
    // each end of the range. The default is a single 32-bit draw and so not negative.
    std::int64_t anyInt64() {
        switch (pick(0, 3)) {
        case 0:
            return pick(-2, 300);
        case 1:
            return std::numeric_limits<std::int64_t>::min() + pick(0, 1);
        case 2:
            return std::numeric_limits<std::int64_t>::max() - pick(0, 1);
        default:
            return static_cast<std::int64_t>(_random());
        }
    }
    // Keeps the low 32 bits, so the 64-bit edges turn into small values: the minimum gives 0 or 1,
    // the maximum -1 or -2. Large negative numbers come from 32-bit draws with the top bit set.
    std::int32_t anyInt32() { return static_cast<std::int32_t>(anyInt64()); }

    QString text() {
        // ASCII, Latin-1, CJK, a byte order mark and characters outside the BMP.
        static const char32_t ranges[][2] = {
            {0x20, 0x7E}, {0xA0, 0xFF}, {0x4E00, 0x4FFF}, {0xFEFF, 0xFEFF}, {0x1F600, 0x1F64F}};
        QString result;
        const int length = pick(0, 40);
        for (int i = 0; i < length; ++i) {
            // Picking the range first gives all five the same odds, though they hold from 1 to 512
            // characters.
            const auto& range = ranges[pick(0, 4)];
            const auto code =
                static_cast<char32_t>(pick(static_cast<int>(range[0]), static_cast<int>(range[1])));
            // A code beyond FFFF becomes two UTF-16 units here and four bytes in UTF-8, so a text
            // can reach 160 bytes and need a two-byte length prefix.
            result += QString::fromUcs4(&code, 1);
        }
        return result;
    }

    QByteArray blob() {
        // Left unset because the loop below fills every byte. The values include 0 and sequences
        // that are not valid UTF-8.
        QByteArray result(pick(0, 64), Qt::Uninitialized);
        for (char& byte : result) {
            byte = static_cast<char>(pick(0, 255));
        }
        return result;
    }

    Field field(int depth, bool withFixed) {
        // Numbers up to 15 fit a one-byte tag, as 15 << 3 | 5 is 125; from 16 on a tag takes two
        // to five bytes. About one field in four gets such a number.
        const int number = pick(0, 3) == 0 ? pick(16, 536870911) : pick(1, 15);
        // Kinds 0 to 6 always, 7 nested records while depth remains, 8 and 9 fixed widths.
        int kind = pick(0, 9);
        // A kind that is not allowed is drawn again from 0 to 6. At depth 0 this is what ends the
        // recursion.
        if ((kind == 7 && depth == 0) || (kind >= 8 && !withFixed)) {
            kind = pick(0, 6);
        }
        switch (kind) {
        case 0:
            return {number, Int32{anyInt32()}};
        case 1:
            return {number, Int64{anyInt64()}};
        case 2:
            return {number, Bool{pick(0, 1) == 1}};
        case 3:
            return {number, Text{text()}};
        case 4:
            return {number, Blob{blob()}};
        case 5: {
            Packed packed;
            for (int i = pick(1, 20); i > 0; --i) {
                packed.values.append(anyInt32());
            }
            return {number, packed};
        }
        case 6:
            // About a third of the keys and values are left empty on purpose: our Writer omits
            // them, libprotobuf writes them with length 0, and both forms must read as empty.
            return {number,
                    MapEntry{pick(0, 2) ? text() : QString(), pick(0, 2) ? text() : QString()}};
        case 7:
            return {number, Nested{std::make_shared<Fields>(fields(depth - 1, withFixed))}};
        case 8:
            return {number, Fixed32{static_cast<std::uint32_t>(_random())}};
        default:
            // One draw gives 32 bits, so two are joined; the first is widened before the shift to
            // make room for the upper half.
            return {number, Fixed64{(std::uint64_t{_random()} << 32) | _random()}};
        }
    }

    // All draws come from this one engine, so adding or removing a draw anywhere changes what a
    // given seed generates from there on.
    std::mt19937 _random;
};

// Joins lambdas into one callable with an overload per field type. std::visit needs a match for
// each alternative, so a new type in Field's variant does not compile until the visitors handle
// it.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// ---- our side

class FieldsRecord final : public Encodable {
public:
    explicit FieldsRecord(const Fields& fields) : _fields(fields) {}
    void encode(Writer& writer) const override {
        for (const Field& field : _fields) {
            writeField(writer, field);
        }
    }
    nlohmann::ordered_json toJson() const override { return nullptr; }

    static void writeField(Writer& w, const Field& field) {
        const int n = field.number;
        std::visit(Overloaded{
                       [&](const Int32& v) { w.optionalInt32Field(n, v.value); },
                       [&](const Int64& v) { w.optionalInt64Field(n, v.value); },
                       [&](const Bool& v) { w.optionalBoolField(n, v.value); },
                       [&](const Text& v) { w.optionalStringField(n, v.value); },
                       [&](const Blob& v) { w.optionalBytesField(n, v.value); },
                       [&](const Packed& v) { w.packedInt32s(n, v.values); },
                       [&](const MapEntry& v) {
                           // A map of one entry makes one wire field, which keeps the wire in step
                           // with the list.
                           w.mapStringStringField(n, {{v.key, v.value}});
                       },
                       [&](const Nested& v) { w.messageField(n, FieldsRecord(*v.fields)); },
                       [&](const Fixed32&) { FAIL() << "we never write fixed fields"; },
                       [&](const Fixed64&) { FAIL() << "we never write fixed fields"; },
                   },
                   field.value);
    }

private:
    // Only a reference, so the list has to outlive the record; for a nested one, the Nested's
    // pointer keeps it alive during the write.
    const Fields& _fields;
};

// The expected field decides which read call is made, as the wire type cannot tell an Int32 from a
// Bool or a Text from a Blob. A failed ASSERT leaves just the function or lambda it stands in, so
// the tests ask HasFatalFailure() afterwards.
void expectReadByUs(Reader& reader, const Fields& fields) {
    for (const Field& field : fields) {
        ASSERT_FALSE(reader.atEnd());
        const Tag tag = reader.tag();
        ASSERT_EQ(tag.fieldNumber, static_cast<std::uint64_t>(field.number));
        std::visit(Overloaded{
                       [&](const Int32& v) { EXPECT_EQ(reader.int32(), v.value); },
                       [&](const Int64& v) { EXPECT_EQ(reader.int64(), v.value); },
                       [&](const Bool& v) { EXPECT_EQ(reader.boolean(), v.value); },
                       [&](const Text& v) { EXPECT_EQ(reader.string(), v.value); },
                       [&](const Blob& v) { EXPECT_EQ(reader.bytes().toByteArray(), v.value); },
                       [&](const Packed& v) {
                           QList<std::int32_t> values;
                           reader.packedInt32s(values);
                           EXPECT_EQ(values, v.values);
                       },
                       [&](const MapEntry& v) {
                           EXPECT_EQ(reader.mapStringStringEntry(),
                                     StringMap::Entry(v.key, v.value));
                       },
                       [&](const Nested& v) {
                           reader.message([&](Reader& inner) {
                               expectReadByUs(inner, *v.fields);
                               // Bytes left over inside the nested record are reported here, at
                               // their own level.
                               EXPECT_TRUE(inner.atEnd());
                               return 0;
                           });
                       },
                       [&](const Fixed32&) { reader.skip(tag.wireType); },
                       [&](const Fixed64&) { reader.skip(tag.wireType); },
                   },
                   field.value);
    }
}

// ---- libprotobuf's side

std::string utf8(const QString& text) {
    return text.toStdString();
}

void writeWithLibprotobuf(pb::io::CodedOutputStream& out, const Fields& fields);

std::string
serializedWithLibprotobuf(const std::function<void(pb::io::CodedOutputStream&)>& write) {
    std::string bytes;
    {
        // Both streams must be gone before the string is returned: the coded stream gives back
        // unused buffer space when destroyed, and only then does the string have its final size.
        pb::io::StringOutputStream stream(&bytes);
        pb::io::CodedOutputStream out(&stream);
        write(out);
    }
    return bytes;
}

void writeLengthDelimited(pb::io::CodedOutputStream& out, int number, const std::string& bytes) {
    // The cast comes before the shift because 536870911 << 3 does not fit an int but does fit 32
    // unsigned bits. Wire type 2 fills the low three bits: field 1 gives 0A.
    out.WriteTag(static_cast<std::uint32_t>(number) << 3 | 2);
    out.WriteVarint32(static_cast<std::uint32_t>(bytes.size()));
    out.WriteString(bytes);
}

void writeWithLibprotobuf(pb::io::CodedOutputStream& out, const Fields& fields) {
    for (const Field& field : fields) {
        const auto n = static_cast<std::uint32_t>(field.number);
        std::visit(
            Overloaded{
                // int32 as libprotobuf writes it: negative values sign-extended to ten bytes.
                [&](const Int32& v) {
                    out.WriteTag(n << 3);
                    // -1 goes out as nine FF bytes and 01, while our Writer stops after five
                    // bytes, so the peer test covers the long form in Reader::int32().
                    out.WriteVarint32SignExtended(v.value);
                },
                [&](const Int64& v) {
                    out.WriteTag(n << 3);
                    out.WriteVarint64(static_cast<std::uint64_t>(v.value));
                },
                [&](const Bool& v) {
                    out.WriteTag(n << 3);
                    out.WriteVarint32(v.value ? 1 : 0);
                },
                [&](const Text& v) { writeLengthDelimited(out, field.number, utf8(v.value)); },
                [&](const Blob& v) {
                    writeLengthDelimited(out, field.number, v.value.toStdString());
                },
                [&](const Packed& v) {
                    // The length precedes the content, so the values are first serialized into a
                    // string of their own. Nested records below do the same.
                    writeLengthDelimited(out, field.number,
                                         serializedWithLibprotobuf([&](auto& inner) {
                                             for (const std::int32_t value : v.values) {
                                                 inner.WriteVarint32SignExtended(value);
                                             }
                                         }));
                },
                [&](const MapEntry& v) {
                    pb::UnknownFieldSet entry;
                    // Key and value are added even when empty: an empty key becomes "0A 00".
                    entry.AddLengthDelimited(1, utf8(v.key));
                    entry.AddLengthDelimited(2, utf8(v.value));
                    std::string bytes;
                    entry.SerializeToString(&bytes);
                    writeLengthDelimited(out, field.number, bytes);
                },
                [&](const Nested& v) {
                    writeLengthDelimited(out, field.number,
                                         serializedWithLibprotobuf([&](auto& inner) {
                                             writeWithLibprotobuf(inner, *v.fields);
                                         }));
                },
                [&](const Fixed32& v) {
                    // Fixed values follow the tag as raw little-endian bytes without a length,
                    // four for wire type 5 and eight for type 1, so a reader has to derive the
                    // width from the wire type.
                    out.WriteTag(n << 3 | 5);
                    out.WriteLittleEndian32(v.value);
                },
                [&](const Fixed64& v) {
                    out.WriteTag(n << 3 | 1);
                    out.WriteLittleEndian64(v.value);
                },
            },
            field.value);
    }
}

// An UnknownFieldSet needs no schema: it keeps the fields in wire order with number and wire type.
// Nested records stay raw bytes there until the recursive call parses them.
void expectReadByLibprotobuf(const std::string& bytes, const Fields& fields) {
    pb::UnknownFieldSet set;
    ASSERT_TRUE(set.ParseFromString(bytes));
    // Holds only because each Field writes exactly one wire field.
    ASSERT_EQ(set.field_count(), static_cast<int>(fields.size()));
    for (int i = 0; i < set.field_count(); ++i) {
        const pb::UnknownField& got = set.field(i);
        const Field& field = fields[static_cast<size_t>(i)];
        ASSERT_EQ(got.number(), field.number);
        std::visit(Overloaded{
                       [&](const Int32& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_VARINT);
                           // Our five-byte -1 arrives as 4294967295; the cast to 32 bits makes it
                           // -1 again.
                           EXPECT_EQ(static_cast<std::int32_t>(got.varint()), v.value);
                       },
                       [&](const Int64& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_VARINT);
                           EXPECT_EQ(static_cast<std::int64_t>(got.varint()), v.value);
                       },
                       [&](const Bool& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_VARINT);
                           EXPECT_EQ(got.varint() != 0, v.value);
                       },
                       [&](const Text& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_LENGTH_DELIMITED);
                           EXPECT_EQ(got.length_delimited(), utf8(v.value));
                       },
                       [&](const Blob& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_LENGTH_DELIMITED);
                           EXPECT_EQ(got.length_delimited(), v.value.toStdString());
                       },
                       [&](const Packed& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_LENGTH_DELIMITED);
                           const std::string& range = got.length_delimited();
                           pb::io::CodedInputStream in(
                               reinterpret_cast<const std::uint8_t*>(range.data()),
                               static_cast<int>(range.size()));
                           QList<std::int32_t> values;
                           std::uint32_t value = 0;
                           // If a varint cannot be read the loop stops early, and the comparison
                           // below reports the short list.
                           while (in.BytesUntilLimit() != 0 && in.ReadVarint32(&value)) {
                               values.append(static_cast<std::int32_t>(value));
                           }
                           EXPECT_EQ(values, v.values);
                       },
                       [&](const MapEntry& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_LENGTH_DELIMITED);
                           pb::UnknownFieldSet entry;
                           ASSERT_TRUE(entry.ParseFromString(got.length_delimited()));
                           std::string key;
                           std::string value;
                           // Both strings start empty, so a key or value that our Writer left out
                           // equals the empty one expected. Field 1 is the key; another number
                           // counts as the value.
                           for (int k = 0; k < entry.field_count(); ++k) {
                               (entry.field(k).number() == 1 ? key : value) =
                                   entry.field(k).length_delimited();
                           }
                           EXPECT_EQ(key, utf8(v.key));
                           EXPECT_EQ(value, utf8(v.value));
                       },
                       [&](const Nested& v) {
                           ASSERT_EQ(got.type(), pb::UnknownField::TYPE_LENGTH_DELIMITED);
                           expectReadByLibprotobuf(got.length_delimited(), *v.fields);
                       },
                       [&](const Fixed32&) {},
                       [&](const Fixed64&) {},
                   },
                   field.value);
    }
}

TEST(LibprotobufPeer, ReadsWhatOurWriterWrites) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        // Depth 2 allows two nested levels below the top one. Fixed widths stay off because
        // FieldsRecord fails the test when it meets one.
        const Fields fields = FieldGenerator(seed).fields(2, false);
        const QByteArray bytes = FieldsRecord(fields).toBytes();
        // Adds the seed to failures reported during this pass, including those raised inside the
        // helpers.
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectReadByLibprotobuf(bytes.toStdString(), fields);
        // A failed ASSERT ends only the helper; without this check the loop would run on through
        // the remaining seeds. A failed EXPECT does not stop it.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(LibprotobufPeer, WritesWhatOurReaderReads) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        // Fixed kinds are not drawn again here, so a seed can give other fields than in the test
        // above.
        const Fields fields = FieldGenerator(seed).fields(2, true);
        const std::string bytes =
            serializedWithLibprotobuf([&](auto& out) { writeWithLibprotobuf(out, fields); });
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Reader reader(QByteArray::fromStdString(bytes));
        expectReadByUs(reader, fields);
        // expectReadByUs() stops after the last expected field, so extra bytes at the top level
        // would go unnoticed without this.
        EXPECT_TRUE(reader.atEnd());
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
