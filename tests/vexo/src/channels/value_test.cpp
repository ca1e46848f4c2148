#include "vexo/src/channels/standard_codec.h"
#include "vexo/src/channels/value.h"

#include <gtest/gtest.h>
#include <limits>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Numbers convert between integer and double, while strings and booleans do not count as numbers:
// "3" and true both read as absent. Doubles lose their fraction towards zero, so -3.7 gives -3 and
// not -4. 1e300 lies outside 64 bits and NaN has no integer, so toInt gives nothing for them.
TEST(ChannelValues, ReadNumbersLenientlyAndTruncateDoubles) {
    const struct {
        const char* name;
        Value value;
        std::optional<std::int64_t> asInt;
        std::optional<double> asDouble;
    } cases[] = {
        {"integer", Value(3), 3, 3.0},
        {"whole double", Value(3.0), 3, 3.0},
        {"fraction truncates", Value(3.7), 3, 3.7},
        {"negative fraction truncates towards zero", Value(-3.7), -3, -3.7},
        {"large integer", Value(std::int64_t{1} << 40), std::int64_t{1} << 40,
         static_cast<double>(std::int64_t{1} << 40)},
        {"double beyond 64 bits", Value(1e300), std::nullopt, 1e300},
        {"not a number", Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt,
         std::nullopt},
        {"string", Value("3"), std::nullopt, std::nullopt},
        {"boolean", Value(true), std::nullopt, std::nullopt},
        {"null", Value(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toInt(c.value), c.asInt);
        // The NaN row holds a double but lists no expected one, because NaN would not compare
        // equal to itself; it takes neither branch. Rows without a double must read as absent.
        if (c.asDouble) {
            EXPECT_EQ(toDouble(c.value), c.asDouble);
        } else if (c.value.get<double>() == nullptr) {
            EXPECT_EQ(toDouble(c.value), std::nullopt);
        }
    }
}

// A handle sent as 3.0 still reads as 3, but the number 7 is not turned into the string "7".
TEST(ChannelValues, ArgumentsOfTheWrongKindReadAsAbsent) {
    const Value arguments(ValueMap{{QStringLiteral("handle"), Value(3.0)},
                                   {QStringLiteral("name"), Value(7)},
                                   {QStringLiteral("png"), Value(QByteArray("\x89PNG"))}});
    EXPECT_EQ(intArg(arguments, QStringLiteral("handle")), 3);
    EXPECT_EQ(stringArg(arguments, QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(intArg(arguments, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(bytesArg(arguments, QStringLiteral("png")), QByteArray("\x89PNG"));
    // Arguments that are not a map at all behave like a map without the key.
    EXPECT_EQ(intArg(Value(ValueList{Value(1)}), QStringLiteral("handle")), std::nullopt);
}

// An empty optional adds no entry, which the other side can tell apart from an entry holding null.
// The trip through the codec shows what a receiver would see.
TEST(ChannelValues, OptionalArgumentsWithoutAValueAreLeftOutOfTheMap) {
    ValueMap arguments;
    arguments.insert(QStringLiteral("path"), Value("/tmp/a"));
    arguments.insertIfPresent(QStringLiteral("maxWidth"), std::optional<int>());
    arguments.insertIfPresent(QStringLiteral("maxLongest"), std::optional<int>(640));

    const Value decoded =
        StandardMessageCodec::decode(StandardMessageCodec::encode(Value(arguments)));
    // Stops here if the result is not a map, since the lines below dereference the pointer.
    ASSERT_NE(toMap(decoded), nullptr);
    EXPECT_FALSE(toMap(decoded)->contains(QStringLiteral("maxWidth")));
    EXPECT_EQ(intArg(decoded, QStringLiteral("maxLongest")), 640);
    EXPECT_EQ(toMap(decoded)->size(), 2U);
}

// The entry keeps its position: begin() is still "a", now with 3. Removing and appending it would
// put "b" with 2 in front.
TEST(ChannelValues, InsertingAnExistingKeyReplacesItInPlace) {
    ValueMap map{{QStringLiteral("a"), Value(1)}, {QStringLiteral("b"), Value(2)}};
    map.insert(QStringLiteral("a"), Value(3));
    ASSERT_EQ(map.size(), 2U);
    EXPECT_EQ(*map.begin()->second.get<std::int64_t>(), 3);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
