/*
 * Checks the conversion of text formatting between the wire form and the app's spans, along with
 * trimming, recognising typed web addresses and searching. Small builders make wire entities so
 * that each test can state input and expected spans as lists. The wire gives an offset and a
 * length, while a span has a start and an exclusive end, both in UTF-16 code units. Reading from
 * the wire drops entities that do not fit the text or are not supported, keeping the others in
 * order.
 */
#include "app/models/text_entities.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using Type = TextSpanDecorationType;
using Wire = proto::TextEntityDecoration;

// Takes offset and length as they are, valid or not, so tests can also build broken entities.
// wire(3, 4, ...) corresponds to a span from 3 to 7.
proto::TextEntity wire(std::int32_t offset, std::int32_t length, proto::TextEntityEntity entity) {
    proto::TextEntity out;
    out.setOffset(offset);
    out.setLength(length);
    out.setEntity(std::move(entity));
    return out;
}

proto::TextEntityEntity decoration(Wire value) {
    return proto::TextEntityEntityDecoration{value};
}

proto::TextEntityEntity hyperlink(const QString& url) {
    proto::TextEntityHyperlink link;
    link.setUrl(url);
    return proto::TextEntityEntityHyperlink{link};
}

proto::TextEntityEntity mention(std::int32_t uid) {
    proto::TextEntityMention record;
    record.setUid(uid);
    return proto::TextEntityEntityMention{record};
}

proto::Text wireText(const QString& text, std::vector<proto::TextEntity> entities) {
    proto::Text out;
    out.setText(text);
    out.setEntities(std::move(entities));
    return out;
}

TEST(TextEntitiesTest, FromWireKeepsTheWellFormedEntities) {
    // "😀" takes two code units: the text is 8 units long.
    const QString text = QStringLiteral("😀 bold你");
    // The prefix has 13 characters, so the address is 2048 long and still kept; the same address
    // with one more character is dropped.
    const QString longUrl = QStringLiteral("https://a.io/") + QString(2048 - 13, u'x');
    // Dropped are unsupported or unknown decorations, addresses that are not http or https, a
    // negative offset, a length of 0, an entity without a kind, and a range past the end: 7 + 2 =
    // 9 in a text of 8. A range that ends exactly at 8 stays, and so do overlapping ranges.
    const proto::Text record =
        wireText(text, {
                           wire(0, 2, decoration(Wire::bold)),
                           wire(3, 4, decoration(Wire::italic)),
                           wire(3, 1, decoration(Wire::strikethrough)),
                           wire(4, 1, decoration(Wire::underline)),
                           wire(5, 1, decoration(Wire::monospace)),
                           wire(7, 1, decoration(Wire::botCommand)),
                           wire(0, 1, decoration(Wire::none)),
                           wire(0, 1, decoration(Wire::url)),
                           wire(0, 1, decoration(Wire::email)),
                           wire(0, 1, decoration(Wire::phoneNumber)),
                           wire(0, 1, decoration(static_cast<Wire>(42))),
                           wire(2, 6, hyperlink(QStringLiteral("HTTPS://Example.com"))),
                           wire(2, 1, hyperlink(QStringLiteral("http://a.io"))),
                           wire(2, 1, hyperlink(QStringLiteral("ftp://a.io"))),
                           wire(2, 1, hyperlink(QStringLiteral("javascript:alert(1)"))),
                           wire(2, 1, hyperlink(longUrl)),
                           wire(2, 1, hyperlink(longUrl + u'x')),
                           wire(0, 2, mention(42)),
                           wire(1, 1, proto::TextEntityEntityMention{}),
                           wire(-1, 2, decoration(Wire::bold)),
                           wire(1, 0, decoration(Wire::bold)),
                           wire(7, 2, decoration(Wire::bold)), // ends beyond the text
                           wire(0, 1, proto::TextEntityEntityNone{}),
                       });
    // Same order as the input. The scheme's capitals are kept as received, and a mention sent
    // without a user id comes out with id 0.
    const TextSpanEntities expected{
        TextSpanEntity::decoration(0, 2, Type::bold),
        TextSpanEntity::decoration(3, 7, Type::italic),
        TextSpanEntity::decoration(3, 4, Type::strikethrough),
        TextSpanEntity::decoration(4, 5, Type::underline),
        TextSpanEntity::decoration(5, 6, Type::monospace),
        TextSpanEntity::decoration(7, 8, Type::botCommand),
        TextSpanEntity::link(2, 8, QStringLiteral("HTTPS://Example.com")),
        TextSpanEntity::link(2, 3, QStringLiteral("http://a.io")),
        TextSpanEntity::link(2, 3, longUrl),
        TextSpanEntity::mention(0, 2, 42),
        TextSpanEntity::mention(1, 2, 0),
    };
    EXPECT_EQ(TextEntities::fromWire(record), expected);
}

