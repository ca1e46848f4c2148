/*
 * Checks the one-line previews of messages, alone and as the line that stands for a whole dialog.
 * Builders make wire content of several kinds and a fake account supplies the names. previewOf
 * turns one message into words, or into nothing when it has no line; dialogPreview takes the held
 * messages and a test for which ones show, and previewText and previewSenderUid read its result.
 * The same rows run in English and Chinese, which tells translated labels from text taken out of
 * the message.
 */
#include "app/l10n/app_localizations.h"
#include "app/models/previews.h"
#include "tests/app/models/fake_account.h"
#include "tests/app/models/message_records.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeAccount;
using test::groupDialog;
using test::message;
using test::p2pDialog;
using test::textContent;

const AppLocalizationsEn en;
const AppLocalizationsZh zh;

// The caption field is set just when there is one, so a photo without a caption has the field
// absent, not empty.
proto::Content imageContent(const QString& caption) {
    proto::Image image;
    image.setFile(test::mediaFile(test::fileInfo(QStringLiteral("img"))));
    if (!caption.isEmpty()) {
        image.setCaption(test::wireText(caption));
    }
    return proto::Content({proto::ContentContentImage{image}});
}

proto::Content fileContent(const QString& name, const QString& caption = {}) {
    proto::File file;
    file.setFile(test::mediaFile(test::fileInfo(QStringLiteral("doc"), name)));
    if (!caption.isEmpty()) {
        file.setCaption(test::wireText(caption));
    }
    return proto::Content({proto::ContentContentFile{file}});
}

proto::Content videoContent() {
    proto::Video video;
    video.setFile(test::mediaFile(test::fileInfo(QStringLiteral("vid"))));
    return proto::Content({proto::ContentContentVideo{video}});
}

// Carries a caption to show that a voice message is previewed by its label and not by that text.
proto::Content voiceContent() {
    proto::Voice voice;
    voice.setFile(test::fileInfo(QStringLiteral("snd")));
    voice.setCaption(test::wireText(QStringLiteral("never shown")));
    return proto::Content({proto::ContentContentVoice{voice}});
}

proto::Message systemMessage(std::int32_t id, proto::SystemMessageEvent event) {
    proto::SystemMessage system;
    system.setOperator(9);
    system.setEvent(std::move(event));
    // A system message keeps its payload as serialized bytes in the content field, so the empty
    // content passed here is replaced on the next line.
    proto::Message out = message(id, 9, proto::Content(), proto::MessageType::system);
    out.setContent(system.toBytes());
    return out;
}

// Uid 9 has a plain name, uid 6 has blanks and line breaks that must fold to "Bob Smith", and 42
// is left out so that it can stand for an unknown sender.
FakeAccount account() {
    FakeAccount out;
    out.addUser(9, QStringLiteral("Zed"));
    out.addUser(6, QStringLiteral(" Bob\n\n Smith "));
    return out;
}

// Shows what the dialog state would show: no deleted, edit or delete records, and system
// messages only with a line.
DrawsTest drawsFor(const AccountView& people, const proto::Dialog& dialog) {
    // Both arguments are captured by reference, so they must outlive the returned test.
    return [&people, dialog](const proto::Message& m) {
        if (m.deleted() || m.type() == proto::MessageType::edit ||
            m.type() == proto::MessageType::delete_) {
            return false;
        }
        // The content is read as a system message just for that type; the order of the two
        // conditions keeps other content away from that parser.
        return m.type() != proto::MessageType::system ||
               systemLineOf(systemMessageOf(m), people, dialog).has_value();
    };
}

