// Tile sizes, size and duration texts and middle truncation of message media.

#include "app/models/assets/asset_metrics.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A side passed as nullopt stays missing in the asset, which is how the table below reaches the
// fallback size.
Asset mediaAsset(AssetType type, std::optional<int> width, std::optional<int> height) {
    Asset asset;
    asset.type = type;
    asset.width = width;
    asset.height = height;
    return asset;
}

// One row of the tile table; `what` is printed when a check fails, so it has to tell the rows
// apart.
struct TileCase {
    const char* what;
    AssetType type;
    std::optional<int> width;
    std::optional<int> height;
    double column;
    QSizeF expected;
};

// A picture is scaled down to the limits, then each side is raised to its minimum, 170 by 74.
// 4000x3000 scales by 0.075 to 300x225. 4000x500 scales to 300x37.5 and its height becomes 74.
// 1000x4000 stops at height 380, giving width 95, which becomes 170. Videos stop at height 360, so
// 1080x1920 gives 202.5. Missing or too small dimensions fall back to 240x180, and a column of 120
// then narrows the width alone.
TEST(MediaTileSize, FollowsTheKindLimitsAndTheMinimums) {
    const TileCase cases[] = {
        {"large photo", AssetType::photo, 4000, 3000, 500, {300, 225}},
        {"portrait video", AssetType::video, 1080, 1920, 500, {202.5, 360}},
        {"landscape video", AssetType::video, 1920, 1080, 500, {300, 168.75}},
        {"flat photo raises its height", AssetType::photo, 4000, 500, 500, {300, 74}},
        {"tiny photo is never enlarged", AssetType::photo, 20, 20, 500, {170, 74}},
        {"no dimensions", AssetType::photo, std::nullopt, std::nullopt, 500, {240, 180}},
        {"one side below 10", AssetType::photo, 9, 400, 500, {240, 180}},
        {"narrow column", AssetType::photo, std::nullopt, std::nullopt, 120, {120, 180}},
        {"tall photo stops at 380", AssetType::photo, 1000, 4000, 500, {170, 380}},
        {"sound without size", AssetType::sound, std::nullopt, std::nullopt, 500, {240, 180}},
    };
    for (const TileCase& c : cases) {
        const QSizeF size = mediaTileSize(mediaAsset(c.type, c.width, c.height), c.column);
        EXPECT_DOUBLE_EQ(size.width(), c.expected.width()) << c.what;
        EXPECT_DOUBLE_EQ(size.height(), c.expected.height()) << c.what;
    }
}

TEST(FormatFileSize, UsesBinaryUnitsAndRoundsHalvesUp) {
    // The unit is chosen before rounding, so 1'048'575 bytes stay in KB and read "1024 KB". KB has
    // no decimals, MB and GB have one. 2560 bytes are 2.5 KB and give 3, where rounding halves to
    // even would give 2. Missing, zero and negative sizes give an empty text.
    const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
        {std::nullopt, ""},
        {0, ""},
        {-5, ""},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {2560, "3 KB"},
        {1'048'575, "1024 KB"},
        {1'048'576, "1.0 MB"},
        {8'808'038, "8.4 MB"},
        {1'073'741'824, "1.0 GB"},
        {1'610'612'736, "1.5 GB"},
    };
    for (const auto& [bytes, expected] : cases) {
        // A missing size is printed as -1 in the failure message, since an empty optional must not
        // be dereferenced.
        EXPECT_EQ(formatFileSize(bytes), QString::fromUtf8(expected)) << (bytes ? *bytes : -1);
    }
}

TEST(FormatMediaDuration, PadsSecondsAndShowsHoursOnlyWhenThere) {
    // Fractions of a second are cut off, not rounded: 59'900 ms reads "0:59". Minutes get a
    // leading zero only behind hours, as 3725 s = 1 h + 2 min + 5 s shows.
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {5s, "0:05"},    {65s, "1:05"},      {59'900ms, "0:59"},
        {754s, "12:34"}, {3725s, "1:02:05"}, {0ms, "0:00"},
    };
    for (const auto& [duration, expected] : cases) {
        EXPECT_EQ(formatMediaDuration(duration), QLatin1String(expected)) << duration.count();
    }
}

// 172 is the larger of the first two widths, 120, plus 52. 40 + 52 = 92 is raised to 150, and 900
// is cut to the column. In a column of 100 the minimum wins, so the card may be wider than its
// column.
TEST(FileCardWidth, StaysBetween150AndTheColumn) {
    EXPECT_DOUBLE_EQ(fileCardWidth(100, 120, 500), 172);
    EXPECT_DOUBLE_EQ(fileCardWidth(40, 30, 500), 150);
    EXPECT_DOUBLE_EQ(fileCardWidth(900, 30, 500), 500);
    EXPECT_DOUBLE_EQ(fileCardWidth(900, 30, 100), 150);
}

// One unit per width: the bisection then keeps exactly `maxWidth - 1` units beside "…".
double unitWidth(const QString& text) {
    // The size counts UTF-16 units, so the ellipsis is one unit wide as well.
    return static_cast<double>(text.size());
}

TEST(TruncateMiddle, KeepsBothEndsAroundTheEllipsis) {
    const QString name = QStringLiteral("quarterly-report-final.pdf");
    EXPECT_EQ(truncateMiddle(name, 100, unitWidth), name);
    // Width 18 leaves 17 units beside the ellipsis: nine at the head and eight at the tail, so the
    // odd unit goes to the head.
    EXPECT_EQ(truncateMiddle(name, 18, unitWidth), QStringLiteral("quarterly\u2026inal.pdf"));
    EXPECT_EQ(truncateMiddle(name, 1, unitWidth), QStringLiteral("\u2026"));
    // A width of zero returns the name whole, unlike width 1, which leaves just the ellipsis.
    EXPECT_EQ(truncateMiddle(name, 0, unitWidth), name);
    EXPECT_EQ(truncateMiddle(QString(), 5, unitWidth), QString());
}

TEST(TruncateMiddle, NeverSplitsASurrogatePair) {
    // Four emoji: each two UTF-16 units.
    const QString emoji = QStringLiteral("\U0001F600\U0001F601\U0001F602\U0001F603");
    // Tries each head and tail length that fits into the eight units without overlapping, odd ones
    // included, which fall inside a pair.
    for (int head = 0; head <= emoji.size(); ++head) {
        for (int tail = 0; tail <= emoji.size() - head; ++tail) {
            const QString cut = headTailText(emoji, head, tail);
            for (qsizetype i = 0; i < cut.size(); ++i) {
                if (cut.at(i).isHighSurrogate()) {
                    // Has to stop the test here, because the next line reads the unit at i + 1.
                    ASSERT_LT(i + 1, cut.size()) << head << ' ' << tail;
                    EXPECT_TRUE(cut.at(i + 1).isLowSurrogate()) << head << ' ' << tail;
                }
                // The mirrored check finds a tail that begins with the second half of a pair,
                // which the check above would miss.
                if (cut.at(i).isLowSurrogate()) {
                    ASSERT_GT(i, 0);
                    EXPECT_TRUE(cut.at(i - 1).isHighSurrogate()) << head << ' ' << tail;
                }
            }
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
