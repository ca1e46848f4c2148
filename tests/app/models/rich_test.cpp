/*
 * Checks rich text: how marks and links over a string become runs, and how the result is drawn,
 * edited or copied. The constructor takes text, entities and found links, can first rewrite bot
 * markup, and resolves overlaps into runs of equal flags. After that buildSpans makes styled
 * pieces for display, editableSpan makes pieces for text being composed, and plainText names link
 * addresses. Source offsets are half-open and count UTF-16 units; buildSpans also returns ranges
 * in the displayed text, which are shifted by pads.
 */
#include "app/models/rich.h"
#include "tests/app/models/fake_link_finder.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <map>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using Type = TextSpanDecorationType;
using test::ScopedLinkFinder;

// An empty list says that there are no links, so Rich does not call the link finder. Leaving the
// argument out would start a search and make these tests depend on the finder.
const QList<UrlMatch> kNoLinks;

// One line per run: "start-end", then ":" and the flags as letters (m mention, b bold, i italic,
// u underline, s strikethrough, l link, c monospace), " L<n>" for the n-th distinct link and
// " #rrggbb" for an emoji colour.
QStringList runsOf(const Rich& rich) {
    // Keyed by the link object, not its address, so two links to one address get different numbers
    // while the split runs of one link share theirs.
    std::map<const RichLink*, int> linkNumbers;
    QStringList out;
    for (const Rich::Run& run : rich.runs()) {
        QString line = QStringLiteral("%1-%2").arg(run.start).arg(run.end);
        QString flags;
        // The order here fixes the order of the letters, so a bold mention reads "mb" and a bold
        // link "bl".
        const std::pair<Rich::Flag, char> letters[] = {
            {Rich::mention, 'm'},   {Rich::bold, 'b'},          {Rich::italic, 'i'},
            {Rich::underline, 'u'}, {Rich::strikethrough, 's'}, {Rich::link, 'l'},
            {Rich::monospace, 'c'}};
        for (const auto& [flag, letter] : letters) {
            if ((run.flags & flag) != 0) {
                flags += QLatin1Char(letter);
            }
        }
        if (!flags.isEmpty()) {
            line += u':' + flags;
        }
        if (run.link) {
            // The size is taken before the insert, so the first link gets 0. A link seen before
            // keeps its number, because emplace leaves an existing entry alone.
            const auto [it, added] =
                linkNumbers.emplace(run.link.get(), static_cast<int>(linkNumbers.size()));
            line += QStringLiteral(" L%1").arg(it->second);
        }
        if (run.color) {
            line += u' ' + run.color->name();
        }
        out.append(line);
    }
    return out;
}

