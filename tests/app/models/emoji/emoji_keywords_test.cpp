/*
 * Checks keyword search over emoji: a JSON index is parsed against a catalogue, and queries in a
 * given language must return the expected glyphs in catalogue order. The fixture builds both from
 * literals, so the matching rules can be followed from the words in the index below. Further tests
 * compare the tokenizer with a regular expression, feed the parser JSON of the wrong shape, and
 * load the packaged index, which must leave the catalogue loaded too.
 */
#include "app/models/emoji/emoji_keywords.h"
#include "tests/support/run_task.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

const QString kKeywordsSeparator = QString(41, QLatin1Char('='));

// Each glyph has its own line, because parse keeps just the first entry of later lines. Three
// separators are the minimum for a catalogue. The order here is the order in which matches are
// expected.
EmojiCatalog keywordCatalog() {
    QString text = QStringLiteral(
        "\"😀\",\n\"😂\",\n\"🐱\",\n\"🍎\",\n\"❤️\",\n\"🐈\",\n\"🚗\"\n");
    for (int i = 0; i < 3; ++i) {
        text += kKeywordsSeparator + QLatin1Char('\n');
    }
    return EmojiCatalog::parse(text);
}

// The unicorn is in the index but not in the catalogue above, so it is counted as an entry yet
// never returned. Changing a word here can change the expected glyphs of several queries below.
const char* const kKeywordIndex = R"({
  "en": {
    "😀": ["face", "grin", "grinning face"],
    "😂": ["face", "joy", "laugh", "tear", "face with tears of joy"],
    "🐱": ["cat", "face", "pet", "cat face"],
    "🍎": ["apple", "fruit", "red apple"],
    "❤️": ["heart", "red heart"],
    "🐈": ["cat", "pet"],
    "🚗": ["car", "automobile", "go kart"],
    "🦄": ["unicorn"]
  },
  "zh": {
    "😀": ["笑脸", "嘿嘿"],
    "🐱": ["猫", "猫脸"],
    "🍎": ["苹果", "红苹果"]
  }
})";

class EmojiKeywordsTest : public ::testing::Test {
protected:
    // The catalogue must stay declared before the keywords: members are initialized in declaration
    // order, and the next initializer reads it.
    EmojiCatalog catalog = keywordCatalog();
    EmojiKeywords keywords = EmojiKeywords::parse(kKeywordIndex, catalog);
};

TEST_F(EmojiKeywordsTest, Matches) {
    struct Case {
        const char* name;
        const char* query;
        const char* language;
        QStringList glyphs;
    };
    // Every query token must begin a token of the same phrase, in whatever order. "fa ca" finds
    // "cat face", while "fruit red" fails because the two words sit in separate phrases of the
    // apple. In Chinese, a Latin query under three letters must equal a token: "go" equals the one
    // in "go kart", but "ca" is only a prefix of "cat" and "car". The zh_Hans_CN row would return
    // three glyphs if the language were taken for English.
    const Case cases[] = {
        {"prefix of a token", "ca", "en", {"🐱", "🐈", "🚗"}},
        {"results in catalog order, not file order", "face", "en", {"😀", "😂", "🐱"}},
        {"two word beginnings in one phrase", "red app", "en", {"🍎"}},
        {"two word beginnings in different phrases do not match", "fruit red", "en", {}},
        {"each token begins some token of the phrase", "fa ca", "en", {"🐱"}},
        {"upper case and blanks", "  GRIN  ", "en", {"😀"}},
        {"only punctuation and spaces", " ,.!? ", "en", {}},
        {"empty", "", "en", {}},
        {"a glyph the catalog lacks never appears", "unicorn", "en", {}},
        {"English UI searches English only", "猫", "en", {}},
        {"Chinese by prefix", "苹", "zh", {"🍎"}},
        {"Chinese UI, two Latin letters: no prefix matches", "ca", "zh", {}},
        {"Chinese UI, two Latin letters equal to a token", "go", "zh", {"🚗"}},
        {"Chinese UI, exact first token of a longer query under three", "g", "zh", {}},
        {"Chinese UI, three letters: English by prefix", "app", "zh", {"🍎"}},
        {"Chinese UI, Chinese and English together", "猫", "zh", {"🐱"}},
        {"a language without an index falls back to English", "hea", "fr", {"❤️"}},
        {"Chinese with a script and country", "ca", "zh_Hans_CN", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keywords.match(QString::fromUtf8(c.query), QString::fromLatin1(c.language)),
                  c.glyphs);
    }
}

TEST_F(EmojiKeywordsTest, Tokens) {
    EXPECT_EQ(EmojiKeywords::tokenize(QStringLiteral("Face-with TEARS_of joy!")),
              (QStringList{"face", "with", "tears", "of", "joy"}));
    EXPECT_EQ(EmojiKeywords::tokenize(QStringLiteral("旗: 中国")), (QStringList{"旗", "中国"}));
    EXPECT_EQ(EmojiKeywords::tokenize(QStringLiteral("  ")), QStringList{});
    // The same cuts as the pattern of letters and numbers, beyond the Basic Multilingual Plane,
    // at combining marks, and keeping other numbers (superscripts).
    const QRegularExpression separator(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& text :
         {QStringLiteral("Cafe\u0301 noir"), QStringLiteral("x² + 𝐀𝐁 𠀀字"),
          QStringLiteral("flag: Åland Islands"), QStringLiteral("👍 thumbs-up!"),
          QStringLiteral("٣ arabic-indic"), QStringLiteral("a\u200db")}) {
        // The text is lowered before it is split, so the reference follows the same order of steps
        // for characters whose lower case differs in length or class.
        EXPECT_EQ(EmojiKeywords::tokenize(text),
                  text.toLower().split(separator, Qt::SkipEmptyParts))
            << text.toStdString();
    }
    // Eight includes the unicorn, so the count is of index entries and not of glyphs that the
    // catalogue knows.
    EXPECT_EQ(keywords.entryCount(QStringLiteral("en")), 8);
}

TEST_F(EmojiKeywordsTest, WrongShapesFail) {
    // The wrong type appears at each level in turn: the root, a language, the keywords of a glyph,
    // one keyword. The last input is cut off and is not JSON at all.
    for (const char* json :
         {"[]", "{\"en\": []}", "{\"en\": {\"😀\": \"face\"}}", "{\"en\": {\"😀\": [1]}}", "{"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(EmojiKeywords::parse(json, catalog), std::invalid_argument);
    }
}

TEST(EmojiKeywordsAsset, LoadsAfterTheCatalogAndFindsInBothLanguages) {
    const auto keywords = test::runTask(EmojiKeywords::load());
    ASSERT_TRUE(keywords);
    // Only the keywords were asked for in this test. The index is parsed against a catalogue, so
    // loading it has to bring the catalogue in first.
    EXPECT_TRUE(EmojiCatalog::loaded());
    EXPECT_EQ(EmojiKeywords::loaded(), keywords);
    EXPECT_TRUE(keywords->match(QStringLiteral("grinning"), QStringLiteral("en"))
                    .startsWith(QStringLiteral("😀")));
    EXPECT_TRUE(
        keywords->match(QStringLiteral("笑"), QStringLiteral("zh")).contains(QStringLiteral("😀")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
