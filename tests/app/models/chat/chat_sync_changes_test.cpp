// The chat diff after the first run touches only what changed: each change below is applied to
// an open chat, and the stream must then look exactly like the stream of a chat opened afresh
// on the changed dialog, while the sections that did not change stay the same objects.

#include "app/models/chat/chat_view_model.h"
#include "app/models/stream/section_kinds.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::chatText;
using test::FakeChatDialog;

// The viewer's own user id; the messages of the others come from user 9.
constexpr std::int64_t kSyncMe = FakeChatDialog::kMe;
// The range is inclusive, 40 messages, and the section counts at the end of this file are computed
// from it.
constexpr std::int32_t kSyncFirst = 101;
constexpr std::int32_t kSyncLast = 140;
// Neither 130 nor 112 is divisible by 3, so both are messages of user 9.
constexpr std::int32_t kSyncQuoting = 130; // quotes message 112
constexpr std::int32_t kSyncQuoted = 112;

// Messages 101 to 140, every third the user's own (with a client id), 130 quoting 112.
void seedSyncDialog(FakeChatDialog& dialog) {
    // Own messages are 102, 105 and so on up to 138, with client ids such as "k102".
    for (std::int32_t id = kSyncFirst; id <= kSyncLast; ++id) {
        const bool own = id % 3 == 0;
        proto::Message m = chatText(id, own ? kSyncMe : 9, QStringLiteral("line %1").arg(id),
                                    own ? QStringLiteral("k%1").arg(id) : QString());
        if (id == kSyncQuoting) {
            m.setRepliedMessageId(kSyncQuoted);
        }
        dialog.add(m);
    }
    // Leaves own messages in three states: up to 108 seen, 111 to 120 delivered, from 123 sent.
    // Both receipt rows of the table below therefore have statuses to move.
    dialog.record.setMaxDeliveredMessageId(120);
    dialog.record.setMaxCheckedMessageId(110);
    // The chat shows the stored messages when it opens, so they have to match the held ones.
    dialog.stored = dialog.held;
}

// Copies what a chat is built from, so that a second chat can be opened on the same state.
// `stored` is taken from `held`, because changes such as the erase in the table touch `held`
// alone, and the new chat must open on the changed messages.
void copySyncDialog(const FakeChatDialog& from, FakeChatDialog& to) {
    to.people = from.people;
    to.record = from.record;
    to.held = from.held;
    to.stored = from.held;
    to.pending = from.pending;
    to.edits = from.edits;
}