QStringList lines(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

UrlMatch webMatch(int start, int end, const char* url) {
    return UrlMatch{start, end, QString::fromUtf8(url), UrlMatchKind::web};
}

// A new run starts wherever the set of flags changes: the mention over 0 to 3 is cut in three by
// the bold B and the italic I. The bot command sets no flag, so the last run goes from 9 to 11
// without a break.
TEST(RichTest, EntitiesOfEveryKindSetTheirFlags) {
    const Rich rich(QStringLiteral("B I U S M C"),
                    {TextSpanEntity::decoration(0, 1, Type::bold),
                     TextSpanEntity::decoration(2, 3, Type::italic),
                     TextSpanEntity::decoration(4, 5, Type::underline),
                     TextSpanEntity::decoration(6, 7, Type::strikethrough),
                     TextSpanEntity::decoration(8, 9, Type::monospace),
                     TextSpanEntity::decoration(10, 11, Type::botCommand),
                     TextSpanEntity::mention(0, 3, 7)},
                    kNoLinks);
    EXPECT_EQ(runsOf(rich), lines({"0-1:mb", "1-2:m", "2-3:mi", "3-4", "4-5:u", "5-6", "6-7:s",
                                   "7-8", "8-9:c", "9-11"}));
    // Empty text has no runs, not one empty run.
    EXPECT_TRUE(Rich(QString()).runs().empty());
}

TEST(RichTest, TypedMentionsStartTheTextOrFollowWhiteSpace) {
    struct Case {
        const char* text;
        QStringList runs;
    };
    // A typed mention needs an @ at the start or after white space, and then a name. The wide
    // blank U+3000 counts as white space while U+0085 does not, and the Chinese letters here do
    // not make a name. In the row with the emoji, its two units and the space put the @ at 3.
    const Case cases[] = {
        {"@xyz hi", lines({"0-4:m", "4-7"})},
        {"mail a@b.com", lines({"0-12"})},
        {"hi @x_1!", lines({"0-3", "3-7:m", "7-8"})},
        {"@中文", lines({"0-3"})},
        {"(@abc", lines({"0-5"})},
        {"\u3000@abc", lines({"0-1", "1-5:m"})},
        {"\u0085@abc", lines({"0-5"})},
        {"@abc@def", lines({"0-4:m", "4-8"})},
        {"😀 @abc", lines({"0-3", "3-7:m"})},
        {"@", lines({"0-1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(runsOf(Rich(QString::fromUtf8(c.text), {}, kNoLinks)), c.runs);
    }
}

TEST(RichTest, FoundLinksGiveWayToMentionsMonospaceAndLinkEntities) {
    struct Case {
        const char* why;
        const char* text;
        TextSpanEntities entities;
        QList<UrlMatch> links;
        QStringList runs;
    };
    // A found link is dropped whole when it overlaps something stronger: in the first row the
    // match 2 to 13 meets monospace at 2 to 5, and 5 to 13 ends up plain too. A link entity
    // instead loses just the covered part and keeps both ends. In the last row the entity ranges
    // are cut to the text, while the match that runs past the end leaves no link.
    const Case cases[] = {
        {"a found link over monospace is no link at all",
         "x example.com",
         {TextSpanEntity::decoration(2, 5, Type::monospace)},
         {webMatch(2, 13, "http://example.com")},
         lines({"0-2", "2-5:c", "5-13"})},
        {"a found link over a typed mention is no link at all",
         "@bob.com",
         {},
         {webMatch(1, 8, "http://bob.com")},
         lines({"0-4:m", "4-8"})},
        {"a link entity is a link only outside monospace",
         "ab cd ef",
         {TextSpanEntity::link(0, 8, QStringLiteral("https://x.io")),
          TextSpanEntity::decoration(3, 5, Type::monospace)},
         {},
         lines({"0-3:l L0", "3-5:c", "5-8:l L0"})},
        {"a found link over a link entity is dropped, the next one lands",
         "a.io b.io",
         {TextSpanEntity::link(0, 4, QStringLiteral("https://a.io"))},
         {webMatch(0, 4, "http://a.io"), webMatch(5, 9, "http://b.io")},
         lines({"0-4:l L0", "4-5", "5-9:l L1"})},
        {"a later link entity overwrites an earlier one",
         "abcdef",
         {TextSpanEntity::link(0, 4, QStringLiteral("https://1.io")),
          TextSpanEntity::link(2, 6, QStringLiteral("https://2.io"))},
         {},
         lines({"0-2:l L0", "2-6:l L1"})},
        {"adjacent links to one address stay two links",
         "abcd",
         {TextSpanEntity::link(0, 2, QStringLiteral("https://x.io")),
          TextSpanEntity::link(2, 4, QStringLiteral("https://x.io"))},
         {},
         lines({"0-2:l L0", "2-4:l L1"})},
        {"e-mail, phone and odd hosts are not shown as links",
         "a@b.com 030123 notes.txt go.dev",
         {},
         {{0, 7, QStringLiteral("mailto:a@b.com"), UrlMatchKind::email},
          {8, 14, QStringLiteral("tel:030123"), UrlMatchKind::phone},
          webMatch(15, 24, "http://notes.txt"),
          webMatch(25, 31, "http://go.dev")},
         lines({"0-25", "25-31:l L0"})},
        {"offsets count UTF-16 units around emoji and Chinese",
         "😀看 go.dev 吧",
         {TextSpanEntity::decoration(3, 9, Type::bold)},
         {webMatch(4, 10, "http://go.dev")},
         lines({"0-3", "3-4:b", "4-9:bl L0", "9-10:l L0", "10-12"})},
        {"entities and links beyond the text are clipped",
         "abc",
         {TextSpanEntity::decoration(-3, 2, Type::bold),
          TextSpanEntity::decoration(2, 99, Type::italic)},
         {webMatch(1, 40, "http://x.com")},
         lines({"0-2:b", "2-3:i"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // In the row with emoji and Chinese, the emoji takes units 0 to 2 and the character after
        // it 2 to 3. The match at 4 to 10 therefore fits the address, and bold from 3 to 9 splits
        // it at 9.
        EXPECT_EQ(runsOf(Rich(QString::fromUtf8(c.text), c.entities, c.links)), c.runs);
    }
}

TEST(RichTest, LinkRunsOfOneLinkShareOneObject) {
    const Rich rich(QStringLiteral("ab cd ef"),
                    {TextSpanEntity::link(0, 8, QStringLiteral("https://x.io")),
                     TextSpanEntity::decoration(3, 5, Type::monospace)},
                    kNoLinks);
    ASSERT_EQ(rich.runs().size(), 3u);
    // Monospace cuts the link in two, yet both runs point to one object that holds the whole range
    // 0 to 8. Comparing pointers thus tells one split link from two neighbours with the same
    // address.
    EXPECT_EQ(rich.runs()[0].link.get(), rich.runs()[2].link.get());
    EXPECT_EQ(rich.runs()[0].link->start, 0);
    EXPECT_EQ(rich.runs()[0].link->end, 8);
    EXPECT_EQ(rich.runs()[0].link->url, QStringLiteral("https://x.io"));
}

TEST(RichTest, StatusEmojiHaveColoursOfTheirOwn) {
    struct Case {
        const char* text;
        QStringList runs;
    };
    // Neighbouring emoji of one colour join into one run even if they differ: two emoji of two
    // units each give 0 to 4. An emoji without a colour of its own, as in the last row, stays
    // apart from the coloured one after it.
    const Case cases[] = {
        {"✅ ok ❌", lines({"0-1 #16a34a", "1-5", "5-6 #dc2626"})},
        {"🤖🤖x", lines({"0-4 #2563eb", "4-5"})},
        {"📋🔗", lines({"0-4 #2563eb"})},
        {"😀✅", lines({"0-2", "2-3 #16a34a"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(runsOf(Rich(QString::fromUtf8(c.text), {}, kNoLinks)), c.runs);
    }
    // Lone surrogates are looked up as themselves and colour nothing.
    const QString lone = QStringLiteral("a") + QChar(0xD83E) + QStringLiteral("b") + QChar(0xDD16);
    // The two halves are kept apart by a letter and so form no pair; the four units stay one plain
    // run.
    EXPECT_EQ(runsOf(Rich(lone, {}, kNoLinks)), lines({"0-4"}));
}

TEST(RichTest, BotMarkupBecomesEntities) {
    struct Case {
        QString text;
        QString plain;
        TextSpanEntities entities;
    };
    // These private-use characters mark off the inner part of a mention: after "@[" come the name,
    // U+E006, digits, U+E007 and then the uid in round brackets.
    const QChar nameEnd(0xE006);
    const QChar tagEnd(0xE007);
    // Entity offsets count in the rewritten text: the bold b sits at 4 to 5 in the source, but
    // dropping the two asterisks before it makes that 2 to 3. Empty bold, an unclosed pair and a
    // mention without digits between the marks are left as written. The long row of nines is too
    // big for 64 bits, so it makes no entity.
    const Case cases[] = {
        {QStringLiteral("a **b** c"),
         QStringLiteral("a b c"),
         {TextSpanEntity::decoration(2, 3, Type::bold)}},
        {QStringLiteral("****"), QStringLiteral("****"), {}},
        {QStringLiteral("a **b"), QStringLiteral("a **b"), {}},
        {QStringLiteral("**x** **y**"),
         QStringLiteral("x y"),
         {TextSpanEntity::decoration(0, 1, Type::bold),
          TextSpanEntity::decoration(2, 3, Type::bold)}},
        {QStringLiteral("😀**粗体**"),
         QStringLiteral("😀粗体"),
         {TextSpanEntity::decoration(2, 4, Type::bold)}},
        {QStringLiteral("**a\nb**"),
         QStringLiteral("a\nb"),
         {TextSpanEntity::decoration(0, 3, Type::bold)}},
        {QStringLiteral("@[Xy") + nameEnd + u'1' + tagEnd + QStringLiteral("](42) hi"),
         QStringLiteral("@Xy hi"),
         {TextSpanEntity::mention(0, 3, 42)}},
        {QStringLiteral("hi @[张三") + nameEnd + QStringLiteral("12") + tagEnd +
             QStringLiteral("](7)**!**"),
         QStringLiteral("hi @张三!"),
         {TextSpanEntity::mention(3, 6, 7), TextSpanEntity::decoration(6, 7, Type::bold)}},
        // A uid that does not fit still rewrites the name, without a mention.
        {QStringLiteral("@[Xy") + nameEnd + u'1' + tagEnd +
             QStringLiteral("](99999999999999999999)"),
         QStringLiteral("@Xy"),
         {}},
        // Incomplete markup stays as written.
        {QStringLiteral("@[X]y") + nameEnd + u'1' + tagEnd + QStringLiteral("](42)"),
         QStringLiteral("@[X]y") + nameEnd + u'1' + tagEnd + QStringLiteral("](42)"),
         {}},
        {QStringLiteral("@[Xy") + nameEnd + tagEnd + QStringLiteral("](42)"),
         QStringLiteral("@[Xy") + nameEnd + tagEnd + QStringLiteral("](42)"),
         {}},
        {QStringLiteral("@[Xy") + nameEnd + u'1' + tagEnd + QStringLiteral("](42"),
         QStringLiteral("@[Xy") + nameEnd + u'1' + tagEnd + QStringLiteral("](42"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const EntityText parsed = Rich::parseBotMarkup(c.text);
        EXPECT_EQ(parsed.text, c.plain);
        EXPECT_EQ(parsed.entities, c.entities);
    }
}

TEST(RichTest, ParsedBotTextLooksForItsLinksAnew) {
    // The finder has to be in place before Rich is built, because the constructor calls it.
    ScopedLinkFinder finder(
        {{QStringLiteral("go.dev"), UrlMatchKind::web, QStringLiteral("http://go.dev")}});
    const QString text = QStringLiteral("a **b** @[N") + QChar(0xE006) + QStringLiteral("1") +
                         QChar(0xE007) + QStringLiteral("](5) go.dev");
    // The links given for the marked-up text would be wrong for the rewritten one.
    const Rich rich(text, {TextSpanEntity::decoration(0, 1, Type::italic)},
                    QList<UrlMatch>{webMatch(0, 3, "http://wrong.com")}, true);
    EXPECT_EQ(rich.text(), QStringLiteral("a b @N go.dev"));
    // Given entities come first, then those made from the markup. The italic span lies before the
    // first asterisk, so its offsets hold in both texts.
    EXPECT_EQ(rich.entities(), (TextSpanEntities{TextSpanEntity::decoration(0, 1, Type::italic),
                                                 TextSpanEntity::decoration(2, 3, Type::bold),
                                                 TextSpanEntity::mention(4, 6, 5)}));
    // The link is found at 7 to 13 of the rewritten text, and the match passed to the constructor,
    // 0 to 3, leaves no trace.
    EXPECT_EQ(runsOf(rich), lines({"0-1:i", "1-2", "2-3:b", "3-4", "4-6:m", "6-7", "7-13:l L0"}));
    EXPECT_EQ(finder.lastText(), rich.text());
}

TEST(RichTest, LooksForLinksOnlyWhenNoneAreGiven) {
    ScopedLinkFinder finder(
        {{QStringLiteral("example.com"), UrlMatchKind::web, QStringLiteral("http://example.com")}});
    const Rich given(QStringLiteral("see example.com"), {}, kNoLinks);
    EXPECT_EQ(finder.calls(), 0);
    EXPECT_EQ(runsOf(given), lines({"0-15"}));

    const Rich found(QStringLiteral("see example.com"));
    // The call is counted before the runs are read, so the search belongs to the constructor and
    // not to a later step.
    EXPECT_EQ(finder.calls(), 1);
    EXPECT_EQ(runsOf(found), lines({"0-4", "4-15:l L0"}));
    EXPECT_EQ(found.runs()[1].link->url, QStringLiteral("http://example.com"));
}

// The bubble's base style: body text in black.
SpanStyle bubbleStyle() {
    return SpanStyle{designText().body, QColor(Qt::black)};
}

const QColor kLinkColor(0x25, 0x63, 0xEB);

// Pads keep a place in the list under a label, so an index here is also the index in the spans.
QStringList textsOf(const RichSpans& spans) {
    QStringList out;
    for (const DisplaySpan& span : spans.spans) {
        out.append(span.isPad ? QStringLiteral("<pad>") : span.text);
    }
    return out;
}

TEST(RichSpansTest, RunsAreStyledByTheirFlags) {
    const Rich rich(QStringLiteral("b i u s c @x L"),
                    {TextSpanEntity::decoration(0, 1, Type::bold),
                     TextSpanEntity::decoration(2, 3, Type::italic),
                     TextSpanEntity::decoration(4, 5, Type::underline),
                     TextSpanEntity::decoration(6, 7, Type::strikethrough),
                     TextSpanEntity::decoration(8, 9, Type::monospace),
                     TextSpanEntity::link(13, 14, QStringLiteral("https://l.io"))},
                    kNoLinks);
    const SpanStyle base = bubbleStyle();
    const RichSpans out = rich.buildSpans(kLinkColor, base);
    ASSERT_EQ(textsOf(out),
              lines({"b", " ", "i", " ", "u", " ", "s", " ", "<pad>", "c", " ", "@x", " ", "L"}));
    // Starts from the base style, applies one change and compares the whole style, so a change
    // that was not asked for fails as well.
    auto expect = [&](std::size_t index, auto change) {
        SpanStyle style = base;
        change(style);
        EXPECT_EQ(out.spans[index].style, style) << "span " << index;
    };
    expect(0, [](SpanStyle& s) { s.text.weight = 700; });
    expect(1, [](SpanStyle&) {});
    expect(2, [](SpanStyle& s) { s.italic = true; });
    expect(4, [](SpanStyle& s) { s.underline = true; });
    expect(6, [](SpanStyle& s) { s.lineThrough = true; });
    expect(8, [](SpanStyle& s) { s.text = designText().monoRunPad(s.text); });
    expect(9, [](SpanStyle& s) {
        s.text = designText().monoRun(s.text);
        s.text.letterSpacing += 4; // its only character is the line's last
    });
    expect(11, [](SpanStyle& s) { s.color = kLinkColor; });
    // A link entity is coloured and underlined, whereas the typed mention above just gets the
    // colour.
    expect(13, [](SpanStyle& s) {
        s.color = kLinkColor;
        s.underline = true;
    });
    EXPECT_TRUE(out.spans[8].isPad);
    // Boxes count in the displayed text, where a pad takes one place. Monospace starts at 8, so
    // the pad is at 8, the c at 9, and the box ends at 10.
    EXPECT_EQ(out.monoBoxes, (std::vector<TextRange>{{8, 10}}));
}

TEST(RichSpansTest, MonospaceLinesGetAPadAndABoxAroundTheirText) {
    struct Case {
        const char* why;
        QString text;
        // Marks are offsets in the source text; the boxes and hits below are offsets in the
        // displayed text, pads included.
        std::vector<TextRange> marks;
        QStringList spans;
        std::vector<TextRange> boxes;
        std::vector<TextRange> hits;
    };
    // In the first row two blanks come first, so the pad is at 2, the x at 3 and the 1 at 7, which
    // gives the box 2 to 8; the mark at 4 moves to 5. In the second row the hit spans both lines:
    // its start passes one pad and its end two, so 0 to 5 becomes 1 to 7. The last character of a
    // line is a piece of its own because it gets extra spacing.
    const Case cases[] = {
        {"blanks around the line stay outside the box",
         QStringLiteral("  x = 1  "),
         {{4, 5}},
         lines({"  ", "<pad>", "x ", "=", " ", "1", "  "}),
         {{2, 8}},
         {{5, 6}}},
        {"each line its own box",
         QStringLiteral("ab\ncd"),
         {{0, 5}},
         lines({"<pad>", "a", "b", "\n", "<pad>", "c", "d"}),
         {{0, 3}, {4, 7}},
         {{1, 7}}},
        {"the last character is a whole grapheme",
         QStringLiteral("x😀"),
         {},
         lines({"<pad>", "x", "😀"}),
         {{0, 4}},
         {}},
        {"a line of one grapheme",
         QStringLiteral("e\u0301"),
         {},
         lines({"<pad>", "e\u0301"}),
         {{0, 3}},
         {}},
        {"a blank line has no box", QStringLiteral(" \n "), {}, lines({" \n "}), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Rich rich(c.text, {TextSpanEntity::decoration(0, c.text.size(), Type::monospace)},
                        kNoLinks);
        const RichSpans out = rich.buildSpans(kLinkColor, bubbleStyle(), c.marks);
        EXPECT_EQ(textsOf(out), c.spans);
        EXPECT_EQ(out.monoBoxes, c.boxes);
        EXPECT_EQ(out.hitRanges, c.hits);
    }
}

TEST(RichSpansTest, OnlyTheLastCharacterOfAMonospaceLineIsSpacedOut) {
    // The emoji takes two units, so the range ends at 3, and a split by single units would cut the
    // emoji in half.
    const Rich rich(QStringLiteral("x😀"), {TextSpanEntity::decoration(0, 3, Type::monospace)},
                    kNoLinks);
    const RichSpans out = rich.buildSpans(kLinkColor, bubbleStyle());
    ASSERT_EQ(out.spans.size(), 3u);
    // The extra 4 goes on the last piece alone; on the whole run it would also widen the gaps
    // between the letters.
    EXPECT_EQ(out.spans[1].style.text.letterSpacing, 0);
    EXPECT_EQ(out.spans[2].style.text.letterSpacing, 4);
    EXPECT_EQ(out.spans[2].style.text.family, designText().fonts().monoFamily);
}

TEST(RichSpansTest, MarksCutRunsAndShiftPastPads) {
    const Rich rich(QStringLiteral("find me `code` me"),
                    {TextSpanEntity::decoration(9, 13, Type::monospace),
                     TextSpanEntity::decoration(5, 7, Type::bold)},
                    kNoLinks);
    // The pad goes in before the c at 9. Marks that end before it keep their place, and 10 to 12
    // becomes 11 to 13. A mark also cuts the run it falls in, so "find " comes out in three
    // pieces. The backticks are plain text here, as the monospace comes from the entity.
    const RichSpans out =
        rich.buildSpans(kLinkColor, bubbleStyle(), {{1, 3}, {5, 7}, {10, 12}, {15, 17}});
    EXPECT_EQ(textsOf(out),
              lines({"f", "in", "d ", "me", " `", "<pad>", "c", "od", "e", "` ", "me"}));
    // Hits at or after the pad move one place to the right.
    EXPECT_EQ(out.hitRanges, (std::vector<TextRange>{{1, 3}, {5, 7}, {11, 13}, {16, 18}}));
}

TEST(RichSpansTest, OneRecognizerPerLinkCallsBack) {
    const Rich rich(QStringLiteral("go here or `x` there"),
                    {TextSpanEntity::link(3, 7, QStringLiteral("https://a.io")),
                     TextSpanEntity::link(11, 20, QStringLiteral("https://b.io")),
                     TextSpanEntity::decoration(11, 14, Type::monospace)},
                    kNoLinks);
    QStringList calls;
    const RichSpans out = rich.buildSpans(
        kLinkColor, bubbleStyle(), {},
        [&](const RichLink& link) { calls.append(QStringLiteral("tap ") + link.url); },
        [&](const RichLink& link, QPointF at) {
            calls.append(QStringLiteral("menu %1 %2,%3").arg(link.url).arg(at.x()).arg(at.y()));
        });
    ASSERT_EQ(out.recognizers.size(), 2u);
    std::vector<const DisplaySpan*> linked;
    for (const DisplaySpan& span : out.spans) {
        // The hand cursor goes with the recognizer: a span has both or neither.
        EXPECT_EQ(span.cursor, span.recognizer ? SpanCursor::click : SpanCursor::inherited);
        if (span.recognizer) {
            linked.push_back(&span);
        }
    }
    // The second link covers the monospace part as well, but monospace wins there, so the
    // clickable text starts at 14.
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0]->text, QStringLiteral("here"));
    EXPECT_EQ(linked[1]->text, QStringLiteral(" there")); // outside the monospace part only
    linked[0]->recognizer->tap();
    // Secondary tap and long press both lead to the menu callback, with the point they were given.
    linked[1]->recognizer->secondaryTapUp(QPointF(3, 4));
    linked[1]->recognizer->longPress(QPointF(5, 6));
    EXPECT_EQ(calls, lines({"tap https://a.io", "menu https://b.io 3,4", "menu https://b.io 5,6"}));

    // Measuring passes no callbacks: no recognizers, no clicking hand.
    const RichSpans measured = rich.buildSpans(kLinkColor, bubbleStyle());
    EXPECT_TRUE(measured.recognizers.empty());
    for (const DisplaySpan& span : measured.spans) {
        EXPECT_EQ(span.recognizer, nullptr);
        EXPECT_EQ(span.cursor, SpanCursor::inherited);
    }
}

TEST(RichSpansTest, AdjacentLinksToOneAddressGetTwoRecognizers) {
    const Rich rich(QStringLiteral("abcd"),
                    {TextSpanEntity::link(0, 2, QStringLiteral("https://x.io")),
                     TextSpanEntity::link(2, 4, QStringLiteral("https://x.io"))},
                    kNoLinks);
    const RichSpans out = rich.buildSpans(kLinkColor, bubbleStyle(), {}, [](const RichLink&) {});
    ASSERT_EQ(out.spans.size(), 2u);
    EXPECT_EQ(out.recognizers.size(), 2u);
    // Merging by address would leave one recognizer for both, which would then report the range of
    // one link for the other.
    EXPECT_NE(out.spans[0].recognizer, out.spans[1].recognizer);
}

TEST(RichEditableSpanTest, TheComposingRangeIsUnderlined) {
    const Rich rich(QStringLiteral("ab cd"),
                    {TextSpanEntity::decoration(0, 2, Type::bold),
                     TextSpanEntity::decoration(3, 5, Type::monospace)},
                    kNoLinks);
    const QColor monoBackground(0xEE, 0xEE, 0xEE);
    const SpanStyle base = bubbleStyle();
    // The composing range 1 to 4 starts inside the bold run and ends inside the monospace one, so
    // both are cut and five pieces come out. Monospace gets a background here and no pad, so
    // positions stay those of the source text.
    const EditableSpan span = rich.editableSpan(TextRange{1, 4}, kLinkColor, monoBackground, base);
    // The parent carries the base style, and the differences sit in the children.
    EXPECT_EQ(span.style, base);
    struct Piece {
        const char* text;
        bool underline;
        bool mono;
    };
    const Piece expected[] = {
        {"a", false, false}, {"b", true, false}, {" ", true, false},
        {"c", true, true},   {"d", false, true},
    };
    // The counts have to match before the loop may index the expected pieces.
    ASSERT_EQ(span.children.size(), std::size(expected));
    for (std::size_t i = 0; i < span.children.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        const SpanStyle& style = span.children[i].style;
        EXPECT_EQ(span.children[i].text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(style.underline, expected[i].underline);
        EXPECT_EQ(style.background.has_value(), expected[i].mono);
        if (expected[i].mono) {
            EXPECT_EQ(*style.background, monoBackground);
            EXPECT_EQ(style.text.family, designText().fonts().monoFamily);
        }
    }
    EXPECT_EQ(span.children[0].style.text.weight, 700);

    // Without a range nothing is underlined, and a struck-out piece keeps its line.
    const Rich struck(QStringLiteral("xy"), {TextSpanEntity::decoration(0, 2, Type::strikethrough)},
                      kNoLinks);
    const EditableSpan plain = struck.editableSpan(std::nullopt, kLinkColor, monoBackground, base);
    ASSERT_EQ(plain.children.size(), 1u);
    EXPECT_FALSE(plain.children[0].style.underline);
    const EditableSpan composing =
        struck.editableSpan(TextRange{0, 2}, kLinkColor, monoBackground, base);
    // Underline and strike-through are separate switches, so the composing line does not replace
    // the other one.
    EXPECT_TRUE(composing.children[0].style.underline);
    EXPECT_TRUE(composing.children[0].style.lineThrough);
}

TEST(RichPlainTextTest, LinksThatDoNotReadAsTheirAddressNameIt) {
    struct Case {
        const char* text;
        TextSpanEntities entities;
        const char* plain;
    };
    // A link is followed by its address in brackets unless its text already reads as that address.
    // The second row differs in case, the missing scheme and a closing slash, and still counts as
    // the same. Neighbouring links are named one by one, with no space put between them. Asterisks
    // in the text are plain characters, so the bold row comes out unchanged.
    const Case cases[] = {
        {"visit word now",
         {TextSpanEntity::link(6, 10, QStringLiteral("https://example.com"))},
         "visit word (https://example.com) now"},
        {"see EXAMPLE.com/ ok",
         {TextSpanEntity::link(4, 16, QStringLiteral("https://example.com"))},
         "see EXAMPLE.com/ ok"},
        {"abcd",
         {TextSpanEntity::link(0, 2, QStringLiteral("https://x.io")),
          TextSpanEntity::link(2, 4, QStringLiteral("https://x.io"))},
         "ab (https://x.io)cd (https://x.io)"},
        {"**bold** 你好 😀", {TextSpanEntity::decoration(0, 8, Type::bold)}, "**bold** 你好 😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rich(QString::fromUtf8(c.text), c.entities, kNoLinks).plainText(),
                  QString::fromUtf8(c.plain));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
