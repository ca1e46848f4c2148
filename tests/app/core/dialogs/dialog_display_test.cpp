// A dialog state as the display mapping, system lines and previews read it: which messages show,
// who sent them, which stored links serve, how own messages stand, and the one-line previews.

#include "app/l10n/app_localizations.h"
#include "app/models/dialog_display.h"
#include "app/models/message_mapper.h"
#include "tests/app/core/dialogs/made_up_dialogs.h"

using namespace tovik;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The language is passed to each call that makes text, so one dialog state can be read in both.
const AppLocalizationsEn en;
const AppLocalizationsZh zh;

using DialogDisplayTest = test::MadeUpDialogTest;
using test::Held;
using test::textContentBytes;

// Wraps a system record the way a stored message carries it: the type says system and the content
// holds the record's bytes. The timestamp rises with the id, so both give the same order.
proto::Message systemMessage(const QString& dialogId, std::int32_t id, proto::SystemMessage line) {
    proto::Message m;
    m.setDialogId(dialogId);
    m.setMessageId(id);
    m.setTimestamp(1000 + id);
    m.setType(proto::MessageType::system);
    m.setContent(line.toBytes());
    return m;
}

// The targets are the members the line names; an empty list makes a valid record that has nobody
// to name.
proto::SystemMessage memberJoined(QList<std::int32_t> targets) {
    proto::SystemMessage line;
    line.setOperator(9);
    line.setTargets(std::move(targets));
    line.setEvent(proto::SystemMessageEventMemberJoined{});
    return line;
}

// The record carries only the id of the pinned message, so a preview has to look up the quoted
// text among the held messages.
proto::SystemMessage pinned(std::int32_t messageId) {
    proto::SystemMessageMessagePinned record;
    record.setMessageId(messageId);
    proto::SystemMessage line;
    line.setOperator(9);
    line.setEvent(proto::SystemMessageEventMessagePinned{record});
    return line;
}

TEST_F(DialogDisplayTest, ASystemMessageShowsOnlyWhenItHasALineForTheDialog) {
    const QString id = QStringLiteral("X-system");
    DialogBloc& bloc = dialog(id, {0, 3, 0}, {});
    EXPECT_TRUE(bloc.draws(systemMessage(id, 1, memberJoined({5}))));
    // Same event and operator as above, only without targets, so it is the missing name that hides
    // the message.
    EXPECT_FALSE(bloc.draws(systemMessage(id, 2, memberJoined({}))))
        << "a member-joined line names whom";
    EXPECT_FALSE(bloc.draws(message(id, {3, Held::systemWithoutLine})));
}

TEST_F(DialogDisplayTest, SendersComeFromTheAccountDatabaseWhileNoUserServiceIsPluggedIn) {
    proto::User zoe;
    zoe.setUid(77);
    zoe.setNickname(QStringLiteral("Zoe"));
    zoe.setLastUpdated(1);
    // The user is written to the database alone and no service is given the name, so finding it
    // later proves where it was read from.
    graph().db().upsertUser(zoe);
    const QString id = QStringLiteral("X-users");
    DialogBloc& bloc = dialog(id, {0, 1, 0}, {});
    proto::Message m = message(id, {1, Held::other});
    m.setSenderUid(77);
    // Replaces the held messages directly, without passing through applyMessageCreated().
    bloc.messages() = {m};

    const MessageSource& source = bloc.messageSource();
    ASSERT_NE(source.knownUser(77), nullptr);
    EXPECT_EQ(source.knownUser(77)->nickname(), QStringLiteral("Zoe"));
    // Nobody with this uid was stored, and an unknown user reads as null rather than as an empty
    // user.
    EXPECT_EQ(source.knownUser(78), nullptr);
    EXPECT_EQ(MessageMapper(source, en).toMessage(m).sender->name, QStringLiteral("Zoe"));
    EXPECT_EQ(bloc.previewText(en), QStringLiteral("message 1"));
}

TEST_F(DialogDisplayTest, StoredLinksServeOnlyTheContentTheyWereFoundIn) {
    // The matcher must be set before the message is applied, as links are found when a message is
    // stored. This one reports the first match only, and 11 is the length of the text it looks
    // for.
    graph().db().setLinkMatcher([](const QString& text) {
        QList<UrlMatch> found;
        if (const auto at = text.indexOf(QStringLiteral("example.com")); at >= 0) {
            found.append(UrlMatch{static_cast<int>(at), static_cast<int>(at) + 11,
                                  QStringLiteral("http://example.com"), UrlMatchKind::web});
        }
        return found;
    });
    const QString id = QStringLiteral("X-links");
    DialogBloc& bloc = dialog(id, {0, 0, 0}, {});
    proto::Message m = message(id, {1, Held::other});
    m.setContent(textContentBytes(QStringLiteral("see example.com")));
    bloc.applyMessageCreated(m);

    const MessageSource& source = bloc.messageSource();
    // "see " takes four characters, so the link runs from 4 up to but not including 4 + 11 = 15.
    const QList<UrlMatch> expected{
        UrlMatch{4, 15, QStringLiteral("http://example.com"), UrlMatchKind::web}};
    EXPECT_EQ(source.linkSpansOf(*source.heldMessage(1)), expected);

    // The edit is a message of its own, with id 2, yet applying it also changes the text held for
    // message 1.
    proto::Message edit = message(id, {2, Held::editRecord});
    edit.setContent(textContentBytes(QStringLiteral("no link now")));
    bloc.applyMessageCreated(edit);
    // An empty list and no value mean different things: empty says the stored text was searched
    // and has no links, no value says there is no stored result for this content.
    EXPECT_EQ(source.linkSpansOf(*source.heldMessage(1)), QList<UrlMatch>{})
        << "the target was stored again with its new text";
    EXPECT_FALSE(source.linkSpansOf(*source.heldMessage(2)).has_value())
        << "an edit record's text finds its links itself";

    // A changed copy with the same id. Its text does contain a link, but the stored result belongs
    // to other content and must not be served for it.
    proto::Message changed = *source.heldMessage(1);
    changed.setContent(textContentBytes(QStringLiteral("see example.com again")));
    EXPECT_FALSE(source.linkSpansOf(changed).has_value()) << "not the stored content";
    EXPECT_EQ(source.heldMessage(0), nullptr);
}

