/*
 * Drives the path from typed text to a queued message or edit, with a real composer, suggestion
 * list and sender on top of a fake ChatSendHost. Text enters through type(), the sender reads
 * composer and suggestions at submit(), and the result lands in sent and shown for a new message
 * or in edits for a change to an existing one. Messages that can be edited have to be put into
 * held first, because the sender looks up their stored content there.
 */
#include "app/l10n/app_localizations.h"
#include "app/models/chat_actions/chat_send_controller.h"
#include "app/models/chat_actions/chat_suggestion_source.h"
#include "tests/app/models/message_records.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

proto::User suggestionUser(std::int32_t uid, const QString& username, const QString& nickname) {
    proto::User user;
    user.setUid(uid);
    user.setUsername(username);
    user.setNickname(nickname);
    return user;
}

proto::BotCommand sendCommand(const QString& word) {
    proto::BotCommand command;
    command.setCmd(word);
    return command;
}

struct QueuedEdit {
    std::int64_t messageId = 0;
    proto::Content content;
};

class ChatSendControllerTest : public ::testing::Test {
protected:
    ChatSendControllerTest() { suggestions.setFocused(true); }

    // Replaces the whole text and puts the cursor at its end, so type("b") after type("a") leaves
    // "b" and not "ab".
    void type(const QString& text) {
        composer.setValue({text, ComposerSelection::collapsed(text.size())});
    }

    // Throws when nothing was sent at that index or the request is of another kind, so tests
    // assert the size of sent first.
    const EnqueueText& sentText(std::size_t index = 0) const {
        return std::get<EnqueueText>(sent.at(index).kind);
    }

    QCoro::Task<std::vector<proto::BotCommand>> listCommands(QString dialogId) {
        // Counted before the failure below, so commandLoads includes the loads that failed.
        ++commandLoads;
        if (commandsFail) {
            throw std::runtime_error("no route");
        }
        EXPECT_EQ(dialogId, "U-9");
        co_return std::vector<proto::BotCommand>{sendCommand("start"), sendCommand("help")};
    }

    ChatSendHost host() {
        ChatSendHost h;
        h.myself = [] { return std::make_shared<Member>(7, "me"); };
        h.showLocal = [this](const Message& local) { shown.push_back(local); };
        h.enqueue = [this](EnqueueMessage request) { sent.push_back(std::move(request)); };
        // Answers with a copy of the stored message, or nothing for an unknown id, which is how a
        // test makes an edit impossible.
        h.heldMessage = [this](std::int64_t id) -> std::optional<proto::Message> {
            for (const auto& m : held) {
                if (m.messageId() == id) {
                    return m;
                }
            }
            return std::nullopt;
        };
        h.queueEdit = [this](std::int64_t id, proto::Content content) {
            edits.push_back({id, std::move(content)});
        };
        return h;
    }

    // The order of these members matters: suggestions takes the composer and the source, and
    // sender takes the composer and the suggestions. Each must be built before, and destroyed
    // after, the ones that use it.
    ComposerTextController composer{[](const QString&) { return QList<UrlMatch>{}; }};
    int commandLoads = 0;
    bool commandsFail = false;
    ChatSuggestionSource source{"U-9",
                                [] {
                                    return std::vector<proto::User>{
                                        suggestionUser(31, "ann", "Annie"),
                                        suggestionUser(32, "bob", "Bobby")};
                                },
                                [this](QString id) { return listCommands(std::move(id)); }};
    ComposerSuggestions suggestions{composer, source};
    ChatSendController sender{composer, suggestions, host()};
    std::vector<Message> shown;
    std::vector<EnqueueMessage> sent;
    std::vector<proto::Message> held;
    std::vector<QueuedEdit> edits;
};

