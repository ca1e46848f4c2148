// The chat screen's state: the stream kept up to date with the held messages, the first loads,
// read marking and the selection.

#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/chat/message_selection.h"
#include "app/models/stream/section_kinds.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::chatText;
using test::FakeChatDialog;

// Messages from this id are the user's own; user 9 is the other side.
constexpr std::int64_t kMe = FakeChatDialog::kMe;

// Frames for half a second: a collapse that began has ended.
void runChatFrames(test::FakeTime& time) {
    // 40 frames of 16 ms are 640 ms of fake time. Work posted by the frames is handled afterwards.
    for (int i = 0; i < 40; ++i) {
        time.frame(16ms);
    }
    QCoreApplication::processEvents();
}

void settleChat() {
    // Several rounds, as an event handled in one may post the next. No fake time passes here, so
    // animations stand still.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// The sections of the stream as (id or client id, kind) in display order.
std::vector<QString> shownKeys(StreamController& stream) {
    std::vector<QString> keys;
    for (StreamSection* section : stream.sections()) {
        if (section->removalProgress.value() > 0) {
            continue; // collapsing
        }
        // Tells the kinds apart by type: a plain number is a confirmed message, "c:" a local one,
        // "s:" a system line. Anything else is reported as "removed", which in these tests is the
        // notice of a removed user.
        if (auto* m = dynamic_cast<MessageSection*>(section)) {
            keys.push_back(m->message().id ? QString::number(*m->message().id)
                                           : QStringLiteral("c:") +
                                                 m->message().clientMessageId.value_or(QString()));
        } else if (auto* s = dynamic_cast<SystemSection*>(section)) {
            keys.push_back(QStringLiteral("s:") + QString::number(s->messageId));
        } else {
            keys.push_back(QStringLiteral("removed"));
        }
    }
    return keys;
}

// Builds the expected list for comparisons with shownKeys, in the same notation.
std::vector<QString> keys(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* k : list) {
        out.push_back(QString::fromUtf8(k));
    }
    return out;
}

// Zed's message, the user's answer, Zed's question; all stored.
void seedThreeChatMessages(FakeChatDialog& dialog) {
    dialog.add(chatText(1, 9, QStringLiteral("hello")));
    dialog.add(chatText(2, kMe, QStringLiteral("hi there"), QStringLiteral("c2")));
    dialog.add(chatText(3, 9, QStringLiteral("how are you")));
    // `stored` is a copy made at this moment; a test that adds messages before opening has to copy
    // again.
    dialog.stored = dialog.held;
}

// The dialog is filled before each test, but no chat is opened, so a test can still change what
// the chat will find.
class ChatViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { seedThreeChatMessages(dialog); }

    // Starts a chat and lets its first loads run as far as they can. A refetch held back by the
    // test is still waiting on return. When called again, the new chat is constructed before the
    // old one is destroyed.
    ChatViewModel& open() {
        model = std::make_unique<ChatViewModel>(dialog);
        model->start();
        settleChat();
        return *model;
    }

    // The pointer owns nothing and is good until the message's section is replaced or removed; it
    // is null for a message without a section.
    MessageSection* sectionFor(std::int64_t id) { return model->sectionOf(id).get(); }

    test::FakeTime time;
    FakeChatDialog dialog;
    // Declared after the dialog, so it is destroyed first: the chat lets go of the dialog in its
    // destructor and needs it alive.
    std::unique_ptr<ChatViewModel> model;
};

TEST_F(ChatViewModelTest, StoredMessagesShowBeforeTheRefetchAndWithoutTheSkeleton) {
    // With a promise set here the refetch waits until the test completes it, which makes the state
    // in between visible.
    dialog.heldRefresh = vexo::Promise<void>();
    dialog.add(chatText(4, 9, QStringLiteral("edited away"))).setDeleted(true);
    proto::Message edit = chatText(5, 9, QStringLiteral("new text"));
    edit.setType(proto::MessageType::edit);
    dialog.add(edit);
    // Copied again, because the copy made in SetUp lacks messages 4 and 5.
    dialog.stored = dialog.held;
    ChatViewModel& chat = open();
    EXPECT_FALSE(chat.loading()) << "stored messages show at once";
    EXPECT_EQ(shownKeys(chat.controller()), keys({"1", "2", "3"}))
        << "deleted messages and edit records do not show";
    EXPECT_TRUE(chat.controller().present().empty()) << "the first population is history";
    // The refetch ends before the test does, and the count below shows that opening asked for it
    // once.
    dialog.heldRefresh->complete();
    settleChat();
    EXPECT_EQ(dialog.refreshes, 1);
}