// The frames advance the fake clock by 640 ms. The events are then handled in several rounds, as
// handling one may post another.
void settleSyncChat(test::FakeTime& time) {
    for (int i = 0; i < 40; ++i) {
        time.frame(16ms); // collapses that began have ended
    }
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Everything a section shows, as one line per section in display order.
std::vector<std::string> syncShown(StreamController& stream) {
    std::vector<std::string> lines;
    for (StreamSection* section : stream.sections()) {
        // A section that is collapsing belongs to a message already gone. A chat opened afresh
        // never had it, so counting it would make the comparison fail.
        if (section->removalProgress.value() > 0) {
            continue;
        }
        const auto* m = dynamic_cast<MessageSection*>(section);
        if (!m) {
            lines.push_back("other");
            continue;
        }
        const Message& shown = m->message();
        // A message without an id yet is named by its client id, with a prefix that keeps the two
        // kinds apart.
        QString line = shown.id ? QString::number(*shown.id)
                                : QStringLiteral("c:") + shown.clientMessageId.value_or(QString());
        line +=
            QStringLiteral(" | ") + (shown.content.rich ? shown.content.rich->text() : QString());
        line += QStringLiteral(" | ") + (shown.sender ? shown.sender->name : QString());
        line += QStringLiteral(" | status ") + QString::number(static_cast<int>(m->status.value()));
        // The quoted words are part of the line, so a quote left out of date shows up as a
        // difference even when the message itself is right.
        if (shown.reply) {
            line += QStringLiteral(" | quotes ") +
                    (shown.reply->content.rich ? shown.reply->content.rich->text() : QString());
        }
        if (shown.stamp.editedAt) {
            line += QStringLiteral(" | edited");
        }
        lines.push_back(line.toStdString());
    }
    return lines;
}

// An edit is a message of its own, with its own id. It takes effect once the edited message names
// it through setEditMessageId, and it gets no section.
proto::Message syncEditRecord(std::int32_t id, const QString& text) {
    proto::Message edit = chatText(id, static_cast<std::int32_t>(kSyncMe), text);
    edit.setType(proto::MessageType::edit);
    return edit;
}

// The clock is a member, so it outlives the chats that the test bodies create.
class ChatSyncChangesTest : public ::testing::Test {
protected:
    test::FakeTime time;
};

// Each row is checked in three ways: how much work the run did, which sections are new objects,
// and whether the result equals a chat opened on the changed dialog. The last check keeps a cheap
// run from being a wrong one.
TEST_F(ChatSyncChangesTest, EachChangeLeavesTheStreamAChatOpenedAfreshWouldShow) {
    struct Case {
        const char* name;
        std::function<void(FakeChatDialog&)> change;
        // True where the run has to go over the whole list, as when records shift or a name
        // changes. `mapped` and `replaced` are not looked at for such rows.
        bool walksEverything;
        int mapped;                         // sections mapped by the run
        std::vector<std::int32_t> replaced; // ids whose sections became new objects
    };
    // Receipts map nothing, since they move the status of sections that stay. Deleting 112 maps
    // one section, the quoting 130, while the edit of 112 maps 112 alone.
    const std::vector<Case> cases = {
        {"nothing", [](FakeChatDialog&) {}, false, 0, {}},
        {"a read receipt",
         [](FakeChatDialog& d) { d.record.setMaxCheckedMessageId(127); },
         false,
         0,
         {}},
        {"a delivery receipt",
         [](FakeChatDialog& d) { d.record.setMaxDeliveredMessageId(139); },
         false,
         0,
         {}},
        {"a message at the newest end",
         [](FakeChatDialog& d) { d.add(chatText(141, 9, QStringLiteral("news"))); },
         false,
         1,
         {}},
        {"two messages, one quoting the middle",
         [](FakeChatDialog& d) {
             d.add(chatText(141, 9, QStringLiteral("news")));
             proto::Message answer =
                 chatText(142, kSyncMe, QStringLiteral("re"), QStringLiteral("k142"));
             // 117 lies in the middle and is not among the new records, so the answer can be
             // mapped only by looking up an old one.
             answer.setRepliedMessageId(117);
             d.add(answer);
         },
         false,
         2,
         {}},
        // A quote shows the words as first sent, so the quoting message stays as it is.
        {"an edit deep in the middle, quoted further down",
         [](FakeChatDialog& d) {
             // Record 141 is new at the end but shows nothing, so the one section mapped is that
             // of 112.
             d.add(syncEditRecord(141, QStringLiteral("line 112, better")));
             d.find(kSyncQuoted)->setEditMessageId(141);
         },
         false,
         1,
         {kSyncQuoted}},
        {"new content in place",
         [](FakeChatDialog& d) {
             // No id and no position changes here: the content alone tells that 120 is different.
             d.find(120)->setContent(test::textContent(QStringLiteral("twenty")).toBytes());
         },
         false,
         1,
         {120}},
        {"deleted for everyone, quoted further down",
         [](FakeChatDialog& d) { d.find(kSyncQuoted)->setDeleted(true); },
         false,
         1,
         {kSyncQuoting}},
        {"an own edit on its way",
         [](FakeChatDialog& d) {
             // The pending edit is kept beside the records, keyed by the message id, and the
             // record itself stays untouched. 123 is divisible by 3 and so an own message.
             d.edits[123] = test::textContent(QStringLiteral("line 123, soon")).toBytes();
         },
         false,
         1,
         {123}},
        {"a record taken out of the middle",
         [](FakeChatDialog& d) { d.held.erase(d.held.begin() + 19); },
         true,
         0,
         {}},
        {"an older message at the oldest end",
         [](FakeChatDialog& d) {
             // Every held record moves one place back, so positions remembered from the last run
             // no longer fit.
             d.held.insert(d.held.begin(), chatText(100, 9, QStringLiteral("older")));
         },
         true,
         0,
         {}},
        {"a nickname",
         [](FakeChatDialog& d) { d.people.addUser(9, QStringLiteral("Zoe")); },
         true,
         0,
         {}},
        {"a placeholder at the newest end",
         [](FakeChatDialog& d) {
             // A placeholder is a record with id 0 plus a pending entry under the same client id.
             d.pending[QStringLiteral("p1")] = PendingSendState::Sending;
             d.add(chatText(0, kSyncMe, QStringLiteral("on my way"), QStringLiteral("p1")));
         },
         true,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatDialog dialog;
        seedSyncDialog(dialog);
        ChatViewModel chat(dialog);
        chat.start();
        settleSyncChat(time);
        chat.syncMessages(); // leaves what the next run compares with
        // These pointers are compared, never dereferenced, as a replaced section may be gone by
        // then.
        std::map<std::int32_t, MessageSection*> before;
        for (std::int32_t id = kSyncFirst; id <= kSyncLast; ++id) {
            before[id] = chat.sectionOf(id).get();
        }
        // Both counters keep growing over the chat's life, so the values before the change are
        // needed to get the work of this run.
        const int fullRuns = chat.fullSyncRuns();
        const int mapped = chat.mappedSections();

        c.change(dialog);
        dialog.changed();
        settleSyncChat(time);

        EXPECT_EQ(chat.fullSyncRuns() > fullRuns, c.walksEverything);
        if (!c.walksEverything) {
            EXPECT_EQ(chat.mappedSections() - mapped, c.mapped);
            for (std::int32_t id = kSyncFirst; id <= kSyncLast; ++id) {
                const MessageSection* now = chat.sectionOf(id).get();
                // A message deleted by the change has no section left to compare, and neither has
                // an id that had none before.
                if (!now || !before[id]) {
                    continue;
                }
                const bool replaced =
                    std::find(c.replaced.begin(), c.replaced.end(), id) != c.replaced.end();
                EXPECT_EQ(now != before[id], replaced) << "message " << id;
            }
        }

        // Declared before its chat so that it outlives it. The copy is made after the change, and
        // this chat has no earlier state to compare with.
        FakeChatDialog fresh;
        copySyncDialog(dialog, fresh);
        ChatViewModel reference(fresh);
        reference.start();
        settleSyncChat(time);
        EXPECT_EQ(syncShown(chat.controller()), syncShown(reference.controller()));

        // A second run with nothing new does nothing.
        const int mappedAfter = chat.mappedSections();
        const int fullAfter = chat.fullSyncRuns();
        // No settling is needed before the checks, because the run happens inside changed().
        dialog.changed();
        EXPECT_EQ(chat.mappedSections(), mappedAfter);
        EXPECT_EQ(chat.fullSyncRuns(), fullAfter);
    }
}

// The short run relies on the stream being as the last run left it. A removal made directly on the
// controller breaks that, although no record changed, so the next run has to notice it and walk
// everything.
TEST_F(ChatSyncChangesTest, ChangesMadeToTheStreamByOthersSendTheNextRunOverEverything) {
    FakeChatDialog dialog;
    seedSyncDialog(dialog);
    ChatViewModel chat(dialog);
    chat.start();
    settleSyncChat(time);
    chat.syncMessages();
    const int fullRuns = chat.fullSyncRuns();

    // Someone else took a section away: the next run puts it back.
    chat.controller().remove(*chat.sectionOf(105));
    dialog.changed();
    EXPECT_EQ(chat.fullSyncRuns(), fullRuns + 1);
    ASSERT_NE(chat.sectionOf(105), nullptr);
    // Exactly the 40 seeded messages: the section came back once, and no leftover stands beside
    // it.
    EXPECT_EQ(chat.controller().sections().size(),
              static_cast<std::size_t>(kSyncLast - kSyncFirst + 1));
}

// A quiet run must not lose track of the placeholder, or its confirmation would add a second
// section instead of taking its place.
TEST_F(ChatSyncChangesTest, AConfirmedPlaceholderIsReplacedInPlaceAfterQuietRuns) {
    FakeChatDialog dialog;
    seedSyncDialog(dialog);
    ChatViewModel chat(dialog);
    chat.start();
    settleSyncChat(time);
    dialog.pending[QStringLiteral("p2")] = PendingSendState::Sending;
    dialog.add(chatText(0, kSyncMe, QStringLiteral("on my way"), QStringLiteral("p2")));
    dialog.changed();
    dialog.changed(); // a quiet run between
    auto* local = dynamic_cast<MessageSection*>(chat.controller().sections().back());
    ASSERT_NE(local, nullptr);
    // Copied now, because the section behind `local` is replaced further down and must not be read
    // after that.
    const auto key = local->bubbleKey;

    // The service's copy arrives as a new record while the placeholder is still held.
    dialog.pending.erase(QStringLiteral("p2"));
    dialog.add(chatText(141, kSyncMe, QStringLiteral("on my way"), QStringLiteral("p2")));
    // The confirmed record was added last, so the placeholder is the one before it. Erasing before
    // the add would hit message 140.
    dialog.held.erase(dialog.held.end() - 2);
    // Notified once, after both steps, so a single run sees the placeholder go and the confirmed
    // message come.
    dialog.changed();
    settleSyncChat(time);
    const auto confirmed = chat.sectionOf(141);
    ASSERT_NE(confirmed, nullptr);
    // The bubble key carried over is what shows that the new section took the place of the local
    // one.
    EXPECT_EQ(confirmed->bubbleKey, key);
    // The 40 seeded messages and the one confirmed, 41 in all.
    EXPECT_EQ(chat.controller().sections().size(),
              static_cast<std::size_t>(kSyncLast - kSyncFirst + 2));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
