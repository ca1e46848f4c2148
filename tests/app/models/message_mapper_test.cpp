/*
 * Checks how stored message records become the messages that are shown: sender, content,
 * attachment, reply, stamps and sending status. The mapper asks a MessageSource for everything
 * outside the record itself, and FakeSource answers from public containers that each test fills.
 * Tests build records with shared helpers, map them and compare the resulting fields. Where an
 * answer can come from several places, such as an edit on its way, a held edit or the record's own
 * content, the tests fix which one wins.
 */
#include "app/core/design/design_colors.h"
#include "app/l10n/app_localizations.h"
#include "app/models/message_mapper.h"
#include "app/models/previews.h"
#include "tests/app/models/fake_account.h"
#include "tests/app/models/fake_link_finder.h"
#include "tests/app/models/message_records.h"
#include "tests/support/fake_time.h"

#include <gtest/gtest.h>
#include <map>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// The expected texts below, such as "User 42" and "Zed created the group", are the English ones,
// so the mapper gets this table and does not depend on the machine's language.
const AppLocalizationsEn en;

using test::message;
using test::textContent;

constexpr std::int64_t kMe = 1;

// A group dialog with its held messages, the account's users and the outgoing queues.
class FakeSource : public MessageSource {
public:
    // Tests write to these fields directly, also after a mapper was built on the source. The ids
    // in held are expected to be distinct, since a lookup returns the first match.
    test::FakeAccount people;
    proto::Dialog record = test::groupDialog(3);
    std::vector<proto::Message> held;
    std::map<std::int64_t, QList<UrlMatch>> spans; // by message id
    std::map<QString, PendingSendState> pending;
    std::map<std::int64_t, QByteArray> edits;

    FakeSource() {
        people.own = kMe;
        people.addUser(kMe, QStringLiteral("Me"));
        people.addUser(9, QStringLiteral("Zed"));
    }

