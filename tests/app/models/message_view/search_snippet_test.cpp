/*
 * Checks how a search result line is shortened so that its hit can be seen, and how it is split
 * into pieces. SearchSnippet::fit cuts the start when the hit lies too far to the right for the
 * width, puts an ellipsis there and moves the ranges along; runs divides a length into hit and
 * plain pieces. Ranges are half-open and count UTF-16 units.
 */
#include "app/core/design/design_text.h"
#include "app/models/message_view/search_snippet.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using SnippetRun = SearchSnippet::Run;

const QString kNeedle = QStringLiteral("needle");

// Places one hit right after the prefix: a prefix of 40 units gives the range 40 to 46.
SearchSnippet::Fitted fitted(const QString& prefix, double maxWidth,
                             const QString& tail = QStringLiteral(" and more words after it")) {
    const QString snippet = prefix + kNeedle + tail;
    const qsizetype at = prefix.size();
    return SearchSnippet::fit(snippet, {{at, at + kNeedle.size()}},
                              designText().resultSnippet.font(), maxWidth);
}

TEST(SearchSnippetTest, HitsNearTheStartOrVisibleAreNeverCut) {
    // Sixteen units of lead-in are kept before a hit, so one that starts at 16 has nothing to cut,
    // even at a width of 10.
    const QString atSixteen = QString(16, u'x');
    const auto early = fitted(atSixteen, 10);
    EXPECT_EQ(early.text, atSixteen + kNeedle + QStringLiteral(" and more words after it"));
    EXPECT_EQ(early.ranges, (std::vector<TextRange>{{16, 22}}));

    const QString atForty = QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh ");
    const auto wide = fitted(atForty, 2000);
    EXPECT_TRUE(wide.text.startsWith(atForty));
    EXPECT_EQ(wide.ranges, (std::vector<TextRange>{{40, 46}}));
    // No hit at all.
    EXPECT_EQ(SearchSnippet::fit(atForty, {}, designText().resultSnippet.font(), 10).text, atForty);
}

TEST(SearchSnippetTest, FarHitsCutTheLineAtAWordShortlyBefore) {
    struct Case {
        QString prefix;
        QString shown; // after the ellipsis, up to the hit
        qsizetype hitStart;
    };
    // The hit starts at 40 in each case, so the cut is looked for from 40 - 16 = 24. In the first
    // case the next word starts at 30, which leaves 10 units, and the ellipsis puts the hit at 11.
    // In the second, 24 is the space itself and the text goes on at 25.
    const Case cases[] = {
        // Position 24 is inside "eeee ": the line starts at the next word.
        {QStringLiteral("aaaa bbbb cccc dddd eeeeeffff gggg hhhh "), QStringLiteral("gggg hhhh "),
         11},
        {QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh "),
         QStringLiteral("ffff gggg hhhh "), 16},
        // The character before 24 is a space: cut right there.
        {QStringLiteral("aaaa bbbb cccc dddd eee ffff gggg hhhhh "),
         QStringLiteral("ffff gggg hhhhh "), 17},
        // No space before the hit: 16 characters of lead-in.
        {QString(40, u'x'), QString(16, u'x'), 17},
        // Position 24 is the second half of a surrogate pair: one later.
        {QString(23, u'x') + QStringLiteral("😀") + QString(15, u'x'), QString(15, u'x'), 16},
    };
    for (const Case& c : cases) {
        const auto fit = fitted(c.prefix, 120);
        EXPECT_EQ(fit.text, QStringLiteral("…") + c.shown + kNeedle +
                                QStringLiteral(" and more words after it"))
            << c.prefix.toStdString();
        EXPECT_EQ(fit.ranges, (std::vector<TextRange>{{c.hitStart, c.hitStart + 6}}))
            << c.prefix.toStdString();
    }
}

TEST(SearchSnippetTest, EveryRangeMovesWithTheCut) {
    const QString snippet = QString(40, u'x') + QStringLiteral("ab cd ab");
    const auto fit =
        SearchSnippet::fit(snippet, {{40, 42}, {46, 48}}, designText().resultSnippet.font(), 80);
    // Cutting 24 units and adding one for the ellipsis moves both ranges left by 23: 40 becomes 17
    // and 46 becomes 23.
    EXPECT_EQ(fit.ranges, (std::vector<TextRange>{{17, 19}, {23, 25}}));
    EXPECT_EQ(fit.text.mid(17, 2), QStringLiteral("ab"));
    EXPECT_EQ(fit.text.mid(23, 2), QStringLiteral("ab"));
}

TEST(SearchSnippetTest, RunsCoverTheTextWithoutEmptyPieces) {
    EXPECT_EQ(SearchSnippet::runs(10, {{0, 2}, {8, 10}}),
              (std::vector<SnippetRun>{{0, 2, true}, {2, 8, false}, {8, 10, true}}));
    EXPECT_EQ(SearchSnippet::runs(10, {{3, 5}}),
              (std::vector<SnippetRun>{{0, 3, false}, {3, 5, true}, {5, 10, false}}));
    EXPECT_EQ(SearchSnippet::runs(4, {}), (std::vector<SnippetRun>{{0, 4, false}}));
    // A length of zero gives no run at all, not one empty run.
    EXPECT_EQ(SearchSnippet::runs(0, {}), std::vector<SnippetRun>{});
    // Hits that touch stay separate runs, and no empty plain run is put between them.
    EXPECT_EQ(SearchSnippet::runs(6, {{0, 3}, {3, 6}}),
              (std::vector<SnippetRun>{{0, 3, true}, {3, 6, true}}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