TEST_F(DialogDisplayTest, OwnMessagesStandAsThePositionsAndTheQueueSay) {
    const QString id = QStringLiteral("X-status");
    // The last two numbers are the delivered and the checked position, 6 and 5. So 5 is seen, 6 is
    // delivered but not seen, and 7 is past both and only sent.
    DialogBloc& bloc = dialog(id, {7, 7, 0, 6, 5},
                              {{5, Held::own}, {6, Held::own}, {7, Held::own}, {4, Held::other}});
    const MessageMapper mapper(bloc.messageSource(), en);
    // Looks the message up again on each call, so it reads the state after the latest change. The
    // id must be held, since heldMessage() returns null otherwise.
    const auto status = [&](std::int64_t messageId) {
        return mapper.statusOf(*bloc.messageSource().heldMessage(messageId));
    };
    EXPECT_EQ(status(5), MessageStatus::seen);
    EXPECT_EQ(status(6), MessageStatus::delivered);
    EXPECT_EQ(status(7), MessageStatus::sent);
    EXPECT_EQ(status(4), MessageStatus::delivered) << "messages of others always read delivered";

    bloc.applyMessageDelivered(7);
    EXPECT_EQ(status(7), MessageStatus::delivered);
    bloc.applyMessageChecked(7);
    EXPECT_EQ(status(7), MessageStatus::seen);
    // A late report for an older message must not pull the position back from 7 to 6.
    bloc.applyMessageChecked(6);
    EXPECT_EQ(bloc.dialog().maxCheckedMessageId(), 7) << "positions only rise";
    // Reads the rows back from the database, to show that the raised positions were saved and not
    // only held in memory.
    const auto stored = graph().db().getAllDialogs();
    const auto row = std::find_if(stored.begin(), stored.end(),
                                  [&](const auto& d) { return d.dialogId() == id; });
    ASSERT_NE(row, stored.end());
    EXPECT_EQ(row->maxDeliveredMessageId(), 7);
    EXPECT_EQ(row->maxCheckedMessageId(), 7);

    // Both unsent messages have id 0, so only the client message id tells them apart, and the
    // queue's states are looked up by it.
    proto::Message failed = message(id, {0, Held::own});
    failed.setClientMessageId(QStringLiteral("0aa-failed"));
    proto::Message queued = message(id, {0, Held::own});
    queued.setClientMessageId(QStringLiteral("0ab-queued"));
    queue.states[QStringLiteral("0aa-failed")] = PendingSendState::FailedSend;
    queue.states[QStringLiteral("0ab-queued")] = PendingSendState::Sending;
    EXPECT_EQ(mapper.statusOf(failed), MessageStatus::failed);
    EXPECT_EQ(mapper.statusOf(queued), MessageStatus::made);
    // Pending edits are keyed by message id. Message 5 was seen, but the edit waiting in the queue
    // takes precedence.
    queue.edits[5] = textContentBytes(QStringLiteral("edited"));
    EXPECT_EQ(status(5), MessageStatus::made) << "an edit on its way";
}

TEST_F(DialogDisplayTest, APinnedLineQuotesThePinnedMessageOnceItIsHeld) {
    const QString id = QStringLiteral("X-pins");
    DialogBloc& bloc = dialog(id, {0, 2, 0}, {{1, Held::other}});
    const auto line = systemMessage(id, 2, pinned(1));
    // Added at the end, so the pinned message stays at the front and the line counts as the newest
    // message.
    bloc.messages().push_back(line);
    const auto preview = bloc.previewOf(line, en);
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(preview->contains(QStringLiteral("“message 1”"))) << preview->toStdString();
    EXPECT_EQ(bloc.previewText(en), *preview) << "the newest shown message is the line";
    // The same state reads in whichever language the display asks for.
    const auto chinese = bloc.previewOf(line, zh);
    ASSERT_TRUE(chinese.has_value());
    EXPECT_NE(*chinese, *preview);
    EXPECT_TRUE(chinese->contains(QStringLiteral("message 1"))) << chinese->toStdString();

    // The front is message 1, the pinned one. The line itself is unchanged, so the preview has to
    // check the target's state each time it is made.
    bloc.messages().front().setDeleted(true);
    EXPECT_FALSE(bloc.previewOf(line, en)->contains(QStringLiteral("message 1")))
        << "a deleted pinned message is not quoted";
}

} // namespace TOVIK_UNITY_ID
} // namespace