TEST(TextEntitiesTest, FromWireStopsAtAHundredEntities) {
    std::vector<proto::TextEntity> many;
    many.push_back(wire(5, 1, decoration(Wire::bold))); // skipped, not counted
    // 101 valid entities, one more than is kept. Had the skipped one counted towards the limit,
    // only 99 of them would remain.
    for (int i = 0; i < 101; ++i) {
        many.push_back(wire(0, 1, decoration(Wire::italic)));
    }
    const TextSpanEntities kept =
        TextEntities::fromWire(wireText(QStringLiteral("abc"), std::move(many)));
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front(), TextSpanEntity::decoration(0, 1, Type::italic));
}

TEST(TextEntitiesTest, EveryKindGoesToTheWireAndBack) {
    // The text has 27 code units, and the last entity ends right there. The ranges must fit it,
    // since reading back drops whatever reaches beyond the end.
    const QString text = QStringLiteral("你好 @bob see docs `x` /start");
    const TextSpanEntities entities{
        TextSpanEntity::decoration(0, 2, Type::bold),
        TextSpanEntity::decoration(0, 1, Type::italic),
        TextSpanEntity::decoration(1, 2, Type::underline),
        TextSpanEntity::decoration(3, 7, Type::strikethrough),
        TextSpanEntity::mention(3, 7, 7),
        TextSpanEntity::link(12, 16, QStringLiteral("https://docs.example.com")),
        TextSpanEntity::decoration(17, 20, Type::monospace),
        TextSpanEntity::decoration(21, 27, Type::botCommand),
    };
    const std::vector<proto::TextEntity> onWire = TextEntities::toWire(entities);
    ASSERT_EQ(onWire.size(), entities.size());
    // Ends turn back into lengths: the mention from 3 to 7 has length 4, the command from 21 to 27
    // has length 6.
    EXPECT_EQ(onWire[4], wire(3, 4, mention(7)));
    EXPECT_EQ(onWire[5], wire(12, 4, hyperlink(QStringLiteral("https://docs.example.com"))));
    EXPECT_EQ(onWire[7], wire(21, 6, decoration(Wire::botCommand)));

    // Through the encoded form, as the service would hand it back.
    const proto::Text sent = wireText(text, onWire);
    EXPECT_EQ(TextEntities::fromWire(proto::Text::fromBytes(sent.toBytes())), entities);
}