TEST_F(ChatSendControllerTest, AChosenMentionReachesTheSentMessageAsAMentionEntity) {
    // Only "ann" begins with the typed "an", so one of the two users is left to choose.
    type("hi @an");
    const auto members = suggestions.mentionMembers();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->name, "ann");
    EXPECT_EQ(members[0]->nickname, QString("Annie"));
    suggestions.chooseMember(*members[0]);
    sender.submit();

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sentText().text, "hi @ann");
    ASSERT_EQ(sentText().entities.size(), 1u);
    const proto::TextEntity& entity = sentText().entities[0];
    // "hi " takes positions 0 to 2, so the mention starts at 3, and "@ann" with its sign is 4
    // long.
    EXPECT_EQ(entity.offset(), 3);
    EXPECT_EQ(entity.length(), 4);
    const auto* mention = std::get_if<proto::TextEntityEntityMention>(&entity.entity());
    ASSERT_NE(mention, nullptr);
    EXPECT_EQ(mention->mention.uid(), 31);
    ASSERT_EQ(shown.size(), 1u);
    // The shared client id ties the message shown locally to the queued request.
    EXPECT_EQ(shown[0].clientMessageId, sentText().clientMessageId);
    EXPECT_TRUE(composer.text().isEmpty());
}

TEST_F(ChatSendControllerTest, OnlyACommandChosenFromTheSuggestionsIsMarked) {
    type("/");
    EXPECT_EQ(commandLoads, 1);
    ASSERT_EQ(suggestions.filteredCommands().size(), 2u);
    suggestions.chooseCommand(suggestions.filteredCommands()[0]);
    type(composer.text() + "now");
    type("/st");
    type("/start"); // further typing asks no further request
    EXPECT_EQ(commandLoads, 1);
    // The command chosen above still marks this text: the entity covers "/start", six characters
    // from offset 0, although "now" follows directly.
    type("/startnow");
    sender.submit();
    // The submit before this used up the choice, so a text that begins with the same command now
    // goes out without an entity.
    type("/start now"); // typed by hand
    sender.submit();

    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sentText(0).entities.size(), 1u);
    EXPECT_EQ(sentText(0).entities[0].offset(), 0);
    EXPECT_EQ(sentText(0).entities[0].length(), 6);
    EXPECT_TRUE(sentText(1).entities.empty());
}

TEST_F(ChatSendControllerTest, AFailedCommandLoadIsAskedAgainAtTheNextSlash) {
    commandsFail = true;
    type("/");
    EXPECT_TRUE(source.commands().empty());
    commandsFail = false;
    // The slash is removed and typed anew, which asks a second time; a failed load must not count
    // as a loaded empty list.
    type("");
    type("/");
    EXPECT_EQ(commandLoads, 2);
    EXPECT_EQ(source.commands().size(), 2u);
}

TEST_F(ChatSendControllerTest, BlankTextClearsAndSendsNothingAndTrimShiftsEntities) {
    type("   ");
    sender.submit();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(composer.text().isEmpty());

    type("  hi  ");
    // Selects positions 2 to 4, the "hi" behind two blanks, for the format toggled next. Trimming
    // drops those two blanks, so the bold entity moves from offset 2 to 0 and keeps its length of
    // 2.
    composer.setValue({"  hi  ", {2, 4}});
    composer.toggleFormat(TextSpanDecorationType::bold);
    sender.submit();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sentText().text, "hi");
    ASSERT_EQ(sentText().entities.size(), 1u);
    EXPECT_EQ(sentText().entities[0].offset(), 0);
    EXPECT_EQ(sentText().entities[0].length(), 2);
}

TEST_F(ChatSendControllerTest, RepliesCarryTheTargetOnlyOnceItWasSent) {
    composer.reply.setValue(MessageReply{55, nullptr, {}});
    type("sure");
    sender.submit();
    // This target has no message id yet, so the request cannot name it and goes out without a
    // reply attribute.
    composer.reply.setValue(MessageReply{std::nullopt, nullptr, {}});
    type("later");
    sender.submit();
    ASSERT_EQ(sent.size(), 2u);
    const auto reply = attributeOf<ReplyAttribute>(sent[0].attributes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageId, 55);
    EXPECT_FALSE(attributeOf<ReplyAttribute>(sent[1].attributes));
    EXPECT_TRUE(shown[1].reply.has_value()); // the local bubble still quotes it
    // Submitting also clears the reply, or the next message would quote the same target again.
    EXPECT_FALSE(composer.reply.value());
}

