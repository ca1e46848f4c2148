/*
 * Sums up a message's content for quoting. The of method takes the line from textOf and folds it,
 * takes the picture from thumbOf, and keeps the envelope so that shownText can later put the red
 * packet's title in place of the line.
 */
#include "app/models/message_view/quoted_content.h"

#include "app/l10n/app_localizations.h"
#include "app/models/previews.h"

namespace tovik {

QString QuotedContent::textOf(const MessageContent& content, const AppLocalizations& texts) {
    if (content.envelope) {
        return texts.quotedRedEnvelope();
    }
    // Rich content with empty text falls through, so a photo without a caption is still named by
    // its kind.
    if (content.rich && !content.rich->text().isEmpty()) {
        return content.rich->text();
    }
    if (!content.asset) {
        return {};
    }
    switch (content.asset->type) {
    case AssetType::photo:
        return texts.quotedPhoto();
    case AssetType::video:
        return texts.quotedVideo();
    case AssetType::sound:
        return texts.quotedAudio();
    case AssetType::file:
        // Files leave the switch because their line depends on the name, which may be absent or
        // empty.
        break;
    }
    const QString name = content.asset->name.value_or(QString());
    return name.isEmpty() ? texts.quotedFile() : name;
}

std::optional<QByteArray> QuotedContent::thumbOf(const MessageContent& content) {
    if (!content.asset ||
        (content.asset->type != AssetType::photo && content.asset->type != AssetType::video)) {
        return std::nullopt;
    }
    const auto& preview = content.asset->inlinePreview;
    if (!preview || preview->isEmpty()) {
        return std::nullopt;
    }
    return *preview;
}

QuotedContent QuotedContent::of(const MessageContent& content, const AppLocalizations& texts) {
    QuotedContent quoted;
    quoted.text = foldLineBreaks(textOf(content, texts));
    quoted.thumbnail = thumbOf(content);
    quoted.isFile = content.asset && content.asset->type == AssetType::file;
    quoted.envelope = content.envelope;
    return quoted;
}

QString QuotedContent::shownText(const std::optional<QString>& redPacketTitle) const {
    // A title that is present but empty still replaces the text; only an absent one falls back.
    return redPacketTitle ? *redPacketTitle : text;
}

} // namespace tovik
