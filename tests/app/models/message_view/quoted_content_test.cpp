/*
 * Checks how a message is boiled down to the one line shown when it is quoted. The builders make
 * content from text or from an asset, and QuotedContent::of picks the words: text or caption
 * folded to one line, else a file's name, else the kind in the given language. An envelope
 * overrides the text and keeps its message id, and shownText swaps in the title once it is known.
 */
#include "app/l10n/app_localizations.h"
#include "app/models/message_view/quoted_content.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

const AppLocalizationsEn en;
const AppLocalizationsZh zh;

// An empty match list still counts as a list, so Rich does not go looking for links itself.
MessageContent textContent(const QString& text) {
    return MessageContent{Rich(text, {}, QList<UrlMatch>{}), std::nullopt, std::nullopt};
}

// An empty caption leaves the rich text at its default, while name and preview are passed on as
// they are, so a missing value and an empty one stay different inputs.
MessageContent assetContent(AssetType type, const QString& caption = {},
                            std::optional<QString> name = std::nullopt,
                            std::optional<QByteArray> preview = std::nullopt) {
    MessageContent content;
    if (!caption.isEmpty()) {
        content.rich = Rich(caption, {}, QList<UrlMatch>{});
    }
    Asset asset;
    asset.type = type;
    asset.name = std::move(name);
    asset.inlinePreview = std::move(preview);
    content.asset = asset;
    return content;
}

TEST(QuotedContentTest, LinesFoldToOneLine) {
    struct Case {
        QString text;
        QString quoted;
    };
    // A stretch of blanks that holds a line break becomes one space, as with the tab plus break
    // between two words; a tab alone stays. Blanks at both ends go, and text that looks like HTML
    // is kept as typed.
    const Case cases[] = {
        {QStringLiteral("a\n\n  b\n"), QStringLiteral("a b")},
        {QStringLiteral("one\t\ntwo"), QStringLiteral("one two")},
        {QStringLiteral("one\ttwo"), QStringLiteral("one\ttwo")},
        {QStringLiteral("  <b>x</b>  "), QStringLiteral("<b>x</b>")},
    };
    for (const Case& c : cases) {
        const QuotedContent quoted = QuotedContent::of(textContent(c.text), en);
        EXPECT_EQ(quoted.text, c.quoted) << c.text.toStdString();
        EXPECT_FALSE(quoted.isFile);
        EXPECT_FALSE(quoted.thumbnail);
    }
}

TEST(QuotedContentTest, AttachmentsQuoteTheirKind) {
    const QByteArray preview("webp-bytes");
    struct Case {
        MessageContent content;
        const AppLocalizations& texts;
        QString quoted;
        bool isFile;
        bool thumbnail;
    };
    // A caption beats the kind, and so does a file's name. An empty name counts as none and an
    // empty preview gives no thumbnail, so the rows hold both the missing and the empty form.
    const Case cases[] = {
        {assetContent(AssetType::photo), en, QStringLiteral("Photo"), false, false},
        {assetContent(AssetType::photo, {}, {}, preview), zh, QStringLiteral("图片"), false, true},
        {assetContent(AssetType::photo, QStringLiteral("sunset\nover the sea"), {}, preview), en,
         QStringLiteral("sunset over the sea"), false, true},
        {assetContent(AssetType::photo, {}, {}, QByteArray()), en, QStringLiteral("Photo"), false,
         false},
        {assetContent(AssetType::video, {}, {}, preview), en, QStringLiteral("Video"), false, true},
        {assetContent(AssetType::sound), en, QStringLiteral("Audio"), false, false},
        {assetContent(AssetType::sound), zh, QStringLiteral("音频"), false, false},
        {assetContent(AssetType::file), en, QStringLiteral("File"), true, false},
        {assetContent(AssetType::file, {}, QString()), zh, QStringLiteral("文件"), true, false},
        {assetContent(AssetType::file, {}, QStringLiteral("report.pdf")), en,
         QStringLiteral("report.pdf"), true, false},
        // A file's preview (if any) is never a thumbnail.
        {assetContent(AssetType::file, {}, QStringLiteral("a.png"), preview), en,
         QStringLiteral("a.png"), true, false},
    };
    for (const Case& c : cases) {
        const QuotedContent quoted = QuotedContent::of(c.content, c.texts);
        EXPECT_EQ(quoted.text, c.quoted);
        EXPECT_EQ(quoted.isFile, c.isFile) << c.quoted.toStdString();
        EXPECT_EQ(quoted.thumbnail.has_value(), c.thumbnail) << c.quoted.toStdString();
    }
    EXPECT_EQ(QuotedContent::of(textContent({}), en).text, QString());
}

TEST(QuotedContentTest, EnvelopeShowsRedEnvelopeUntilItsTitleArrives) {
    MessageContent content = textContent(QStringLiteral("ignored"));
    // The envelope wins over the text set above, which must not leak into the quote.
    content.envelope = MessageEnvelope{QStringLiteral("g1"), 42};
    const QuotedContent quoted = QuotedContent::of(content, en);
    EXPECT_EQ(quoted.text, QStringLiteral("Red envelope"));
    EXPECT_EQ(QuotedContent::of(content, zh).text, QStringLiteral("红包"));
    ASSERT_TRUE(quoted.envelope);
    EXPECT_EQ(quoted.envelope->messageId, 42);
    // No title yet and an empty title differ: nullopt falls back to the label, while a string is
    // shown as it is.
    EXPECT_EQ(quoted.shownText(std::nullopt), QStringLiteral("Red envelope"));
    EXPECT_EQ(quoted.shownText(QStringLiteral("Happy new year")), QStringLiteral("Happy new year"));
    // A red packet without a title gives the empty line.
    EXPECT_EQ(quoted.shownText(QString()), QString());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
