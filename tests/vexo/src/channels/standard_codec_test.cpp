/*
 * Checks the channel codecs from both sides: values and method calls are encoded and read back,
 * and the bytes are compared with literals written out in hex. The round trips cover each kind of
 * value in the table, while the literal layouts catch a mistake that encoder and decoder share.
 * The standard method codec builds its calls and envelopes by writing such values one after
 * another, and the JSON codec carries the same calls and envelopes as text. Malformed input must
 * end in ChannelFormatError, and an error envelope is delivered by throwing PlatformException. The
 * tests share no state, so they can run in any order.
 */
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/channels/standard_codec.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Two hex digits make one byte, so "0301000000" becomes the five bytes 03 01 00 00 00.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Builds a map whose keys can be any Value, such as an integer or null; the brace-initialised maps
// in these tests have string keys. Entries are appended in the order given.
ValueMap mapOf(std::initializer_list<std::pair<Value, Value>> entries) {
    ValueMap map;
    for (const auto& [key, value] : entries) {
        map.append(key, value);
    }
    return map;
}

// Writes each value and reads it back twice, once at offset 0 and once at offset 1. The table sits
// on the edges where the encoding changes form: the limits of 32 and 64 bits, and lengths around
// 253, 254 and 65536, where the size prefix grows.
TEST(StandardMessageCodec, EveryKindOfValueRoundTrips) {
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"int32 max", Value(std::int64_t{std::numeric_limits<std::int32_t>::max()})},
        {"int32 min", Value(std::int64_t{std::numeric_limits<std::int32_t>::min()})},
        {"just beyond int32", Value(std::int64_t{1} << 31)},
        {"int64 min", Value(std::numeric_limits<std::int64_t>::min())},
        {"int64 max", Value(std::numeric_limits<std::int64_t>::max())},
        {"double", Value(-1234.5625)},
        {"double infinity", Value(std::numeric_limits<double>::infinity())},
        {"empty string", Value(QString())},
        {"unicode string", Value(QStringLiteral("héllo 你好 🙂"))},
        {"string starting with a byte-order mark", Value(QStringLiteral("\uFEFFx"))},
        {"string of 253 bytes", Value(QString(253, QLatin1Char('a')))},
        {"string of 254 bytes", Value(QString(254, QLatin1Char('a')))},
        {"string of 65536 bytes", Value(QString(65536, QLatin1Char('b')))},
        {"empty bytes", Value(QByteArray())},
        {"bytes with zeros", Value(QByteArray("\0\1\2\xff", 4))},
        {"int32 list", Value(Int32List{1, -2, std::numeric_limits<std::int32_t>::max()})},
        {"int64 list", Value(Int64List{std::numeric_limits<std::int64_t>::min(), 0, 7})},
        {"float32 list", Value(Float32List{0.5f, -1.25f})},
        {"float64 list", Value(Float64List{0.1, 1e300})},
        {"empty list", Value(ValueList{})},
        {"nested list",
         Value(ValueList{Value(1), Value(ValueList{Value("a"), Value()}), Value(2.5)})},
        {"map in insertion order",
         Value(ValueMap{{QStringLiteral("z"), Value(1)}, {QStringLiteral("a"), Value(true)}})},
        {"map with non-string keys",
         Value(mapOf({{Value(7), Value("seven")}, {Value(), Value(ValueList{})}}))},
        {"record", Value(ValueMap{{QStringLiteral("path"), Value("/tmp/x.png")},
                                  {QStringLiteral("bookmark"), Value(QByteArray(300, '\x42'))},
                                  {QStringLiteral("size"), Value(std::int64_t{5} << 33)},
                                  {QStringLiteral("tags"), Value(ValueList{Value("a")})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Behind a byte, so that the alignment of 64-bit numbers and typed lists is exercised
        // from an odd position too.
        for (const bool shifted : {false, true}) {
            // A fresh buffer for each pass keeps the offset exact: Value(true) takes one byte, so
            // the shifted value starts at offset 1 and its padding differs from the first pass.
            QByteArray bytes;
            if (shifted) {
                StandardMessageCodec::writeValue(bytes, Value(true));
            }
            StandardMessageCodec::writeValue(bytes, c.value);
            CodecReader reader(bytes);
            if (shifted) {
                // The leading byte has to be consumed first, or the comparison below would see
                // true instead of the value under test.
                reader.readValue();
            }
            // The description is cut to 200 characters, since a failure in the row with 65536
            // letters would otherwise flood the output.
            EXPECT_EQ(reader.readValue(), c.value) << describe(c.value).left(200).toStdString();
            // Reaching the end shows that the reader consumed exactly what the writer produced,
            // padding included. A reader that stopped early could still return an equal value.
            EXPECT_TRUE(reader.atEnd());
        }
    }
}

// NaN is not equal to itself, so it cannot sit in the table above, which compares with EXPECT_EQ;
// the decoded double is tested with isnan instead.
TEST(StandardMessageCodec, NotANumberRoundTrips) {
    const Value decoded = StandardMessageCodec::decode(
        StandardMessageCodec::encode(Value(std::numeric_limits<double>::quiet_NaN())));
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and must not run
    // when the result is not a double.
    ASSERT_NE(decoded.get<double>(), nullptr);
    EXPECT_TRUE(std::isnan(*decoded.get<double>()));
}

// Pins the bytes themselves. A value starts with a type byte; numbers are little-endian, so 1 is
// 03 01 00 00 00. Doubles and typed list items are padded to a multiple of their size, counted
// from the start of the message: 1.0 is 06, seven zeros, then eight bytes from offset 8, and
// Int32List{1} is 09 01, two zeros, then the item at offset 4. Plain integers get no padding, even
// in 64 bits. String lengths count UTF-8 bytes, so "é" has length 2.
TEST(StandardMessageCodec, WritesTheKnownByteLayouts) {
    const struct {
        const char* name;
        Value value;
        QByteArray bytes;
    } cases[] = {
        {"null", Value(), hex("00")},
        {"true", Value(true), hex("01")},
        {"false", Value(false), hex("02")},
        {"small integer in 32 bits", Value(1), hex("0301000000")},
        {"negative integer", Value(-2), hex("03feffffff")},
        {"large integer in 64 bits", Value(std::int64_t{1} << 32), hex("040000000001000000")},
        {"double aligned to 8", Value(1.0), hex("0600000000000000000000000000f03f")},
        {"string", Value("hi"), hex("07026869")},
        {"utf-8 string", Value(QStringLiteral("é")), hex("0702c3a9")},
        {"bytes", Value(QByteArray("\x01\x02", 2)), hex("08020102")},
        {"int32 list aligned to 4", Value(Int32List{1}), hex("0901000001000000")},
        {"float64 list aligned to 8", Value(Float64List{1.0}),
         hex("0b01000000000000000000000000f03f")},
        {"list", Value(ValueList{Value(1), Value("a")}),
         hex("0c0203010000000701"
             "61")},
        {"map", Value(ValueMap{{QStringLiteral("a"), Value()}}), hex("0d0107016100")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing as hex makes a mismatch readable in the test output.
        EXPECT_EQ(StandardMessageCodec::encode(c.value).toHex(), c.bytes.toHex());
        // Decoding starts from the literal and not from the encoder's output, so each direction is
        // held to the layout on its own.
        EXPECT_EQ(StandardMessageCodec::decode(c.bytes), c.value);
    }
}

// A size up to 253 is a single byte. From 254 to 65535 it is the marker fe and two bytes, and
// above that the marker ff and four bytes, low byte first. So 254 gives fe fe 00 and 65536 gives
// ff 00 00 01 00. The values 254 and 255 can therefore not stand as one-byte sizes. Each expected
// prefix begins with 08, the type byte of a byte array.
TEST(StandardMessageCodec, WritesSizesInOneThreeOrFiveBytes) {
    const struct {
        int size;
        QByteArray prefix;
    } cases[] = {
        {253, hex("08fd")},
        {254, hex("08fefe00")},
        {65535, hex("08feffff")},
        {65536, hex("08ff00000100")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray bytes = StandardMessageCodec::encode(Value(QByteArray(c.size, 'x')));
        EXPECT_EQ(bytes.left(c.prefix.size()).toHex(), c.prefix.toHex());
        // Nothing follows the content, neither padding nor terminator: 253 bytes take 2 + 253 =
        // 255, and 65536 bytes take 6 + 65536 = 65542.
        EXPECT_EQ(bytes.size(), c.prefix.size() + c.size);
    }
}

// Input that is cut short, unknown, overlong or exaggerated must give ChannelFormatError, not a
// partial value or a read past the end.
TEST(StandardMessageCodec, RefusesMalformedInput) {
    const QByteArray valid =
        StandardMessageCodec::encode(Value(ValueMap{{QStringLiteral("n"), Value(2.5)},
                                                    {QStringLiteral("l"), Value(Int64List{1, 2})},
                                                    {QStringLiteral("s"), Value("text")}}));
    // Tries every proper prefix, the empty one included. The map states its three entries up
    // front, so any cut leaves something owed; with a double, a typed list and strings inside, the
    // cuts also land within padding, numbers and sizes.
    for (qsizetype length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(StandardMessageCodec::decode(valid.left(length)), ChannelFormatError);
    }

    // The claimed counts have to be checked against the bytes that remain: 0c ff ffffffff promises
    // 4294967295 items with one byte left, and the typed list promises five items with nine bytes
    // left. In the last row the bytes pair up as type 0c and count 12, which opens 50,000 lists
    // one inside the next; that has to end in the exception and not in an exhausted stack.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"the retired large-integer type", hex("05")},
        {"an unknown type", hex("0f")},
        {"bytes after the value", hex("0000")},
        {"a list claiming four billion items", hex("0cffffffffff00")},
        {"a map claiming more entries than bytes", hex("0d0500")},
        {"a typed list longer than the message", hex("0a05000000000000000000")},
        {"lists nested too deeply", QByteArray(100'000, '\x0c') + QByteArray(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(StandardMessageCodec::decode(c.bytes), ChannelFormatError);
    }
}

// A call is two values back to back, the method name and the arguments, with no count around them.
// An envelope starts with a plain byte: 00 is followed by the result, 01 by code, message and
// details. So a successful null is 00 00, where the first zero is the status and the second the
// null value.
TEST(StandardMethodCodec, WritesCallsAndEnvelopesInTheKnownLayout) {
    const auto& codec = StandardMethodCodec::instance();
    EXPECT_EQ(codec.encodeMethodCall({QStringLiteral("setTitle"), Value("x")}).toHex(),
              hex("07087365745469746c65070178").toHex());
    EXPECT_EQ(codec.encodeSuccessEnvelope(Value()).toHex(), hex("0000").toHex());
    EXPECT_EQ(codec
                  .encodeErrorEnvelope(PlatformError{QStringLiteral("bad_args"),
                                                     QStringLiteral("key required"), Value()})
                  .toHex(),
              hex("01"
                  "070862"
                  "61645f61726773"
                  "070c"
                  "6b6579207265717569726564"
                  "00")
                  .toHex());
}

// Reads back what the encoder wrote, then feeds the decoder envelopes that it must tolerate or
// refuse.
TEST(StandardMethodCodec, DecodesCallsAndEnvelopes) {
    const auto& codec = StandardMethodCodec::instance();
    const Value arguments(ValueMap{{QStringLiteral("key"), Value("auth_token")}});
    const MethodCall call =
        codec.decodeMethodCall(codec.encodeMethodCall({QStringLiteral("read"), arguments}));
    EXPECT_EQ(call.method, QStringLiteral("read"));
    EXPECT_EQ(call.arguments, arguments);

    // A success envelope yields its result as the return value; an error envelope leaves
    // decodeEnvelope by exception, which is why the loop below needs a try block.
    EXPECT_EQ(codec.decodeEnvelope(codec.encodeSuccessEnvelope(Value(42))), Value(42));

    // The rows cover an error with a message, one without, and one whose details are a map.
    const PlatformError errors[] = {
        {QStringLiteral("not_found"), QStringLiteral("no such file"), Value()},
        {QStringLiteral("cancelled"), std::nullopt, Value()},
        {QStringLiteral("export_failed"), QStringLiteral("disk full"),
         Value(ValueMap{{QStringLiteral("atMs"), Value(1500)}})},
    };
    for (const auto& error : errors) {
        SCOPED_TRACE(error.code.toStdString());
        try {
            codec.decodeEnvelope(codec.encodeErrorEnvelope(error));
            // Without this line a decoder that returned normally would pass the test, since the
            // comparison sits in the catch block.
            ADD_FAILURE() << "no exception";
        } catch (const PlatformException& thrown) {
            EXPECT_EQ(thrown.error(), error);
        }
    }

    // An error envelope with a trailing stack trace, as some hosts send.
    QByteArray withTrace = codec.encodeErrorEnvelope({QStringLiteral("e"), std::nullopt, {}});
    // The trace becomes a fourth value after code, message and details. The envelope must still
    // come out as the host's error, not as malformed input.
    StandardMessageCodec::writeValue(withTrace, Value("at main"));
    EXPECT_THROW(codec.decodeEnvelope(withTrace), PlatformException);

    // In order: nothing at all, a status byte that is neither 00 nor 01, a byte left over after a
    // successful null, and an error whose code is the integer 1 where a string belongs.
    for (const auto& bad : {QByteArray(), hex("02"), hex("0000ff"), hex("01030100000000")}) {
        SCOPED_TRACE(bad.toHex().toStdString());
        EXPECT_THROW(codec.decodeEnvelope(bad), ChannelFormatError);
    }
    // Both values are well formed, but the method name is the integer 1 and not a string.
    EXPECT_THROW(codec.decodeMethodCall(hex("0301000000"
                                            "00")),
                 ChannelFormatError);
}

// The same calls and envelopes as JSON text. Success is an array holding just the result, and
// errors again arrive as PlatformException.
TEST(JsonMethodCodec, CarriesRouteCallsAndEnvelopes) {
    const auto& codec = JsonMethodCodec::instance();
    const QByteArray call =
        codec.encodeMethodCall({QStringLiteral("pushRoute"), Value("tvk://a/XY12")});
    // The text is compared exactly, so compact form and key order matter: "args" comes before
    // "method".
    EXPECT_EQ(call, QByteArray(R"({"args":"tvk://a/XY12","method":"pushRoute"})"));
    const MethodCall decoded = codec.decodeMethodCall(call);
    EXPECT_EQ(decoded.method, QStringLiteral("pushRoute"));
    EXPECT_EQ(decoded.arguments, Value("tvk://a/XY12"));

    const Value result(ValueList{Value(1), Value(2.5), Value(true), Value(),
                                 Value(ValueMap{{QStringLiteral("k"), Value("v")}})});
    EXPECT_EQ(codec.decodeEnvelope(codec.encodeSuccessEnvelope(result)), result);
    // A null result still fills its place in the array; an empty array is refused further down.
    EXPECT_EQ(codec.encodeSuccessEnvelope(Value()), QByteArray("[null]"));

    const PlatformError error{QStringLiteral("bad"), QStringLiteral("why"), Value()};
    try {
        codec.decodeEnvelope(codec.encodeErrorEnvelope(error));
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException& thrown) {
        EXPECT_EQ(thrown.error(), error);
    }

    // Raw bytes have no JSON counterpart, so the failure is raised while encoding, before anything
    // could be sent.
    EXPECT_THROW(codec.encodeMethodCall({QStringLiteral("m"), Value(QByteArray("x"))}),
                 ChannelFormatError);
    // The first is not complete JSON, the second holds no result, and the third has two items
    // where a success has one.
    for (const auto& bad : {QByteArray("{"), QByteArray("[]"), QByteArray("[1,2]")}) {
        EXPECT_THROW(codec.decodeEnvelope(bad), ChannelFormatError);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