TEST_F(ChatViewModelTest, AnEmptyDialogLeavesTheSkeletonAsSoonAsItsLoadStarts) {
    dialog.held.clear();
    dialog.stored.clear();
    // With 0 as both first and last id the dialog itself says that it has no messages, so there is
    // nothing for the skeleton to wait for, even though the refetch is still held back.
    dialog.record.setFirstMessageId(0);
    dialog.record.setLastMessageId(0);
    dialog.heldRefresh = vexo::Promise<void>();
    ChatViewModel& chat = open();
    EXPECT_FALSE(chat.loading());
    dialog.heldRefresh->complete();
    settleChat();
}

TEST_F(ChatViewModelTest, ALinkedMessageThatIsNotHeldKeepsTheSkeletonUntilTheRefetchEnds) {
    dialog.heldRefresh = vexo::Promise<void>();
    ChatViewModel::Options options;
    // The option decides, not the dialog: messages are stored and 3 is among them, yet the
    // skeleton stays until the refetch ends.
    options.linkedMessageMissing = true;
    options.locate = LocateTarget{3, SectionPlacement::center, true, std::nullopt};
    model = std::make_unique<ChatViewModel>(dialog, options);
    model->start();
    settleChat();
    EXPECT_TRUE(model->loading());
    dialog.heldRefresh->complete();
    settleChat();
    EXPECT_FALSE(model->loading());
}

TEST_F(ChatViewModelTest, AScreenClosedMidLoadWritesNothing) {
    // Nothing is stored while the record still names messages, so the chat keeps loading and can
    // be closed in the middle of it.
    dialog.stored.clear();
    dialog.heldRefresh = vexo::Promise<void>();
    ChatViewModel& chat = open();
    ASSERT_TRUE(chat.loading());
    int notified = 0;
    // Subscribed after opening, so the count covers just what happens from close() on.
    auto unsubscribe = vexo::subscribe(chat, [&] { ++notified; });
    chat.close();
    dialog.heldRefresh->complete();
    settleChat();
    EXPECT_TRUE(chat.controller().empty());
    EXPECT_EQ(notified, 0);
    unsubscribe();

    // Destroyed while its refetch waits: it lets go of the dialog, and the refetch ends into
    // nothing (it reads no messages to show).
    dialog.heldRefresh = vexo::Promise<void>();
    // Opened again on a new promise, this time to be destroyed instead of closed.
    open();
    model.reset();
    EXPECT_EQ(dialog.viewer, nullptr);
    EXPECT_FALSE(dialog.changes.hasListeners());
    // Reads are counted from here, since the destroyed chat may have read messages while it was
    // opening.
    const int readsBefore = dialog.messageReads;
    dialog.heldRefresh->complete();
    settleChat();
    EXPECT_EQ(dialog.messageReads, readsBefore);
    EXPECT_TRUE(dialog.marked.empty());
}

TEST_F(ChatViewModelTest, ALoadFailureShowsTheErrorButNetworkTroubleDoesNot) {
    dialog.stored.clear();
    // The exception comes out of the refetch itself. With nothing stored, the error is all there
    // is to show.
    dialog.onRefresh = [] { throw std::runtime_error("boom"); };
    ChatViewModel& chat = open();
    EXPECT_TRUE(chat.loadError());
    EXPECT_FALSE(chat.loading());

    // Without the hook the next refetch succeeds. `stored` is still empty, so the messages shown
    // after the retry come through that refetch.
    dialog.onRefresh = {};
    chat.retryLoadMessages();
    settleChat();
    EXPECT_FALSE(chat.loadError());
    EXPECT_EQ(shownKeys(chat.controller()), keys({"1", "2", "3"}));
}