    std::int64_t ownUid() const override { return kMe; }
    const proto::User* knownUser(std::int64_t uid) const override { return people.knownUser(uid); }
    const proto::Dialog& dialog() const override { return record; }
    // The pointer leads into held, so it is good only until held is assigned or grows. A missing
    // id gives null, which is how a test plays a record that is not held.
    const proto::Message* heldMessage(std::int64_t messageId) const override {
        for (const proto::Message& m : held) {
            if (m.messageId() == messageId) {
                return &m;
            }
        }
        return nullptr;
    }
    // No value means that nothing was stored for the message, while an empty list means that it
    // was stored with no links. Returning an empty list for both would lose that difference.
    std::optional<QList<UrlMatch>> linkSpansOf(const proto::Message& m) const override {
        const auto found = spans.find(m.messageId());
        if (found == spans.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    // Deleted records and the edit and delete records never show by themselves. A system record
    // shows only if a line of text can be made for it, and other types always show. The reply test
    // relies on this to keep hidden messages out of quotes.
    bool draws(const proto::Message& m) const override {
        if (m.deleted() || m.type() == proto::MessageType::edit ||
            m.type() == proto::MessageType::delete_) {
            return false;
        }
        return m.type() != proto::MessageType::system ||
               systemLineOf(systemMessageOf(m), people, record).has_value();
    }
    // The key is the client message id, because a message still in the queue has no server id to
    // look it up by.
    std::optional<PendingSendState> pendingStateFor(const QString& id) const override {
        const auto found = pending.find(id);
        if (found == pending.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    // The key is the id of the message being edited, not of an edit record, and the value is the
    // new content in serialized form.
    std::optional<QByteArray> editInFlight(std::int64_t messageId) const override {
        const auto found = edits.find(messageId);
        if (found == edits.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::optional<QString> previewOf(const proto::Message& m,
                                     const AppLocalizations& l10n) const override {
        // The qualifier is needed: inside this member a bare previewOf would find the member
        // itself and not the free function with the account and dialog arguments.
        return tovik::previewOf(m, people, l10n, record);
    }
};

// The avatar's file id is built from the uid, "av20" for 20, so a test can tell whose picture it
// got. Without the flag the avatar field is left unset.
proto::User userWith(std::int64_t uid, const QString& nickname, proto::UserType type, bool avatar) {
    proto::User user;
    user.setUid(static_cast<std::int32_t>(uid));
    user.setNickname(nickname);
    user.setType(type);
    if (avatar) {
        proto::Avatar picture;
        picture.setLoRes(test::mediaFile(test::fileInfo(QStringLiteral("av%1").arg(uid))));
        user.setAvatar(picture);
    }
    return user;
}

TEST(MessageMapperTest, SendersAsTheAccountKnowsThem) {
    FakeSource source;
    source.people.users[20] = userWith(20, QStringLiteral("Helper"), proto::UserType::bot, true);
    source.people.users[21] = userWith(21, QStringLiteral("Staff"), proto::UserType::admin, false);
    source.people.users[22] = userWith(22, QString(), proto::UserType::normal, true);
    const MessageMapper mapper(source, en);
    struct Case {
        std::int64_t uid;
        const char* name;
        std::optional<QString> nickname;
        bool bot;
        bool official;
        bool avatar;
    };
    // User 42 is unknown, so there is no nickname at all, while 22 is known with an empty one.
    // Both are shown as "User" and the number, but the nickname field keeps the two apart.
    const Case cases[] = {
        {42, "User 42", std::nullopt, false, false, false},
        {20, "Helper", QStringLiteral("Helper"), true, false, true},
        {21, "Staff", QStringLiteral("Staff"), false, true, false},
        {22, "User 22", QString(), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto member = mapper.senderOf(c.uid);
        EXPECT_EQ(member->uid, c.uid);
        EXPECT_EQ(member->name, QString::fromUtf8(c.name));
        EXPECT_EQ(member->nickname, c.nickname);
        EXPECT_EQ(member->isBot, c.bot);
        EXPECT_EQ(member->isOfficial, c.official);
        EXPECT_EQ(member->avatarFile.has_value(), c.avatar);
        // Bots' names are painted in the accent colour.
        EXPECT_EQ(member->color,
                  c.bot ? std::optional(designColors().palette().brand) : std::nullopt);

        // A quoted sender has neither colour nor official tag.
        const auto quoted = mapper.senderOf(c.uid, true);
        EXPECT_EQ(quoted->isBot, c.bot);
        EXPECT_FALSE(quoted->isOfficial);
        EXPECT_FALSE(quoted->color);
    }
    EXPECT_EQ(mapper.senderOf(20)->avatarFile->fileId(), QStringLiteral("av20"));
}

TEST(MessageMapperTest, BotMarkupIsReadOnlyInBotTextsWithoutEntities) {
    FakeSource source;
    source.people.users[20] = userWith(20, QStringLiteral("Helper"), proto::UserType::bot, false);
    const MessageMapper mapper(source, en);
    const QString marked = QStringLiteral("a **b** c");
    struct Case {
        const char* why;
        proto::Message record;
        QString text;
    };
    // Markup is read only if the sender is a bot and the text has no entities of its own. One
    // entity on the first letter is enough to keep the asterisks, even though it lies outside
    // them.
    const Case cases[] = {
        {"bot text", message(1, 20, textContent(marked)), QStringLiteral("a b c")},
        {"bot text with entities", message(2, 20, textContent(marked, {test::boldEntity(0, 1)})),
         marked},
        {"a person's text", message(3, 9, textContent(marked)), marked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(mapper.toMessage(c.record).content.rich->text(), c.text);
    }
}

TEST(MessageMapperTest, AttachmentsCarryWhatFetchingAndShowingNeed) {
    FakeSource source;
    const MessageMapper mapper(source, en);

    proto::Thumbnail thumbnail;
    thumbnail.setThumbFile(
        test::mediaFile(test::fileInfo(QStringLiteral("th"), QStringLiteral("t.png"))));
    thumbnail.setThumbData(QByteArrayLiteral("webp-bytes"));
    proto::Image image;
    image.setFile(test::mediaFile(test::fileInfo(QStringLiteral("img")), 800, 600,
                                  QStringLiteral("image/jpeg")));
    image.setThumbnail(thumbnail);
    // The entity is given as offset and length and comes out as start and end, 3 + 5 = 8. In
    // UTF-16 units the emoji takes 0 and 1 and the space 2, so the range 3 to 8 covers the five
    // units from the first asterisk to the last.
    image.setCaption(test::wireText(QStringLiteral("😀 **看**"), {test::boldEntity(3, 5)}));
    const Message photo =
        mapper.toMessage(message(1, 9, proto::Content({proto::ContentContentImage{image}})));
    ASSERT_TRUE(photo.content.asset);
    const Asset& a = *photo.content.asset;
    EXPECT_EQ(a.type, AssetType::photo);
    EXPECT_EQ(a.fileId, QStringLiteral("img"));
    EXPECT_EQ(a.inlinePreview, QByteArrayLiteral("webp-bytes"));
    ASSERT_TRUE(a.thumb);
    EXPECT_EQ(a.thumb->fileId, QStringLiteral("th"));
    EXPECT_EQ(a.thumb->name, QStringLiteral("t.png"));
    EXPECT_EQ(a.thumb->key, QByteArray(32, 'k'));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
    EXPECT_EQ(a.key, QByteArray(32, 'k'));
    EXPECT_EQ(a.iv, QByteArray(16, 'i'));
    EXPECT_EQ(a.checksum, QByteArray(16, 'c'));
    EXPECT_FALSE(a.mimeType); // photos carry no type text, name or size
    EXPECT_FALSE(a.name);
    ASSERT_TRUE(photo.content.rich);
    // The caption's entity counts UTF-16 units: the emoji takes two.
    EXPECT_EQ(photo.content.rich->entities(),
              (TextSpanEntities{TextSpanEntity::decoration(3, 8, TextSpanDecorationType::bold)}));
    EXPECT_TRUE(photo.content.intact);

    proto::Video video;
    video.setFile(
        test::mediaFile(test::fileInfo(QStringLiteral("vid"), QStringLiteral("v.mov"), 4096), 1920,
                        1080, QStringLiteral("video/quicktime")));
    // The duration is in milliseconds on both sides, so 61'500 must arrive unscaled.
    video.setDuration(61'500);
    video.setThumbnail(proto::Thumbnail()); // no thumbnail file, no inline bytes
    const Message clip =
        mapper.toMessage(message(2, 9, proto::Content({proto::ContentContentVideo{video}})));
    ASSERT_TRUE(clip.content.asset);
    EXPECT_EQ(clip.content.asset->type, AssetType::video);
    EXPECT_EQ(clip.content.asset->duration, std::chrono::milliseconds(61'500));
    EXPECT_EQ(clip.content.asset->mimeType, QStringLiteral("video/quicktime"));
    EXPECT_EQ(clip.content.asset->size, 4096);
    EXPECT_EQ(clip.content.asset->name, QStringLiteral("v.mov"));
    EXPECT_FALSE(clip.content.asset->thumb);
    EXPECT_FALSE(clip.content.asset->inlinePreview);
    EXPECT_FALSE(clip.content.rich); // an empty caption shows nothing

    proto::File file;
    // The name has no extension and the type is PDF, so the file name offered is completed to end
    // in .pdf. The width is passed as 0 and has to come out unset, not as a width of zero.
    file.setFile(test::mediaFile(test::fileInfo(QStringLiteral("doc"), QStringLiteral("报告"), 77),
                                 0, 0, QStringLiteral("application/pdf")));
    // The thumbnail is set on purpose: without it the check that a file shows no preview would
    // pass for the wrong reason.
    file.setThumbnail(thumbnail);
    const Message document =
        mapper.toMessage(message(3, 9, proto::Content({proto::ContentContentFile{file}})));
    ASSERT_TRUE(document.content.asset);
    EXPECT_EQ(document.content.asset->type, AssetType::file);
    EXPECT_EQ(assetFilename(*document.content.asset), QStringLiteral("报告.pdf"));
    EXPECT_EQ(document.content.asset->size, 77);
    EXPECT_FALSE(document.content.asset->thumb); // files show no preview
    EXPECT_FALSE(document.content.asset->width);

    proto::Voice voice;
    // A voice record takes the file information directly, with no media wrapper, so it brings no
    // dimensions or type text along.
    voice.setFile(test::fileInfo(QStringLiteral("snd"), QStringLiteral("memo"), 9));
    voice.setDuration(3000);
    voice.setCaption(test::wireText(QStringLiteral("listen")));
    const Message sound =
        mapper.toMessage(message(4, 9, proto::Content({proto::ContentContentVoice{voice}})));
    ASSERT_TRUE(sound.content.asset);
    EXPECT_EQ(sound.content.asset->type, AssetType::sound);
    EXPECT_EQ(sound.content.asset->duration, std::chrono::milliseconds(3000));
    EXPECT_EQ(sound.content.asset->name, QStringLiteral("memo"));
    EXPECT_EQ(sound.content.rich->text(), QStringLiteral("listen"));
}

TEST(MessageMapperTest, ContentShapesAndWhatTheMenuOffers) {
    FakeSource source;
    const MessageMapper mapper(source, en);
    proto::Message corrupt = message(1, 9, proto::Content());
    // The bytes replace the content of an otherwise sound record, so only the content fails to be
    // read. The mapper then puts in a placeholder text and clears intact, and that flag blocks
    // copying although there is text.
    corrupt.setContent(QByteArray::fromHex("12ff"));
    const Message broken = mapper.toMessage(corrupt);
    EXPECT_EQ(broken.content.rich->text(), QStringLiteral("[corrupt message]"));
    EXPECT_FALSE(broken.content.intact);
    EXPECT_FALSE(broken.content.canCopy());
    EXPECT_FALSE(broken.content.canForward());

    // A lottery record needs no readable content: its envelope is just the dialog's id, from the
    // source, and the message's own id. It counts as intact, so it is the envelope that rules out
    // forwarding here.
    const Message envelope =
        mapper.toMessage(message(2, 9, proto::Content(), proto::MessageType::lottery));
    ASSERT_TRUE(envelope.content.envelope);
    EXPECT_EQ(envelope.content.envelope->dialogId, QStringLiteral("G-3"));
    EXPECT_EQ(envelope.content.envelope->messageId, 2);
    EXPECT_FALSE(envelope.content.rich);
    EXPECT_TRUE(envelope.content.intact);
    EXPECT_FALSE(envelope.content.canForward());

    // Empty content is not corrupt. There is nothing to copy, but the message can still be
    // forwarded, so the two menu answers must not be merged into one check.
    const Message empty = mapper.toMessage(message(3, 9, proto::Content()));
    EXPECT_EQ(empty.content.rich->text(), QString());
    EXPECT_TRUE(empty.content.intact);
    EXPECT_FALSE(empty.content.canCopy());
    EXPECT_TRUE(empty.content.canForward());

    const Message text = mapper.toMessage(message(4, 9, textContent(QStringLiteral("hi"))));
    EXPECT_TRUE(text.content.canCopy());
    EXPECT_TRUE(text.content.canForward());
}

TEST(MessageMapperTest, StoredLinksAreUsedAndOnlyNewTextIsSearched) {
    test::ScopedLinkFinder finder(
        {{QStringLiteral("go.dev"), UrlMatchKind::web, QStringLiteral("http://go.dev")}});
    FakeSource source;
    // The link covers 4 to 10 in "see go.dev". Its address differs from what the finder would
    // give, so the address in the result tells which of the two was used.
    source.spans[1] = {{4, 10, QStringLiteral("http://stored.dev"), UrlMatchKind::web}};
    source.edits[2] = textContent(QStringLiteral("see go.dev")).toBytes();
    source.held = {message(1, 9, textContent(QStringLiteral("see go.dev"))),
                   message(2, kMe, textContent(QStringLiteral("old")))};
    const MessageMapper mapper(source, en);

    const Message stored = mapper.toMessage(source.held[0]);
    // The count is checked before the second message is mapped, so a search made for the stored
    // one cannot be mistaken for the search the edit needs.
    EXPECT_EQ(finder.calls(), 0);
    ASSERT_EQ(stored.content.rich->runs().size(), 2u);
    EXPECT_EQ(stored.content.rich->runs()[1].link->url, QStringLiteral("http://stored.dev"));

    // The edit on its way replaces "old" with text that has no stored links yet, so this is the
    // one case where the finder runs. The two runs are "see " and the link.
    const Message edited = mapper.toMessage(source.held[1]);
    EXPECT_EQ(finder.calls(), 1);
    ASSERT_EQ(edited.content.rich->runs().size(), 2u);
    EXPECT_EQ(edited.content.rich->runs()[1].link->url, QStringLiteral("http://go.dev"));
}

TEST(MessageMapperTest, EditsShowTheNewestContent) {
    test::FakeTime time;
    FakeSource source;
    proto::Message original = message(10, kMe, textContent(QStringLiteral("first")));
    // The original points to its edit record by id, and the new text is found by looking that id
    // up among the held messages. The edit's links are therefore stored under 12, not 10.
    original.setEditMessageId(12);
    proto::Message edit =
        message(12, kMe, textContent(QStringLiteral("second")), proto::MessageType::edit);
    edit.setTimestamp(1'700'000'500'000);
    source.spans[12] = {};
    source.held = {original, edit};
    source.record.setMaxCheckedMessageId(10);
    const MessageMapper mapper(source, en);

    const Message shown = mapper.toMessage(original);
    EXPECT_EQ(shown.content.rich->text(), QStringLiteral("second"));
    EXPECT_EQ(shown.stamp.timestamp, original.timestamp());
    EXPECT_EQ(shown.stamp.editedAt, 1'700'000'500'000);
    // Status goes by the original's id: 10 is within the checked mark of 10, while the edit's 12
    // would not be.
    EXPECT_EQ(mapper.statusOf(original), MessageStatus::seen);

    // An edit on its way wins, stamped now, and the message is being made again.
    source.edits[10] = textContent(QStringLiteral("third")).toBytes();
    const Message sending = mapper.toMessage(original);
    EXPECT_EQ(sending.content.rich->text(), QStringLiteral("third"));
    // This holds because the fake clock stands still between the mapping and the check.
    EXPECT_EQ(sending.stamp.editedAt, time.now().toMSecsSinceEpoch());
    EXPECT_EQ(mapper.statusOf(original), MessageStatus::made);

    // Without the edit record held, the message shows its own content.
    source.edits.clear();
    // The original still names edit 12, but the lookup now gives null, so the mapper falls back to
    // the first text and leaves the edit time unset.
    source.held = {original};
    const Message plain = mapper.toMessage(original);
    EXPECT_EQ(plain.content.rich->text(), QStringLiteral("first"));
    EXPECT_FALSE(plain.stamp.editedAt);
}

TEST(MessageMapperTest, RepliesQuoteHeldMessagesThatShow) {
    FakeSource source;
    source.people.users[20] = userWith(20, QStringLiteral("Helper"), proto::UserType::bot, false);
    source.people.users[21] = userWith(21, QStringLiteral("Staff"), proto::UserType::admin, false);
    proto::SystemMessage created;
    created.setOperator(9);
    created.setEvent(proto::SystemMessageEventGroupCreated{});
    proto::Message system = message(3, 9, proto::Content(), proto::MessageType::system);
    // A system record carries a SystemMessage in its content bytes, so the empty Content passed to
    // the helper is replaced. Operator 9 is Zed, which gives the name in the quoted line.
    system.setContent(created.toBytes());
    proto::Message deleted = message(6, 9, textContent(QStringLiteral("gone")));
    deleted.setDeleted(true);
    source.held = {
        message(1, 20, textContent(QStringLiteral("**raw**"))),
        message(2, 21, textContent(QStringLiteral("hello"))),
        system,
        message(4, 9, proto::Content(), proto::MessageType::lottery),
        message(5, 9, textContent(QStringLiteral("x")), proto::MessageType::edit),
        deleted,
    };
    const MessageMapper mapper(source, en);
    // Each call maps a fresh message 50 that differs only in the id it replies to, and hands back
    // just the quote.
    auto replyTo = [&](std::int32_t id) {
        proto::Message record = message(50, 9, textContent(QStringLiteral("re")));
        record.setRepliedMessageId(id);
        return mapper.toMessage(record).reply;
    };

    const auto bot = replyTo(1);
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->id, 1);
    EXPECT_EQ(bot->content.rich->text(), QStringLiteral("**raw**")); // quoted as written
    EXPECT_FALSE(bot->sender->color);

    const auto staff = replyTo(2);
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->sender->name, QStringLiteral("Staff"));
    EXPECT_FALSE(staff->sender->isOfficial);

    const auto line = replyTo(3);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->content.rich->text(), QStringLiteral("Zed created the group"));
    EXPECT_TRUE(line->content.intact);

    const auto envelope = replyTo(4);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->content.envelope->messageId, 4);

    // An edit record, a deleted message, an id that is not held and the 0 of a message that
    // replies to nothing all give no quote.
    for (const std::int32_t hidden : {5, 6, 7, 0}) {
        EXPECT_FALSE(replyTo(hidden)) << hidden;
    }
}

TEST(MessageMapperTest, IdsAndStamps) {
    FakeSource source;
    source.record.setFirstMessageId(5);
    const MessageMapper mapper(source, en);
    struct Case {
        std::int32_t id;
        QString clientId;
        bool beforeHistory;
    };
    // History starts at 5, so 4 lies before it and 5 does not. An id of 0 means the server has not
    // numbered the message: it gives no id, and it must not count as before history although 0 is
    // below 5.
    const Case cases[] = {
        {4, QString(), true}, {5, QStringLiteral("c-1"), false}, {0, QStringLiteral("c-2"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        proto::Message record = message(c.id, kMe, textContent(QStringLiteral("x")));
        if (!c.clientId.isEmpty()) {
            record.setClientMessageId(c.clientId);
        }
        const Message shown = mapper.toMessage(record);
        EXPECT_EQ(shown.id, c.id == 0 ? std::nullopt : std::optional<std::int64_t>(c.id));
        EXPECT_EQ(shown.clientMessageId,
                  c.clientId.isEmpty() ? std::nullopt : std::optional(c.clientId));
        EXPECT_EQ(shown.stamp.beforeHistory, c.beforeHistory);
        EXPECT_EQ(shown.stamp.timestamp, record.timestamp());
    }
}

TEST(MessageMapperTest, StatusOfOwnMessages) {
    struct Case {
        const char* why;
        std::int32_t sender;
        std::int32_t id;
        std::optional<PendingSendState> queued;
        bool editing;
        std::int32_t checked;
        std::int32_t delivered;
        MessageStatus status;
    };
    // Another's message is delivered even with both marks at 0. For own messages the checked mark
    // is tried before the delivered one, and a mark equal to the id is enough: 10 reaches message
    // 10, 9 does not. The queue and an edit on its way come before both marks, otherwise the rows
    // with marks of 10 would read as seen.
    const Case cases[] = {
        {"another's message", 9, 10, std::nullopt, false, 0, 0, MessageStatus::delivered},
        {"seen", kMe, 10, std::nullopt, false, 10, 0, MessageStatus::seen},
        {"sent", kMe, 10, std::nullopt, false, 9, 9, MessageStatus::sent},
        {"delivered", kMe, 10, std::nullopt, false, 9, 10, MessageStatus::delivered},
        {"failed in the queue", kMe, 0, PendingSendState::FailedSend, false, 10, 10,
         MessageStatus::failed},
        {"waiting in the queue", kMe, 0, PendingSendState::WaitingForNetwork, false, 10, 10,
         MessageStatus::made},
        {"an edit on its way", kMe, 10, std::nullopt, true, 10, 10, MessageStatus::made},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeSource source;
        source.record.setMaxCheckedMessageId(c.checked);
        source.record.setMaxDeliveredMessageId(c.delivered);
        proto::Message record = message(c.id, c.sender, textContent(QStringLiteral("x")));
        // Each record gets the client id, but the queue has an entry only where the case asks for
        // one. A sent message with a client id and no entry must fall through to the marks.
        record.setClientMessageId(QStringLiteral("c-1"));
        if (c.queued) {
            source.pending[QStringLiteral("c-1")] = *c.queued;
        }
        if (c.editing) {
            source.edits[c.id] = textContent(QStringLiteral("y")).toBytes();
        }
        EXPECT_EQ(MessageMapper(source, en).statusOf(record), c.status);
    }
}

TEST(MessageMapperTest, ASubmittedMessageShowsAtOnce) {
    test::FakeTime time;
    test::ScopedLinkFinder finder(
        {{QStringLiteral("go.dev"), UrlMatchKind::web, QStringLiteral("http://go.dev")}});
    proto::User me = userWith(kMe, QStringLiteral("Me"), proto::UserType::normal, false);
    // Trimming removes two leading spaces and moves the bold range along, from 2 to 8 to 0 to 6,
    // so it still covers the same six characters. The asterisks stay, as this sender is not a bot.
    const EntityText trimmed =
        TextEntities::trim(QStringLiteral("  **hi** go.dev "),
                           {TextSpanEntity::decoration(2, 8, TextSpanDecorationType::bold)});
    const Message shown = submittedMessage(QStringLiteral("c-9"), kMe, &me, trimmed, std::nullopt);
    EXPECT_FALSE(shown.id);
    EXPECT_EQ(shown.clientMessageId, QStringLiteral("c-9"));
    EXPECT_EQ(shown.sender->uid, kMe);
    EXPECT_EQ(shown.sender->name, QStringLiteral("Me"));
    EXPECT_EQ(shown.sender->nickname, QStringLiteral("Me"));
    EXPECT_EQ(shown.content.rich->text(), QStringLiteral("**hi** go.dev"));
    EXPECT_EQ(shown.content.rich->entities(), trimmed.entities);
    // Trimming also drops the final space, which leaves the link as the last run. New text has no
    // stored links, so it is searched right away.
    EXPECT_EQ(shown.content.rich->runs().back().link->url, QStringLiteral("http://go.dev"));
    EXPECT_TRUE(shown.content.intact);
    EXPECT_EQ(shown.stamp.timestamp, time.now().toMSecsSinceEpoch());
    EXPECT_FALSE(shown.stamp.editedAt);

    // The sender's user record may be null. The name is then empty, without the "User" and number
    // that senderOf falls back to.
    const Message nameless = submittedMessage(QStringLiteral("c-10"), kMe, nullptr, trimmed, {});
    EXPECT_EQ(nameless.sender->name, QString());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
