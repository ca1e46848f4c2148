/*
 * Builds small catalogue texts in memory, parses them with EmojiCatalog::parse and compares the
 * resulting groups, glyphs and segment names with tables of expected values. The helpers compose a
 * text from a body plus a chosen number of separator lines, because parse yields groups only when
 * it finds at least three separators. One test then looks up glyphs inside ordinary text, and the
 * last loads the packaged asset, whose result is kept in state shared by the whole process.
 */
#include "app/models/emoji/emoji_catalog.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

const QString kSeparator = QString(41, QLatin1Char('='));

// The newline after the body puts the first separator on a line of its own. With separators = 0
// the result is the body and that newline, which parse turns into no groups.
QString withSeparators(const QString& body, int separators) {
    QString text = body + QLatin1Char('\n');
    for (int i = 0; i < separators; ++i) {
        text += kSeparator + QStringLiteral("\nnote\n");
    }
    return text;
}

// Section i holds the single glyph "gi", so the first glyph of the last group tells which section
// was read last. The two blank lines from the triple newline are what divides one section from the
// next.
QString sections(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out.append(QStringLiteral("\"g%1\",").arg(i));
    }
    return out.join(QStringLiteral("\n\n\n"));
}

QStringList segmentsOf(const EmojiCatalog& catalog) {
    QStringList names;
    for (const EmojiGroup& group : catalog.groups()) {
        names.append(emojiSegmentText(group.segment));
    }
    return names;
}

TEST(EmojiCatalogParse, SeparatorsAndSections) {
    struct Case {
        const char* name;
        QString text;
        int groups;
        QString firstOfLast;
    };
    // In the five-separator case the text is three sections, one separator, two more sections and
    // four separators. The expected 3 groups ending in g2 show that sections after the first
    // separator are not added.
    const Case cases[] = {
        {"two separators: no catalogue", withSeparators(sections(8), 2), 0, {}},
        {"three separators", withSeparators(sections(8), 3), 8, "g7"},
        {"five separators, only the part before the first counts",
         withSeparators(sections(3), 1) + sections(2) + withSeparators(QString(), 4), 3, "g2"},
        {"nine sections: the ninth is ignored", withSeparators(sections(9), 3), 8, "g7"},
        {"five sections: people to travelAndPlaces", withSeparators(sections(5), 3), 5, "g4"},
        {"CR LF line ends", withSeparators(sections(2), 3).replace("\n", "\r\n"), 2, "g1"},
        {"separator inside a line still splits",
         QStringLiteral("\"a\",x") + kSeparator + kSeparator + kSeparator + QStringLiteral("y"), 1,
         "a"},
        {"no separators", sections(8), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmojiCatalog catalog = EmojiCatalog::parse(c.text);
        // A wrong count must stop the test here, since back() on an empty list of groups is
        // undefined.
        ASSERT_EQ(int(catalog.groups().size()), c.groups);
        if (c.groups > 0) {
            EXPECT_EQ(catalog.groups().back().glyphs.front(), c.firstOfLast);
        }
    }
    EXPECT_EQ(segmentsOf(EmojiCatalog::parse(withSeparators(sections(5), 3))),
              (QStringList{"EmojiSegment.people", "EmojiSegment.animalsAndNature",
                           "EmojiSegment.foodAndDrink", "EmojiSegment.activityAndSport",
                           "EmojiSegment.travelAndPlaces"}));
}

TEST(EmojiCatalogParse, FirstLineKeepsAllLaterLinesTheirFirstEntry) {
    struct Case {
        const char* name;
        QString section;
        QStringList glyphs;
    };
    // The first line gives every entry and later lines only their first. Thus A,B then C,D,E then
    // F,G yields A, B, C, F. Entries are cut at commas and lines at a comma followed by a line
    // end, so a missing comma joins two lines and the newline stays inside the glyph.
    const Case cases[] = {
        {"2, then 3 and 2 entries",
         "\"A\",\"B\",\n\"C\",\"D\",\"E\",\n\"F\",\"G\",",
         {"A", "B", "C", "F"}},
        {"one glyph per line", "\"A\",\n\"B\",\n\"C\",", {"A", "B", "C"}},
        {"a first line without its comma runs into the next, which is kept whole",
         "\"A\",\"B\"\n\"C\",\"D\",\n\"E\",\"F\",",
         {"A", "B\n\"C", "D", "E"}},
        {"so does a later line, but only its first entry counts",
         "\"A\",\n\"B\"\n\"C\",\"D\",\n\"E\",",
         {"A", "B\n\"C", "E"}},
        {"blanks and empty entries", "  \"A\" , , \"B\",\n  \"C\" ,\"D\"", {"A", "B", "C"}},
        {"quotes anywhere are dropped", "\"A\"\"\",", {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmojiCatalog catalog = EmojiCatalog::parse(withSeparators(c.section, 3));
        ASSERT_EQ(catalog.groups().size(), 1u);
        QStringList expected = c.glyphs;
        // The expected lists keep the inner quote of the joined entry, so that it reads like the
        // input. It is removed here because parse drops quotes wherever they stand: B\n"C becomes
        // B\nC.
        for (QString& glyph : expected) {
            glyph.remove(QLatin1Char('"'));
        }
        EXPECT_EQ(catalog.groups().front().glyphs, expected);
    }
}

TEST(EmojiCatalog, GlyphsInTextByGraphemeCluster) {
    const EmojiCatalog catalog = EmojiCatalog::parse(withSeparators(
        QStringLiteral("\"😀\",\n\"👍\",\n\"👨‍👩‍👧\",\n\"🇨🇳\",\n\"❤️\","),
        3));
    struct Case {
        const char* name;
        QString text;
        QStringList glyphs;
    };
    // Matching takes whole grapheme clusters. A thumbs-up with a skin tone is one cluster that
    // differs from the plain thumbs-up in the catalogue, so it gives nothing instead of falling
    // back to the base glyph.
    const Case cases[] = {
        {"twice and once, letters between", "a😀b👍c😀d", {"😀", "👍"}},
        {"order of first appearance", "👍😀👍", {"👍", "😀"}},
        {"a family sequence is one glyph, not its members",
         "x👨‍👩‍👧",
         {"👨‍👩‍👧"}},
        {"a flag", "🇨🇳!", {"🇨🇳"}},
        {"a variant missing from the catalogue", "👍🏽 ❤", {}},
        {"plain text", "hello", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalog.glyphsIn(c.text), c.glyphs);
    }
}

TEST(EmojiCatalog, LoadsThePackagedAssetOnce) {
    const auto first = test::runTask(EmojiCatalog::load());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->groups().size(), 8u);
    EXPECT_EQ(first->groups().front().glyphs.front(), QStringLiteral("😀"));
    EXPECT_EQ(EmojiCatalog::loaded(), first);
    // Comparing the two results, not their contents, shows that the second load hands back the
    // stored catalogue.
    EXPECT_EQ(test::runTask(EmojiCatalog::load()), first) << "stored, not read again";
}

} // namespace TOVIK_UNITY_ID
} // namespace