// The live diff, one change per row: what happens to the sections, and which ones are new
// objects afterwards.
TEST_F(ChatViewModelTest, TheDiffTouchesOnlyWhatChanged) {
    // One change, the keys expected after it and the messages whose sections must be new objects.
    // A deleted message is left out of `replaced`, as it has no section any more.
    struct Case {
        const char* name;
        std::function<void(FakeChatDialog&)> change;
        std::vector<QString> shown;
        std::vector<std::int64_t> replaced; // ids whose sections are new objects
    };
    const std::vector<Case> cases = {
        {"nothing", [](FakeChatDialog&) {}, keys({"1", "2", "3"}), {}},
        {"a new message",
         [](FakeChatDialog& d) { d.add(chatText(4, 9, QStringLiteral("news"))); },
         keys({"1", "2", "3", "4"}),
         {}},
        {"an edit",
         [](FakeChatDialog& d) {
             proto::Message edit = chatText(4, 9, QStringLiteral("hello!"));
             edit.setType(proto::MessageType::edit);
             d.add(edit);
             // The edit record 4 is not shown itself; this link is what changes message 1.
             d.find(1)->setEditMessageId(4);
         },
         keys({"1", "2", "3"}),
         {1}},
        {"deleted for everyone",
         [](FakeChatDialog& d) { d.find(3)->setDeleted(true); },
         keys({"1", "2"}),
         {}},
        {"a nickname",
         [](FakeChatDialog& d) { d.people.addUser(9, QStringLiteral("Zoe")); },
         keys({"1", "2", "3"}),
         {1, 3}},
        {"a read receipt",
         [](FakeChatDialog& d) { d.record.setMaxCheckedMessageId(2); },
         keys({"1", "2", "3"}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own dialog and chat instead of the fixture's, so no change carries
        // over into the next row.
        FakeChatDialog fresh;
        seedThreeChatMessages(fresh);
        ChatViewModel chat(fresh);
        chat.start();
        settleChat();
        std::map<std::int64_t, MessageSection*> before;
        for (std::int64_t id : {1, 2, 3}) {
            before[id] = chat.sectionOf(id).get();
        }
        const int mapped = chat.mappedSections();
        c.change(fresh);
        fresh.changed();
        // Lets the section of the deleted message finish its collapse before the stream is read.
        runChatFrames(time);
        EXPECT_EQ(shownKeys(chat.controller()), c.shown);
        for (std::int64_t id : {1, 2, 3}) {
            const bool replaced =
                std::find(c.replaced.begin(), c.replaced.end(), id) != c.replaced.end();
            // Null for the message that a row deleted; there is nothing to compare then.
            if (MessageSection* now = chat.sectionOf(id).get()) {
                EXPECT_EQ(now != before[id], replaced) << "message " << id;
            }
        }
        // Matched by its text, so renaming that row would silently drop this check.
        if (std::string(c.name) == "nothing") {
            EXPECT_EQ(chat.mappedSections(), mapped) << "an unchanged message is not mapped again";
        }
    }
}

// The status is a value held by the section, so a receipt can move it while the section object
// stays. Message 2 goes from sent through delivered to seen as the two limits reach its id.
TEST_F(ChatViewModelTest, AReadReceiptMovesOnlyTheStatusOfOwnMessages) {
    open();
    MessageSection* own = sectionFor(2);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->status.value(), MessageStatus::sent);
    dialog.record.setMaxDeliveredMessageId(2);
    // The run happens inside the call; the status is read right after it, without settling.
    dialog.changed();
    EXPECT_EQ(sectionFor(2), own);
    EXPECT_EQ(own->status.value(), MessageStatus::delivered);
    dialog.record.setMaxCheckedMessageId(2);
    dialog.changed();
    EXPECT_EQ(sectionFor(2), own);
    EXPECT_EQ(own->status.value(), MessageStatus::seen);
    EXPECT_EQ(sectionFor(1)->status.value(), MessageStatus::delivered)
        << "others' messages stay delivered";
}

TEST_F(ChatViewModelTest, ALocalSectionIsNeverDuplicatedAndIsConfirmedInPlace) {
    ChatViewModel& chat = open();
    // The placeholder of a queued message.
    proto::Message placeholder =
        chatText(0, kMe, QStringLiteral("on my way"), QStringLiteral("zz1"));
    // The entry shares the record's client id and says how the send is going. Sending gives the
    // status `made`, FailedSend gives `failed`.
    dialog.pending[QStringLiteral("zz1")] = PendingSendState::Sending;
    dialog.add(placeholder);
    dialog.changed();
    EXPECT_EQ(shownKeys(chat.controller()), keys({"1", "2", "3", "c:zz1"}));
    StreamSection* local = chat.controller().sections().back();
    auto* localMessage = dynamic_cast<MessageSection*>(local);
    ASSERT_NE(localMessage, nullptr);
    ASSERT_TRUE(localMessage->bubbleKey);
    EXPECT_EQ(localMessage->status.value(), MessageStatus::made);
    // Copied out, because the section holding it is replaced when the message is confirmed.
    const QString key = *localMessage->bubbleKey;
    // Set by hand to a size unlike any default, so that finding it on the new section shows it was
    // carried over. A lost size would leave the confirmed message unmeasured.
    local->measured = QSizeF(300, 77);

    // The same placeholder notified again: still one section.
    dialog.changed();
    EXPECT_EQ(shownKeys(chat.controller()), keys({"1", "2", "3", "c:zz1"}));

    // Confirmed: the section is replaced where it stands, with the bubble key and the size.
    dialog.pending.erase(QStringLiteral("zz1"));
    // The same record receives its id here, with the client id unchanged, which ties it to the
    // local section.
    dialog.held.back().setMessageId(4);
    dialog.changed();
    EXPECT_EQ(shownKeys(chat.controller()), keys({"1", "2", "3", "4"}));
    MessageSection* confirmed = sectionFor(4);
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->bubbleKey, key);
    EXPECT_EQ(confirmed->measured, QSizeF(300, 77));
    EXPECT_EQ(confirmed->status.value(), MessageStatus::sent);
    runChatFrames(time);
    // Counts the raw sections, collapsing ones included, which shownKeys would leave out.
    EXPECT_EQ(chat.controller().sections().size(), 4u) << "nothing collapsed on the way";
}