TEST(PreviewsTest, PreviewOfEveryKindOfMessage) {
    const FakeAccount people = account();
    const proto::Dialog group = groupDialog(3);
    proto::Message corrupt = message(9, 9, proto::Content());
    // These bytes do not parse as content, so the preview is a fixed text that is the same in both
    // languages.
    corrupt.setContent(QByteArray::fromHex("0aff"));
    struct Case {
        const char* why;
        proto::Message message;
        // No value means the message has no preview line; an empty string means it has one with
        // nothing in it, as with empty content.
        std::optional<QString> english;
        std::optional<QString> chinese;
    };
    // What the sender wrote comes first, folded to one line, then a file's name, then a translated
    // label in brackets. Folding touches just those blanks that hold a line break, so the second
    // row keeps its double space and its tab.
    const Case cases[] = {
        {"text", message(1, 9, textContent(QStringLiteral("  hi \n\n  there  "))),
         QStringLiteral("hi there"), QStringLiteral("hi there")},
        {"blanks without a line break stay", message(1, 9, textContent(QStringLiteral("a  b\t c"))),
         QStringLiteral("a  b\t c"), QStringLiteral("a  b\t c")},
        {"photo with a caption", message(2, 9, imageContent(QStringLiteral("two\n\n  words"))),
         QStringLiteral("two words"), QStringLiteral("two words")},
        {"photo", message(2, 9, imageContent({})), QStringLiteral("[Photo]"),
         QStringLiteral("[图片]")},
        {"video", message(3, 9, videoContent()), QStringLiteral("[Video]"),
         QStringLiteral("[视频]")},
        {"file by its name", message(4, 9, fileContent(QStringLiteral("报告.pdf"))),
         QStringLiteral("报告.pdf"), QStringLiteral("报告.pdf")},
        {"file by its caption",
         message(4, 9, fileContent(QStringLiteral("a.pdf"), QStringLiteral("read me"))),
         QStringLiteral("read me"), QStringLiteral("read me")},
        {"file without a name", message(4, 9, fileContent({})), QStringLiteral("[File]"),
         QStringLiteral("[文件]")},
        {"voice", message(5, 9, voiceContent()), QStringLiteral("[Audio]"),
         QStringLiteral("[音频]")},
        {"no content", message(6, 9, proto::Content()), QString(), QString()},
        {"red envelope", message(7, 9, proto::Content(), proto::MessageType::lottery),
         QStringLiteral("[Red envelope]"), QStringLiteral("[红包]")},
        {"system line", systemMessage(8, proto::SystemMessageEventGroupCreated{}),
         QStringLiteral("Zed created the group"), QStringLiteral("Zed 创建了群组")},
        {"system message without a line", systemMessage(8, proto::SystemMessageEventNone{}),
         std::nullopt, std::nullopt},
        {"corrupt", corrupt, QStringLiteral("[corrupt message]"),
         QStringLiteral("[corrupt message]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(previewOf(c.message, people, en, group), c.english);
        EXPECT_EQ(previewOf(c.message, people, zh, group), c.chinese);
    }
}

TEST(PreviewsTest, GroupPreviewsNameTheSender) {
    const FakeAccount people = account();
    const proto::Dialog group = groupDialog(3);
    struct Case {
        const char* why;
        // Runs from oldest to newest; the last one that shows is used.
        std::vector<proto::Message> held;
        proto::Dialog dialog;
        QString english;
        QString chinese;
        // Set just when the line starts with a name, so it is missing for system lines, one-to-one
        // dialogs, unknown senders and empty text.
        std::optional<std::int64_t> senderUid;
    };
    // This record and the edit below carry text but are rejected by drawsFor, so neither "gone"
    // nor "edit" may appear in a preview.
    proto::Message deleted = message(5, 9, textContent(QStringLiteral("gone")));
    deleted.setDeleted(true);
    const proto::Message edit =
        message(6, 9, textContent(QStringLiteral("edit")), proto::MessageType::edit);
    const proto::Message removal = message(7, 9, proto::Content(), proto::MessageType::delete_);
    // In the row for the newest message that shows, ids 8, 7, 6 and 5 are passed over from the end
    // and id 1 is used, giving "Zed: [Photo]". The Chinese text joins name and words with a
    // full-width colon and no space.
    const Case cases[] = {
        {"own message",
         {message(1, 1, textContent(QStringLiteral("hi")))},
         group,
         QStringLiteral("You: hi"),
         QStringLiteral("你：hi"),
         1},
        {"folded nickname",
         {message(1, 6, textContent(QStringLiteral("hi")))},
         group,
         QStringLiteral("Bob Smith: hi"),
         QStringLiteral("Bob Smith：hi"),
         6},
        {"unknown sender",
         {message(1, 42, textContent(QStringLiteral("hi")))},
         group,
         QStringLiteral("hi"),
         QStringLiteral("hi"),
         std::nullopt},
        {"one-to-one",
         {message(1, 9, textContent(QStringLiteral("hi")))},
         p2pDialog(9),
         QStringLiteral("hi"),
         QStringLiteral("hi"),
         std::nullopt},
        {"system line without a name",
         {systemMessage(2, proto::SystemMessageEventGroupCreated{})},
         group,
         QStringLiteral("Zed created the group"),
         QStringLiteral("Zed 创建了群组"),
         std::nullopt},
        {"empty text without a name",
         {message(1, 9, proto::Content())},
         group,
         QString(),
         QString(),
         std::nullopt},
        {"the newest message that shows",
         {message(1, 9, imageContent({})), deleted, edit, removal,
          systemMessage(8, proto::SystemMessageEventNone{})},
         group,
         QStringLiteral("Zed: [Photo]"),
         QStringLiteral("Zed：[图片]"),
         9},
        {"nothing shows", {deleted, edit, removal}, group, QString(), QString(), std::nullopt},
        {"nothing held", {}, group, QString(), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const DrawsTest draws = drawsFor(people, c.dialog);
        const auto english = dialogPreview(c.held, draws, people, en, c.dialog);
        const auto chinese = dialogPreview(c.held, draws, people, zh, c.dialog);
        EXPECT_EQ(previewText(english, people, en, c.dialog), c.english);
        EXPECT_EQ(previewText(chinese, people, zh, c.dialog), c.chinese);
        EXPECT_EQ(previewSenderUid(english, people, en, c.dialog), c.senderUid);
    }
}

TEST(PreviewsTest, FoldingLineBreaks) {
    // U+3000 is a wide blank and folds with the break beside it; U+2028 in the next check is not
    // taken as a line break and stays.
    EXPECT_EQ(foldLineBreaks(u" a\r\n\u3000b \n"), QStringLiteral("a b"));
    EXPECT_EQ(foldLineBreaks(u"a\u2028b"), QStringLiteral("a\u2028b"));
    // Text made of breaks alone folds to nothing, not to a space.
    EXPECT_EQ(foldLineBreaks(u"\n\n"), QString());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
