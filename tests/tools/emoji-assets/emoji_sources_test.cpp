/*
 * Checks the generator of the emoji catalogue and keyword index, once on the system's Unicode and
 * CLDR files and once on small inline texts. With the system files, the emoji list gives the
 * groups, the groups give the catalogue text, and the groups with the English and Chinese
 * annotations give the keyword JSON. The app's own parsers then read both results back, so writer
 * and reader are held to the same format. Keywords are parsed against a catalogue, so the
 * catalogue has to be parsed first. The exact counts belong to one release of the data files and
 * change with it.
 */
#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_keywords.h"
#include "tools/emoji-assets/emoji_sources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::emojigen;

namespace {
namespace TOVIK_UNITY_ID {

// An unreadable file is recorded as a failure but does not stop the test; the caller goes on with
// empty data, so the first message in the log is the one to read.
QByteArray readSource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

// What the build generates, from the Debian files the build read.
struct GeneratedEmojiAssets {
    // Indexed by panel position, which is not the order of the groups in the source file.
    EmojiGroups groups;
    QString catalogue;
    QByteArray keywords;
};

GeneratedEmojiAssets generateFromSystemFiles() {
    GeneratedEmojiAssets out;
    out.groups =
        readEmojiTest(QString::fromUtf8(readSource(QStringLiteral(TOVIK_EMOJI_TEST_FILE))));
    // Both folders of a language are read into the same map, since indexing creates it on the
    // first pass and finds it again on the second. The derived file therefore adds to the basic
    // one, and the flag names looked up later come from there.
    QHash<QString, Annotations> languages;
    for (const char* language : {"en", "zh"}) {
        for (const char* folder : {"annotations", "annotationsDerived"}) {
            const QString path = QStringLiteral(TOVIK_CLDR_COMMON_DIR "/%1/%2.xml")
                                     .arg(QLatin1String(folder), QLatin1String(language));
            EXPECT_TRUE(readAnnotations(readSource(path), languages[QLatin1String(language)]))
                << path.toStdString();
        }
    }
    // The second argument is a note placed in the text; the groups must read back the same despite
    // it.
    out.catalogue = catalogueText(out.groups, QStringLiteral("note"));
    out.keywords = keywordJson(out.groups, languages);
    return out;
}

TEST(EmojiSources, SystemDataMakesTheCatalogueOfThisRelease) {
    const GeneratedEmojiAssets assets = generateFromSystemFiles();
    const EmojiCatalog catalog = EmojiCatalog::parse(assets.catalogue);

    // Has to stop the test on a mismatch, as the loops below index eight groups.
    ASSERT_EQ(catalog.groups().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(catalog.groups()[i].segment, kEmojiSegments[i]) << i;
        EXPECT_EQ(catalog.groups()[i].glyphs, assets.groups[i]) << "group " << i << " reads back";
    }
    // unicode-data 15.0 (Debian 12): people 529, animals 152, food 133, activities 85,
    // travel 218, objects 261, symbols 223, flags 269.
    const std::array<int, 8> perGroup = {529, 152, 133, 85, 218, 261, 223, 269};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(catalog.groups()[i].glyphs.size(), perGroup[i]) << "group " << i;
    }
    // The sum of the eight counts above: 529 + 152 + 133 + 85 + 218 + 261 + 223 + 269 = 1870.
    EXPECT_EQ(catalog.glyphCount(), 1870);
    EXPECT_EQ(catalog.groups()[0].glyphs.front(), QStringLiteral("😀"));
    // Position 3 is activities and 4 is travel, the reverse of the source file. These two first
    // glyphs would trade places if file order leaked through.
    EXPECT_EQ(catalog.groups()[3].glyphs.front(), QStringLiteral("🎃")) << "activities";
    EXPECT_EQ(catalog.groups()[4].glyphs.front(), QStringLiteral("🌍")) << "travel after them";
    EXPECT_TRUE(catalog.group(EmojiSegment::flags)->glyphs.contains(QStringLiteral("🇨🇳")));
    // The two spellings in these checks can look alike on screen; the first ends in U+FE0F, the
    // variation selector, and the second lacks it.
    EXPECT_TRUE(catalog.contains(QStringLiteral("❤️"))) << "fully-qualified spelling";
    EXPECT_FALSE(catalog.contains(QStringLiteral("❤"))) << "unqualified spelling";