TEST_F(ChatSendControllerTest, EditingACaptionKeepsTheMediaOfThePhoto) {
    proto::Image image;
    image.setFile(test::mediaFile(test::fileInfo("f-1"), 10, 20));
    image.setCaption(test::wireText("old"));
    // The edit is built on this stored content and not on the display message below, which never
    // mentions file "f-1". Both need the id 40 for the lookup to succeed.
    held.push_back(test::message(40, 7, proto::Content({proto::ContentContentImage{image}})));

    Message message;
    message.id = 40;
    message.content.rich = Rich("old", {}, QList<UrlMatch>{});
    message.content.asset = Asset{.type = AssetType::photo, .inlinePreview = QByteArray("jpg")};
    AppLocalizationsEn en;
    sender.startEdit(message, en);
    EXPECT_EQ(composer.text(), "old");
    ASSERT_TRUE(composer.editingMedia.value());
    EXPECT_EQ(composer.editingMedia.value()->label, "[Photo]");
    EXPECT_TRUE(sender.editing());

    type("new caption");
    sender.submit();
    // An edit goes to queueEdit alone; a request in sent would post the caption as a second
    // message.
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].messageId, 40);
    const auto* edited = std::get_if<proto::ContentContentImage>(&edits[0].content.content());
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->image.file().file().fileId(), "f-1");
    EXPECT_TRUE(edited->image.hasThumbnail()); // absent before: an empty one now
    EXPECT_EQ(edited->image.caption().text(), "new caption");
    EXPECT_FALSE(sender.editing());
    EXPECT_FALSE(composer.editing.value());
}

// Three edits fail at submit for different reasons: no id, an id missing from held, and stored
// content that cannot be read. Each submit must still empty the composer, and the typed text must
// not slip out as a new message instead.
TEST_F(ChatSendControllerTest, EditsThatCannotBeMadeClearTheComposerSilently) {
    AppLocalizationsEn en;
    Message unsent;
    unsent.content.rich = Rich("a", {}, QList<UrlMatch>{});
    sender.startEdit(unsent, en);
    type("b");
    sender.submit();

    Message notHeld;
    notHeld.id = 99;
    sender.startEdit(notHeld, en);
    type("c");
    sender.submit();

    held.push_back(test::message(41, 7, test::textContent("x")));
    // Two 0xff bytes end in the middle of a protobuf tag, since each announces a further byte, so
    // the content cannot be parsed.
    held.back().setContent(QByteArray("\xff\xff", 2));
    Message corrupt;
    corrupt.id = 41;
    sender.startEdit(corrupt, en);
    type("d");
    sender.submit();

    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(composer.text().isEmpty());
}

TEST_F(ChatSendControllerTest, ABlankSubmitEndsTheEditAndTheNextTextIsANewMessage) {
    held.push_back(test::message(42, 7, test::textContent("x")));
    Message message;
    message.id = 42;
    message.content.rich = Rich("x", {}, QList<UrlMatch>{});
    AppLocalizationsEn en;
    sender.startEdit(message, en);
    // Blank text queues no edit but does end the editing. If it did not, "fresh" would replace
    // message 42 rather than be sent on its own.
    type("  ");
    sender.submit();
    type("fresh");
    sender.submit();
    EXPECT_TRUE(edits.empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sentText().text, "fresh");
}

// Checks that the rebuilt content keeps its kind and its other fields while the caption or text is
// replaced. The voice and the video start without a file, yet the results report one as present.
TEST(ContentWithTextTest, ReplacesOnlyTheTextOfEachKind) {
    const proto::Text text = test::wireText("new");
    proto::Voice voice;
    voice.setDuration(3);
    voice.setWaveform(QByteArray("wave"));
    const auto newVoice =
        contentWithText(proto::Content({proto::ContentContentVoice{voice}}), text);
    const auto& v = std::get<proto::ContentContentVoice>(newVoice.content()).voice;
    EXPECT_EQ(v.duration(), 3);
    EXPECT_EQ(v.waveform(), QByteArray("wave"));
    EXPECT_EQ(v.caption().text(), "new");
    EXPECT_TRUE(v.hasFile());

    proto::Video video;
    const auto newVideo =
        contentWithText(proto::Content({proto::ContentContentVideo{video}}), text);
    const auto& vi = std::get<proto::ContentContentVideo>(newVideo.content()).video;
    EXPECT_TRUE(vi.hasFile());
    EXPECT_EQ(vi.duration(), 0);
    EXPECT_EQ(vi.caption().text(), "new");

    const auto newText = contentWithText(test::textContent("old"), text);
    EXPECT_EQ(std::get<proto::ContentContentText>(newText.content()).text.text(), "new");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
