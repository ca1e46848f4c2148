/*
 * Turns messages into one-line previews. dialogPreview picks the message, previewOf chooses its
 * words by type, and foldLineBreaks brings them onto one line. previewText and previewSenderUid
 * both start from the resulting DialogPreview and share the tests for empty text, system messages
 * and groups, so that the name in the line and the avatar beside it agree; a change to those tests
 * belongs in both.
 */
#include "app/models/previews.h"

#include "app/core/records/record_extensions.h"
#include "app/l10n/app_localizations.h"
#include "app/models/char_classes.h"
#include "app/models/message.h"
#include "app/models/text_spaces.h"

#include <type_traits>

namespace tovik {
namespace {

QString captionOr(const proto::Text& caption, const QString& placeholder) {
    return caption.text().isEmpty() ? placeholder : caption.text();
}

QString contentPreview(const proto::Content& content, const AppLocalizations& l10n) {
    // Each alternative of the content variant gets its own instantiation, and the constexpr tests
    // discard the branches whose members that alternative lacks.
    return std::visit(
        [&](const auto& item) -> QString {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, proto::ContentContentText>) {
                return item.text.text();
            } else if constexpr (std::is_same_v<Item, proto::ContentContentImage>) {
                return captionOr(item.image.caption(), l10n.previewPhoto());
            } else if constexpr (std::is_same_v<Item, proto::ContentContentVideo>) {
                return captionOr(item.video.caption(), l10n.previewVideo());
            } else if constexpr (std::is_same_v<Item, proto::ContentContentFile>) {
                // The line falls back in steps: the caption, then the file's name, then the
                // general word for a file.
                const QString& name = item.file.file().file().name();
                return captionOr(item.file.caption(), name.isEmpty() ? l10n.previewFile() : name);
            } else if constexpr (std::is_same_v<Item, proto::ContentContentVoice>) {
                return l10n.previewAudio();
            } else {
                // Other kinds of content give an empty line, which previewOf still returns as a
                // value rather than as nothing.
                return QString();
            }
        },
        content.content());
}

} // namespace

QString foldLineBreaks(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Characters outside white space are copied one by one; a run of white space is first
        // measured whole, because a break anywhere in it decides how all of it is written.
        if (!isPatternSpace(text[i].unicode())) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        bool lineBreak = false;
        while (end < n && isPatternSpace(text[end].unicode())) {
            // Only a line feed counts as a break. Blanks around one collapse with it into a single
            // blank, while two blanks between words with no line feed stay two.
            lineBreak = lineBreak || text[end] == u'\n';
            ++end;
        }
        if (lineBreak) {
            out += u' ';
        } else {
            out += text.sliced(i, end - i);
        }
        i = end;
    }
    return trimSpaces(out).toString();
}

std::optional<QString> previewOf(const proto::Message& message, const AccountView& account,
                                 const AppLocalizations& l10n, const proto::Dialog& dialog) {
    std::optional<QString> text;
    switch (message.type()) {
    case proto::MessageType::lottery:
        text = l10n.previewRedEnvelope();
        break;
    case proto::MessageType::system:
        text = systemMessageSummary(systemMessageOf(message), account, l10n, dialog);
        break;
    default:
        // The content bytes are decoded only for ordinary messages; when that fails, a fixed text
        // stands in, so the message still has a line.
        if (const auto content = proto::contentOf(message.content().toByteArray())) {
            text = contentPreview(*content, l10n);
        } else {
            text = kCorruptMessageText;
        }
        break;
    }
    // Only the system branch can leave the text unset, as the other branches assign a string in
    // every case.
    if (!text) {
        return std::nullopt;
    }
    return foldLineBreaks(*text);
}

std::optional<DialogPreview> dialogPreview(std::span<const proto::Message> held,
                                           const DrawsTest& draws, const AccountView& account,
                                           const AppLocalizations& l10n,
                                           const proto::Dialog& dialog) {
    // The list runs from oldest to newest, so walking it backwards meets the newest message that
    // draws first.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (draws(*it)) {
            // A message that draws but has no line ends the search with an empty text; no older
            // message is tried. The pointer refers into `held`, so the preview must not outlive
            // that list or a change that moves its elements.
            return DialogPreview{previewOf(*it, account, l10n, dialog).value_or(QString()), &*it};
        }
    }
    return std::nullopt;
}

std::optional<QString> previewSenderName(std::int64_t uid, const AccountView& account,
                                         const AppLocalizations& l10n) {
    // The own uid is tested first, so "You" does not depend on the account's user record being
    // known.
    if (account.ownUid() == uid) {
        return l10n.you();
    }
    const proto::User* user = account.knownUser(uid);
    // Folding also trims, so a nickname made only of white space ends up empty and counts as
    // unknown.
    QString name = user ? foldLineBreaks(user->nickname()) : QString();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

QString previewText(const std::optional<DialogPreview>& preview, const AccountView& account,
                    const AppLocalizations& l10n, const proto::Dialog& dialog) {
    if (!preview) {
        return QString();
    }
    // The empty text is tested before the message is read, so a preview without text may have a
    // null message, but one with text must point to a message.
    if (preview->text.isEmpty() || preview->message->type() == proto::MessageType::system ||
        !proto::isGroup(dialog)) {
        return preview->text;
    }
    const auto name = previewSenderName(preview->message->senderUid(), account, l10n);
    // A sender without a known name leaves the bare text, with no prefix.
    return name ? l10n.previewWithSender(*name, preview->text) : preview->text;
}

std::optional<std::int64_t> previewSenderUid(const std::optional<DialogPreview>& preview,
                                             const AccountView& account,
                                             const AppLocalizations& l10n,
                                             const proto::Dialog& dialog) {
    if (!preview || preview->text.isEmpty() ||
        preview->message->type() == proto::MessageType::system || !proto::isGroup(dialog)) {
        return std::nullopt;
    }
    const std::int64_t uid = preview->message->senderUid();
    // The name is looked up only to learn whether the line has a prefix. The own uid passes
    // through "You", while an unknown sender gets no avatar.
    if (uid <= 0 || !previewSenderName(uid, account, l10n)) {
        return std::nullopt;
    }
    return uid;
}

} // namespace tovik