TEST_F(ChatViewModelTest, AFailedSendIsFailedWhateverTheReceiptsSay) {
    ChatViewModel& chat = open();
    // Id 0 marks a message that the service has not confirmed, so just its client id names it.
    dialog.add(chatText(0, kMe, QStringLiteral("nope"), QStringLiteral("zz2")));
    dialog.pending[QStringLiteral("zz2")] = PendingSendState::FailedSend;
    dialog.changed();
    auto* failed = dynamic_cast<MessageSection*>(chat.controller().sections().back());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->status.value(), MessageStatus::failed);
}

// Deleting starts a collapse and does not take the section out at once. The section leaves the
// list when its removal progress has run to the end.
TEST_F(ChatViewModelTest, ADeletedMessageCollapsesAndLeaves) {
    ChatViewModel& chat = open();
    dialog.find(3)->setDeleted(true);
    dialog.changed();
    ASSERT_EQ(chat.controller().sections().size(), 3u) << "still there while it collapses";
    // A short first frame before the long one, so the collapse is under way, but not finished,
    // when its progress is read.
    time.frame(16ms);
    time.frame(200ms);
    EXPECT_GT(chat.controller().sections().back()->removalProgress.value(), 0);
    runChatFrames(time);
    EXPECT_EQ(chat.controller().sections().size(), 2u);
}