    for (const EmojiGroup& group : catalog.groups()) {
        for (const QString& glyph : group.glyphs) {
            // Compares whole code points. In QString's UTF-16 a skin-tone modifier is a surrogate
            // pair, so testing single QChars against this range could never match.
            for (char32_t c : glyph.toUcs4()) {
                ASSERT_FALSE(c >= 0x1F3FB && c <= 0x1F3FF)
                    << "skin tone in " << glyph.toStdString();
            }
        }
    }
    EXPECT_FALSE(assets.catalogue.contains(QLatin1Char('\r')));
    // The first thumb is the plain glyph followed by a modifier, so a search by prefix would find
    // the catalogue glyph inside it. Only the second one may count.
    EXPECT_EQ(catalog.glyphsIn(QStringLiteral("ok 👍🏽 then 👍")), QStringList{"👍"})
        << "skin-tone variants are no catalogue glyphs";
}

TEST(EmojiSources, KeywordsCoverNearlyEveryGlyphUnderItsCatalogueSpelling) {
    const GeneratedEmojiAssets assets = generateFromSystemFiles();
    const EmojiCatalog catalog = EmojiCatalog::parse(assets.catalogue);
    const QJsonObject index = QJsonDocument::fromJson(assets.keywords).object();

    ASSERT_TRUE(index.contains(QStringLiteral("en")));
    ASSERT_TRUE(index.contains(QStringLiteral("zh")));
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        const QJsonObject entries = index.value(language).toObject();
        // CLDR 41 predates Emoji 15: its 21 new glyphs have no keywords.
        EXPECT_GE(entries.size(), 1800) << language.toStdString();
        // The 1870 glyphs of the catalogue less the 21 new ones leave 1849, the same in both
        // languages.
        EXPECT_EQ(entries.size(), 1849) << language.toStdString();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            // A key in any other spelling could not be matched with a catalogue glyph, so each one
            // is looked up exactly as written.
            ASSERT_TRUE(catalog.contains(entry.key())) << entry.key().toStdString();
        }
    }

    const EmojiKeywords keywords = EmojiKeywords::parse(assets.keywords, catalog);
    // The annotations spell these without U+FE0F; the index files them under the catalogue's
    // spelling, so searches find them.
    EXPECT_TRUE(keywords.match(QStringLiteral("smiling face"), QStringLiteral("en"))
                    .contains(QStringLiteral("☺️")));
    EXPECT_TRUE(keywords.match(QStringLiteral("keycap"), QStringLiteral("en"))
                    .contains(QStringLiteral("#️⃣")));
    // Position matters here, not just presence: the best match has to come first.
    EXPECT_TRUE(keywords.match(QStringLiteral("grinning"), QStringLiteral("en"))
                    .startsWith(QStringLiteral("😀")));
    EXPECT_TRUE(
        keywords.match(QStringLiteral("中国"), QStringLiteral("zh")).contains(QStringLiteral("🇨🇳")))
        << "derived annotations name the flags";
}

TEST(EmojiSources, FileOrderBecomesPanelOrder) {
    // Travel before Activities, as in the file; a component group and skin tones drop out.
    const QString text = QStringLiteral(
        "# group: Travel & Places\n"
        "1F30D ; fully-qualified # 🌍 E0.7 globe\n"
        "# group: Component\n"
        "1F3FB ; component # 🏻 E1.0 light skin tone\n"
        "# group: Activities\n"
        "1F383 ; fully-qualified # 🎃 E0.6 jack-o-lantern\n"
        "# group: People & Body\n"
        "1F44B ; fully-qualified # 👋 E0.6 waving hand\n"
        "1F44B 1F3FB ; fully-qualified # 👋🏻 E1.0 waving hand: light skin tone\n"
        "# group: Smileys & Emotion\n"
        "263A FE0F ; fully-qualified # ☺️ E0.6 smiling face\n"
        "263A ; unqualified # ☺ E0.6 smiling face\n");
    const EmojiGroups groups = readEmojiTest(text);
    // Two groups of the file share panel position 0, and their glyphs keep file order, so the hand
    // precedes the face. The toned hand and the unqualified 263A are left out.
    EXPECT_EQ(groups[0], (QStringList{"👋", "☺️"}));
    EXPECT_EQ(groups[3], QStringList{"🎃"});
    EXPECT_EQ(groups[4], QStringList{"🌍"});
    // The text has no flags group, yet its position still exists and is empty, so later code can
    // index all eight.
    EXPECT_TRUE(groups[7].isEmpty());
}

// The spoken name arrives as a second element for the same character, marked type="tts", and joins
// the end of the keyword list. The "&amp;" entry shows that the character is filed in its decoded
// form.
TEST(EmojiSources, AnnotationsKeepKeywordsThenTheSpokenName) {
    Annotations annotations;
    ASSERT_TRUE(
        readAnnotations("<ldml><annotations>"
                        "<annotation cp=\"☺\">face | outlined | relaxed | smile</annotation>"
                        "<annotation cp=\"☺\" type=\"tts\">smiling face</annotation>"
                        "<annotation cp=\"&amp;\">ampersand | and</annotation>"
                        "</annotations></ldml>",
                        annotations));
    EXPECT_EQ(annotations.value(QStringLiteral("☺")),
              (QStringList{"face", "outlined", "relaxed", "smile", "smiling face"}));
    EXPECT_EQ(annotations.value(QStringLiteral("&")), (QStringList{"ampersand", "and"}));
    // The elements are never closed, and malformed XML is reported by the return value.
    EXPECT_FALSE(readAnnotations("<ldml><annotation cp=\"x\">", annotations));
}

} // namespace TOVIK_UNITY_ID
} // namespace
