/*
 * Pins the text forms of id lists: comma-joined decimals, which are parsed back strictly, and a
 * JSON array.
 */
#include "app/core/db/id_lists.h"
#include "shared/net/format_exception.h"

#include <gtest/gtest.h>
#include <set>

using namespace tovik::db;

namespace {
namespace TOVIK_UNITY_ID {

TEST(IdListsTest, DecimalListsRoundTripAndRefuseOtherPieces) {
    EXPECT_EQ(joinDecimals(std::set<std::int64_t>{11, 0, 2}), QStringLiteral("0,2,11"));
    EXPECT_EQ(joinDecimals(std::vector<int>{}), QString());
    EXPECT_EQ(parseDecimals(QStringLiteral("3,10"), "c"), (std::vector<std::int64_t>{3, 10}));
    // Empty text is an empty list, although an empty piece between or after commas is refused
    // below.
    EXPECT_TRUE(parseDecimals(QString(), "c").empty());
    for (const auto& bad : {QStringLiteral("1,,2"), QStringLiteral("1,x"), QStringLiteral("0x10"),
                            QStringLiteral("1,")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(parseDecimals(bad, "c"), proto::FormatException);
    }
}

TEST(IdListsTest, IdSetsBecomeOneJsonArray) {
    EXPECT_EQ(jsonIdArray({}), QStringLiteral("[]"));
    // The last id is 2^53 + 1, which a double cannot hold, so it survives only if ids are written
    // as integers.
    EXPECT_EQ(jsonIdArray({1, -2, 9007199254740993}), QStringLiteral("[1,-2,9007199254740993]"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
