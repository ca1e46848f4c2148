/*
 * Checks how a hex seed and a moment in time become the host name of the day, and the base32
 * encoding offered by the same header. A fixed seed and date pin the result, which must depend on
 * the local calendar day alone and be absent when the seed cannot be read.
 */
#include "app/core/config/daily_host.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

const QString kSeed = QStringLiteral("00112233445566778899aabbccddeeff");

TEST(DailyHost, KnownSeedAndDate) {
    const QDateTime noon(QDate(2024, 1, 2), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(dailyHostnameFromHexSeed(kSeed, noon), QStringLiteral("6gyp7nu77i5o.com"));
}

TEST(DailyHost, ChangesAtLocalMidnightNotUtcMidnight) {
    // The tests run at UTC+8: local midnight of 2 January is 16:00 UTC on 1 January.
    const QDateTime beforeLocalMidnight(QDate(2024, 1, 1), QTime(15, 59, 59), QTimeZone::utc());
    const QDateTime afterLocalMidnight(QDate(2024, 1, 1), QTime(16, 0), QTimeZone::utc());
    // The two moments are one second apart on the same UTC date, so only a change of local day can
    // make the names differ.
    EXPECT_NE(dailyHostnameFromHexSeed(kSeed, beforeLocalMidnight),
              QStringLiteral("6gyp7nu77i5o.com"));
    EXPECT_EQ(dailyHostnameFromHexSeed(kSeed, afterLocalMidnight),
              QStringLiteral("6gyp7nu77i5o.com"));
}

TEST(DailyHost, EmptyOrNonHexSeedGivesNothing) {
    const QDateTime now(QDate(2024, 1, 2), QTime(12, 0), Qt::LocalTime);
    // "abc" has an odd number of digits and "00 11" contains a space; neither is skipped over or
    // padded.
    for (const auto* seed : {"", "xyz", "abc", "00 11"}) {
        EXPECT_FALSE(dailyHostnameFromHexSeed(QString::fromLatin1(seed), now).has_value()) << seed;
    }
}

TEST(Base32, Rfc4648VectorsInLowerCaseWithoutPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "my"},
        {"fo", "mzxq"},
        {"foo", "mzxw6"},
        {"foob", "mzxw6yq"},
        {"fooba", "mzxw6ytb"},
        {"foobar", "mzxw6ytboi"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(base32LowerNoPadding(QByteArray(input)), QString::fromLatin1(expected)) << input;
    }
    // 16 bytes are 128 bits; at five bits a character that takes 25.6, rounded up to 26.
    EXPECT_EQ(base32LowerNoPadding(QByteArray(16, '\xff')).size(), 26);
}

} // namespace TOVIK_UNITY_ID
} // namespace