// Trimming takes the leading blanks off both ends of a span, then cuts it to the trimmed text. In
// "  hi " the span 0 to 5 moves to -2 to 3 and is cut to 0 to 2. A span left with no characters is
// dropped.
TEST(TextEntitiesTest, TrimMovesAndClipsEntities) {
    struct Case {
        const char* why;
        QString text;
        TextSpanEntities entities;
        QString trimmed;
        TextSpanEntities expected;
    };
    // Blanks here include the ideographic space, the no-break space, U+FEFF and U+0085, not just
    // ASCII ones. In the second row the link from 1 to 4 loses two leading blanks, becomes -1 to 2
    // and is cut to 0 to 1.
    const Case cases[] = {
        {"bold over the blanks",
         QStringLiteral("  hi "),
         {TextSpanEntity::decoration(0, 5, Type::bold)},
         QStringLiteral("hi"),
         {TextSpanEntity::decoration(0, 2, Type::bold)}},
        {"an entity on blanks only is dropped",
         QStringLiteral("\u3000\u00a0x\n"),
         {TextSpanEntity::mention(0, 2, 5), TextSpanEntity::link(1, 4, QStringLiteral("u"))},
         QStringLiteral("x"),
         {TextSpanEntity::link(0, 1, QStringLiteral("u"))}},
        {"emoji keep their two units",
         QStringLiteral("\ufeff😀 ok\u0085"),
         {TextSpanEntity::decoration(1, 3, Type::monospace)},
         QStringLiteral("😀 ok"),
         {TextSpanEntity::decoration(0, 2, Type::monospace)}},
        {"nothing but blanks",
         QStringLiteral(" \t"),
         {TextSpanEntity::decoration(0, 2, Type::bold)},
         QString(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const EntityText out = TextEntities::trim(c.text, c.entities);
        EXPECT_EQ(out.text, c.trimmed);
        EXPECT_EQ(out.entities, c.expected);
    }
}

TEST(TextEntitiesTest, OverKeepsTheKind) {
    const TextSpanEntity link = TextSpanEntity::link(1, 2, QStringLiteral("https://a.io"));
    // Only the range is replaced; the address, or the user id of a mention, is carried over.
    EXPECT_EQ(link.over(5, 9), TextSpanEntity::link(5, 9, QStringLiteral("https://a.io")));
    EXPECT_EQ(TextSpanEntity::mention(0, 1, 3).over(2, 4), TextSpanEntity::mention(2, 4, 3));
}

TEST(TextEntitiesTest, UrlOfTypedText) {
    struct Case {
        const char* text;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {"example.com", QStringLiteral("https://example.com")},
        {"  example.com/a?b  ", QStringLiteral("https://example.com/a?b")},
        {"example.com:8080/x", QStringLiteral("https://example.com:8080/x")},
        {"localhost:8080", std::nullopt},
        {"HTTP://EXAMPLE.COM", QStringLiteral("HTTP://EXAMPLE.COM")},
        {"http://localhost", std::nullopt},
        {"ftp://example.com", std::nullopt},
        {"mailto:a@b.com", std::nullopt},
        {"two words.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextEntities::urlOf(QString::fromUtf8(c.text)), c.url);
    }
    // isWebUrl() is looser than urlOf(): it ignores the scheme's case and accepts a host without a
    // dot, but insists on both slashes.
    EXPECT_TRUE(TextEntities::isWebUrl(QStringLiteral("hTtPs://x")));
    EXPECT_FALSE(TextEntities::isWebUrl(QStringLiteral("https:/x")));
}

TEST(TextEntitiesTest, SearchMatchesIgnoreCaseAndDoNotOverlap) {
    using Ranges = std::vector<TextRange>;
    // After a match the search goes on at its end, so the possible match from 1 to 3 is not
    // reported.
    EXPECT_EQ(searchMatches(QStringLiteral("Aaaa"), QStringLiteral("aa")),
              (Ranges{{0, 2}, {2, 4}}));
    // The emoji takes two code units, so the first match starts at 2, not at 1.
    EXPECT_EQ(searchMatches(QStringLiteral("😀你好 你好"), QStringLiteral("你好")),
              (Ranges{{2, 4}, {5, 7}}));
    // An empty needle has to give no match: a search that moves on by the needle's length would
    // never advance.
    EXPECT_TRUE(searchMatches(QStringLiteral("abc"), QString()).empty());
    EXPECT_TRUE(searchMatches(QStringLiteral("abc"), QStringLiteral("x")).empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