TEST_F(ChatViewModelTest, SectionsSortConfirmedFirstThenPendingByClientIdThenTheNotice) {
    // A null client id leaves the field empty, as in a message sent from elsewhere.
    const auto message = [](std::optional<std::int64_t> id, const char* clientId) {
        Message m;
        m.id = id;
        if (clientId) {
            m.clientMessageId = QString::fromUtf8(clientId);
        }
        m.sender = std::make_shared<Member>(1, QStringLiteral("Me"));
        return std::make_shared<MessageSection>(m, MessageStatus::sent);
    };
    const auto confirmed5 = message(5, nullptr);
    // Carries a client id as well, to show that a message with an id is sorted by the id.
    const auto confirmed7 = message(7, "a");
    const auto pendingA = message(std::nullopt, "k1");
    const auto pendingB = message(std::nullopt, "k2");
    const auto system6 =
        std::make_shared<SystemSection>(6, QStringLiteral("x"), std::nullopt, false, 0);
    const auto notice = std::make_shared<RemovedSection>(QStringLiteral("gone"), 0);
    struct Case {
        StreamSection* a;
        // Owned by the shared pointers above, which live until the test ends.
        StreamSection* b;
        int sign;
    };
    const Case cases[] = {
        {confirmed5.get(), confirmed7.get(), -1}, {confirmed7.get(), system6.get(), 1},
        {confirmed7.get(), pendingA.get(), -1},   {pendingA.get(), pendingB.get(), -1},
        {pendingB.get(), notice.get(), -1},       {notice.get(), confirmed5.get(), 1},
        {notice.get(), notice.get(), 0},
    };
    for (const Case& c : cases) {
        const int got = ChatViewModel::compareSections(*c.a, *c.b);
        // Reduces the result to -1, 0 or 1, because its sign matters and its size does not.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
}

TEST_F(ChatViewModelTest, RemovalAddsTheNoticeAndReadmissionTakesItAwayAtOnce) {
    ChatViewModel& chat = open();
    // An active chat registers itself as the dialog's viewer; removal has to undo that.
    chat.setActive(true);
    EXPECT_EQ(dialog.viewer, &chat);
    // Something has to be selected first, or the check for an empty selection would hold without
    // any clearing.
    chat.selection().toggle(sectionFor(1)->message());
    dialog.removed = true;
    dialog.changed();
    EXPECT_TRUE(chat.removedFromGroup().value());
    EXPECT_EQ(dialog.viewer, nullptr) << "a removed user reads nothing";
    EXPECT_TRUE(chat.selection().isEmpty());
    EXPECT_EQ(shownKeys(chat.controller()).back(), QStringLiteral("removed"));
    EXPECT_EQ(chat.controller().sections().back()->key(),
              chat.controller().sections().back()->key());
    dialog.removed = false;
    dialog.changed();
    EXPECT_EQ(shownKeys(chat.controller()), keys({"1", "2", "3"}));
    // The chat was never set inactive, so it becomes the viewer again without a new call of
    // setActive.
    EXPECT_EQ(dialog.viewer, &chat);
}

// The limit is one marking per 200 ms: the scrolls at 0 ms give one, the scroll at 199 ms gives
// none, and the one at exactly 200 ms gives the second.
TEST_F(ChatViewModelTest, ScrollingMarksReadAtMostFiveTimesASecond) {
    ChatViewModel& chat = open();
    chat.setActive(true);
    chat.onScroll();
    chat.onScroll();
    EXPECT_EQ(dialog.marked.size(), 1u);
    time.advance(199ms);
    chat.onScroll();
    EXPECT_EQ(dialog.marked.size(), 1u);
    time.advance(1ms);
    chat.onScroll();
    EXPECT_EQ(dialog.marked.size(), 2u);

    chat.setActive(false);
    // Far more than 200 ms, so the time limit cannot be what holds the marking back.
    time.advance(1s);
    chat.onScroll();
    EXPECT_EQ(dialog.marked.size(), 2u) << "an inactive screen marks nothing";
}

TEST_F(ChatViewModelTest, LocateAnswersFalseForWhatTheStreamCannotShow) {
    ChatViewModel& chat = open();
    chat.scrollToMessage(2);
    // A copy of the target set for message 2, to show that the two refused calls below leave it
    // alone.
    const auto pending = chat.locateTarget();
    EXPECT_FALSE(chat.locate(99)) << "not held";
    // The dialog is not notified, so message 3 still has its section. locate has to look at the
    // record, not at the stream.
    dialog.find(3)->setDeleted(true);
    EXPECT_FALSE(chat.locate(3)) << "deleted";
    EXPECT_EQ(chat.locateTarget(), pending) << "the pending target stays";
    // Message 1 reads "hello"; the query is stored with the target so that the match can be
    // highlighted.
    EXPECT_TRUE(chat.locate(1, QStringLiteral("hel")));
    EXPECT_EQ(chat.locateTarget()->placement, SectionPlacement::center);
    EXPECT_EQ(chat.locateTarget()->highlightQuery, QStringLiteral("hel"));
}

TEST_F(ChatViewModelTest, SubmittingSendsTrimmedTextAndNothingBlank) {
    ChatViewModel& chat = open();
    // Blank text answers false, and the list of sent texts below has no entry for it.
    EXPECT_FALSE(chat.submitText(QStringLiteral("   \n")));
    EXPECT_TRUE(chat.submitText(QStringLiteral("  tea?  ")));
    EXPECT_EQ(dialog.sent, std::vector<QString>{QStringLiteral("tea?")});
}

// The key is "c" and the client id where there is one, otherwise "m" and the message id. A message
// selected while it was still local therefore stays selected once it is confirmed.
TEST(MessageSelectionTest, KeysFollowTheClientIdWhileThereIsOne) {
    Message confirmed;
    confirmed.id = 12;
    confirmed.clientMessageId = QStringLiteral("abc");
    Message sentHere;
    sentHere.clientMessageId = QStringLiteral("abc");
    Message fromElsewhere;
    fromElsewhere.id = 12;
    EXPECT_EQ(MessageSelection::keyOf(confirmed), QStringLiteral("cabc"));
    EXPECT_EQ(MessageSelection::keyOf(sentHere), MessageSelection::keyOf(confirmed));
    EXPECT_EQ(MessageSelection::keyOf(fromElsewhere), QStringLiteral("m12"));

    MessageSelection selection;
    int notified = 0;
    auto unsubscribe = vexo::subscribe(selection, [&] { ++notified; });
    selection.clear();
    EXPECT_EQ(notified, 1) << "clearing an empty set notifies";
    selection.toggle(sentHere);
    EXPECT_TRUE(selection.contains(confirmed)) << "the confirmed message keeps its key";
    // Toggling the confirmed copy takes out the entry made by the local one, since both have the
    // key "cabc".
    selection.toggle(confirmed);
    EXPECT_TRUE(selection.isEmpty());
    // One notification each for clear() and the two toggles.
    EXPECT_EQ(notified, 3);
    unsubscribe();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
