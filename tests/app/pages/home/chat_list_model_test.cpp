// The chat list, its search and the folder editor without widgets, against a fake home session
// (and, for the message search, a real account database).

#include "app/core/db/local_db.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/account_home_session.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_search_model.h"
#include "app/pages/home/folder_editor_model.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::directRow;
using tovik::test::FakeHomeSession;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The key, not the name, is what the session's selected field refers to. Without further arguments
// the folder has no pins, and an empty include list gives a folder that shows no dialogs.
ChatFolder folderNamed(const QString& key, const QString& name, QStringList include,
                       QStringList pinned = {}) {
    ChatFolder folder;
    folder.key = key;
    folder.name = name;
    folder.include.dialogIds = std::move(include);
    folder.pinned = std::move(pinned);
    return folder;
}

// Three dialogs, newest first.
void seedThree(FakeHomeSession& session) {
    session.add(directRow(QStringLiteral("P-1"), QStringLiteral("Bob"), 2, QStringLiteral("hi")));
    session.add(directRow(QStringLiteral("P-2"), QStringLiteral("Carol"), 3));
    session.add(directRow(QStringLiteral("G-9"), QStringLiteral("Team"), 9));
}

TEST(ChatListTime, TodayShowsTheClockOtherDaysTheDate) {
    // A fixed zone one hour ahead of UTC and a given "now" keep the result independent of the
    // machine's clock. chatListTime receives bare milliseconds, so the zone comes in with now:
    // 09:05 here is 08:05 UTC.
    const QTimeZone zone(3600);
    const QDateTime now(QDate(2026, 12, 15), QTime(18, 0), zone);
    struct Case {
        QDateTime at;
        QString text;
    };
    // The calendar day decides, not the distance in hours: midnight counts as today, while 23:59
    // the evening before, about 18 hours back, already shows a date. Dates have no padding and no
    // year, so 3 March 2025 reads 3/3.
    for (const auto& c :
         {Case{QDateTime(QDate(2026, 12, 15), QTime(9, 5), zone), QStringLiteral("09:05")},
          Case{QDateTime(QDate(2026, 12, 15), QTime(0, 0), zone), QStringLiteral("00:00")},
          Case{QDateTime(QDate(2026, 12, 14), QTime(23, 59), zone), QStringLiteral("12/14")},
          Case{QDateTime(QDate(2025, 3, 3), QTime(9, 5), zone), QStringLiteral("3/3")}}) {
        EXPECT_EQ(chatListTime(c.at.toMSecsSinceEpoch(), now), c.text)
            << c.at.toString().toStdString();
    }
    // Zero and negative times give an empty text instead of a date around 1970.
    EXPECT_EQ(chatListTime(0, now), QString());
    EXPECT_EQ(chatListTime(-5, now), QString());
}

TEST(DialogTrailing, TheBadgeHidesThePinAndNothingShowsWithoutTimeBadgeOrPin) {
    DialogRow row = directRow(QStringLiteral("P-1"), QStringLiteral("Bob"), 2);
    const QDateTime now = QDateTime::currentDateTime();
    // The row as built has no time and no unread count, so the trailing part is empty until the
    // second argument asks for a pin.
    EXPECT_TRUE(dialogTrailing(row, false, now).empty());
    EXPECT_TRUE(dialogTrailing(row, true, now).pin);
    // The pin is still requested below, but the unread count wins. The count is passed on as it
    // is, 150, with no cap applied at this level.
    row.unread = 150;
    const DialogTrailing withBadge = dialogTrailing(row, true, now);
    EXPECT_FALSE(withBadge.pin);
    EXPECT_EQ(withBadge.unread, 150);
}

TEST(ChatListModel, ListsEveryDialogInOrderWithoutChipsWhenThereAreNoFolders) {
    FakeHomeSession session;
    seedThree(session);
    ChatListModel model(session);
    EXPECT_EQ(model.shownIds(), (std::vector<QString>{"P-1", "P-2", "G-9"}));
    EXPECT_FALSE(model.hasFolders());
    EXPECT_EQ(model.empty(), ChatListModel::Empty::none);
}

TEST(ChatListModel, EmptyStatesTellNoChatsFromAnEmptyFolder) {
    // The block ends the first model before the session is filled, so the second one is built on
    // the finished state.
    FakeHomeSession session;
    {
        ChatListModel model(session);
        EXPECT_EQ(model.empty(), ChatListModel::Empty::noChats);
    }
    seedThree(session);
    // The folder includes nothing, so all three dialogs fall outside it. The session does have
    // dialogs, and that is what separates noChatsInFolder from noChats.
    session.folderList.push_back(folderNamed("f1", "Work", {}));
    session.selected = QStringLiteral("f1");
    ChatListModel model(session);
    EXPECT_TRUE(model.shownIds().empty());
    EXPECT_EQ(model.empty(), ChatListModel::Empty::noChatsInFolder);
}

TEST(ChatListModel, ChipsNameAllThenTheFoldersWithDotsWhereChatsAreUnread) {
    FakeHomeSession session;
    seedThree(session);
    // Carol's dialog is P-2, which belongs to f2 alone. Her unread count must therefore mark the
    // first chip, which covers every chat, and the Friends chip, but not Work.
    session.rows[1].unread = 2; // Carol
    session.folderList.push_back(folderNamed("f1", "Work", {"P-1"}));
    session.folderList.push_back(folderNamed("f2", "Friends", {"P-2", "G-9"}));
    ChatListModel model(session);
    // Only the first label follows the language; folder names are shown as the user gave them.
    EXPECT_EQ(model.chipLabels(AppLocalizationsEn()), (QStringList{"All", "Work", "Friends"}));
    EXPECT_EQ(model.chipLabels(AppLocalizationsZh()), (QStringList{"全部", "Work", "Friends"}));
    EXPECT_EQ(model.chipIndex(), 0);
    // These are chip positions, not folder positions: the folder at index i sits on chip i + 1,
    // since chip 0 stands for all chats.
    EXPECT_EQ(model.dottedChips(), (std::set<int>{0, 2}));

    model.selectChip(2);
    // The choice is stored in the session by folder key, so it does not depend on where the folder
    // stands in the list.
    EXPECT_EQ(session.selected, QStringLiteral("f2"));
    EXPECT_EQ(model.chipIndex(), 2);
    EXPECT_EQ(model.shownIds(), (std::vector<QString>{"P-2", "G-9"}));

    // The chosen folder is deleted elsewhere: back to all chats.
    session.folderList.pop_back();
    // Changing the fake's list alone tells nobody; the notification makes the model look again.
    // The test does not reset the selected key itself, so a key that matches no folder has to
    // count as all chats.
    session.notify();
    EXPECT_EQ(model.chipIndex(), 0);
    EXPECT_FALSE(model.selectedFolder().has_value());
    EXPECT_EQ(model.shownIds().size(), 3u);
}

TEST(ChatListModel, ARowIsReadAgainOnlyWhenItsOwnDialogChanges) {
    FakeHomeSession session;
    seedThree(session);
    ChatListModel model(session);
    std::vector<QString> changed;
    // There are two separate channels: this callback reports one dialog's row, while the
    // subscription below reports changes to the list as a whole, such as its order.
    model.setOnRowChanged([&](const QString& id) { changed.push_back(id); });
    int listNotifications = 0;
    vexo::subscribe(model, [&] { ++listNotifications; });
    // The first pass reads each of the three rows from the session and keeps them, giving the
    // starting count of 3.
    for (const QString& id : model.shownIds()) {
        model.row(id, l10n());
    }
    ASSERT_EQ(model.rowReads(), 3);

    // Only P-1's kept row is discarded. The pass that follows asks for all three rows again but
    // adds a single read, 3 + 1 = 4.
    session.changeRow(QStringLiteral("P-1"), [](DialogRow& row) { row.preview = "again"; });
    EXPECT_EQ(changed, (std::vector<QString>{"P-1"}));
    EXPECT_EQ(listNotifications, 0) << "the order did not change";
    for (const QString& id : model.shownIds()) {
        model.row(id, l10n());
    }
    EXPECT_EQ(model.rowReads(), 4);
    EXPECT_EQ(session.rowReads[QStringLiteral("P-2")], 1);
    // This lookup is answered from the kept row: the count of 5 further down leaves room for just
    // one more read, the one for G-9.
    EXPECT_EQ(model.row(QStringLiteral("P-1"), l10n()).preview, QStringLiteral("again"));

    // A new message lower down moves its dialog up: the list changes, one row is read again.
    session.changeRow(
        QStringLiteral("G-9"), [](DialogRow& row) { row.unread = 1; }, true);
    EXPECT_EQ(listNotifications, 1);
    EXPECT_EQ(model.shownIds().front(), QStringLiteral("G-9"));
    for (const QString& id : model.shownIds()) {
        model.row(id, l10n());
    }
    // Moving G-9 to the top changes positions, not the other rows' contents, so the total goes
    // from 4 to 5.
    EXPECT_EQ(model.rowReads(), 5);

    // A row that left the view is no longer followed.
    model.release(QStringLiteral("P-2"));
    session.changeRow(QStringLiteral("P-2"), [](DialogRow& row) { row.preview = "x"; });
    // The two entries are P-1 and G-9. P-2 changed after its release, so it adds none.
    EXPECT_EQ(changed.size(), 2u);
}

TEST(ChatListModel, PinningInAFolderAndItsFailure) {
    FakeHomeSession session;
    seedThree(session);
    session.folderList.push_back(folderNamed("f1", "Work", {"P-1", "P-2"}));
    ChatListModel model(session);
    // No folder is chosen at this point, and pins belong to a folder, so the call leaves
    // everything as it was.
    runTask(model.togglePin(QStringLiteral("P-2")));
    EXPECT_TRUE(session.folderList[0].pinned.isEmpty()) << "no pinning under All";

    model.selectChip(1);
    runTask(model.togglePin(QStringLiteral("P-2")));
    EXPECT_EQ(session.folderList[0].pinned, QStringList{"P-2"});
    EXPECT_TRUE(model.pinnedInFolder(QStringLiteral("P-2")));
    // The pin lifts P-2 above P-1, although P-1 comes first in the session.
    EXPECT_EQ(model.shownIds().front(), QStringLiteral("P-2"));

    // P-2 is already pinned, so this toggle is an attempt to unpin. The failure records that
    // direction, and the pin stays in place.
    session.pinFailure = std::make_exception_ptr(std::runtime_error("refused"));
    runTask(model.togglePin(QStringLiteral("P-2")));
    EXPECT_EQ(model.pinFailure(), ChatListModel::PinFailure::unpin);
    EXPECT_TRUE(model.pinnedInFolder(QStringLiteral("P-2")));
}

// ---- search

// Runs the jobs when the test says so, in any order.
struct HeldJobs {
    // Jobs are called by index and never removed, so jobs[n] stays the job of the query numbered
    // n, counting from 0. The runner holds a pointer to this object, so it has to be declared
    // before the model that uses it and not be moved.
    std::vector<std::function<void()>> jobs;
    BackgroundRunner runner() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
};

// Answers come back as posted events. Sending them explicitly lets a test put something between a
// job's end and its answer's arrival.
void deliverPosted() {
    QCoreApplication::sendPostedEvents();
}

TEST(ChatSearchModel, TitlesMatchUnderFullCaseFoldingInListOrder) {
    FakeHomeSession session;
    session.add(directRow("P-1", QStringLiteral("STRASSE Group"), 2));
    session.add(directRow("P-2", QStringLiteral("Straße"), 3));
    session.add(directRow("P-3", QStringLiteral("Ärzte"), 4));
    session.add(directRow("P-4", QStringLiteral("  spaced  "), 5));
    // The held jobs are never run in this test, so title matches must not depend on the background
    // runner.
    HeldJobs held;
    ChatSearchModel model(session, held.runner());
    const auto titles = [&] {
        QStringList found;
        for (const auto& dialog : model.chatResults()) {
            found << dialog.title;
        }
        return found;
    };
    model.setQuery(QStringLiteral("straße"));
    // Full case folding turns ß into ss, so the query becomes "strasse" and finds both spellings.
    // Plain lower-casing would keep the ß and miss "STRASSE Group".
    EXPECT_EQ(titles(), (QStringList{"STRASSE Group", "Straße"}));
    model.setQuery(QStringLiteral("ärz"));
    EXPECT_EQ(titles(), QStringList{"Ärzte"});
    // A single space is a query in its own right and is not trimmed away: it finds the two titles
    // that contain a space.
    model.setQuery(QStringLiteral(" "));
    EXPECT_EQ(titles(), (QStringList{"STRASSE Group", "  spaced  "}));
}

TEST(ChatSearchModel, OnlyTheNewestQueryIsAnswered) {
    FakeHomeSession session;
    session.add(directRow("P-1", "Bob", 2));
    std::vector<QString> searched;
    // The term is returned as the hit's preview, so a result shows which query it answers. The log
    // needs no lock, because held jobs run on the test's own thread.
    session.search = [&](const QString& term) {
        searched.push_back(term);
        return std::vector<MessageHit>{MessageHit{"P-1", 1, 2, 10, term}};
    };
    HeldJobs held;
    ChatSearchModel model(session, held.runner());
    model.selectTab(ChatSearchModel::Tab::messages);
    model.setQuery(QStringLiteral("h"));
    model.setQuery(QStringLiteral("hi"));
    // Each change of the query queues its own job at once; the older job is not taken off the
    // queue but has to notice by itself, when it starts, that it is out of date.
    ASSERT_EQ(held.jobs.size(), 2u);
    EXPECT_TRUE(model.searchingMessages());

    held.jobs[1](); // the newer one finishes first
    deliverPosted();
    held.jobs[0](); // the older one had not started: it never runs
    deliverPosted();
    EXPECT_EQ(searched, std::vector<QString>{"hi"});
    ASSERT_EQ(model.messageResults().size(), 1u);
    EXPECT_EQ(model.messageResults()[0].preview, QStringLiteral("hi"));
    EXPECT_FALSE(model.searchingMessages());
    EXPECT_EQ(model.tab(), ChatSearchModel::Tab::messages) << "typing keeps the tab";
}

TEST(ChatSearchModel, AnAnswerOvertakenWhileRunningIsDropped) {
    FakeHomeSession session;
    session.add(directRow("P-1", "Bob", 2));
    session.search = [](const QString& term) {
        return std::vector<MessageHit>{MessageHit{"P-1", 1, 2, 10, term}};
    };
    HeldJobs held;
    ChatSearchModel model(session, held.runner());
    model.setQuery(QStringLiteral("a"));
    // "a" is still the newest query when this job starts, so the check at the start lets it
    // through. Its answer goes stale only afterwards, which is why the query must be compared
    // again on delivery.
    held.jobs[0](); // answered, not yet delivered
    model.setQuery(QStringLiteral("ab"));
    deliverPosted();
    EXPECT_TRUE(model.messageResults().empty()) << "the answer to \"a\" is stale";
    held.jobs[1]();
    deliverPosted();
    ASSERT_EQ(model.messageResults().size(), 1u);
    EXPECT_EQ(model.messageResults()[0].preview, QStringLiteral("ab"));
}

// The text is nested in a Content and serialised, because the record's content field takes bytes.
// Callers here use the same number for id and timestamp, so newest first also means highest id
// first.
proto::Message storedText(std::int32_t id, const QString& text, std::int64_t timestamp,
                          const QString& dialogId) {
    proto::Text body;
    body.setText(text);
    proto::Content content;
    content.setContent(proto::ContentContentText{body});
    proto::Message record;
    record.setDialogId(dialogId);
    record.setMessageId(id);
    record.setSenderUid(2);
    record.setTimestamp(timestamp);
    record.setContent(content.toBytes());
    return record;
}

TEST(ChatSearchModel, SearchesTheStoredMessagesOnAnotherThreadLiterallyNewestFirst) {
    test::TempDataRoot root;
    {
        // The handle used for writing ends with this block. The search further down gets only the
        // path and the same number 7, so it works from what was stored.
        auto db = runTask(db::LocalDb::openAt(root.path(), 7));
        std::vector<proto::Message> messages;
        // 600 messages are more than the 500 hits a search returns, so the limit shows in the
        // "ping" query.
        for (std::int32_t id = 1; id <= 600; ++id) {
            messages.push_back(storedText(id, QStringLiteral("ping %1").arg(id), id, "P-1"));
        }
        // If "%" acted as a wildcard, "50%" would also match "save 500 now". The third message
        // does contain the literal text, but its dialog is not in the session, so it must be
        // dropped.
        messages.push_back(storedText(601, QStringLiteral("save 50% now"), 601, "P-1"));
        messages.push_back(storedText(602, QStringLiteral("save 500 now"), 602, "P-1"));
        messages.push_back(storedText(603, QStringLiteral("50% elsewhere"), 603, "P-gone"));
        db->upsertMessages(messages);
    }
    FakeHomeSession session;
    session.add(directRow("P-1", "Bob", 2));
    session.search = storedMessageSearch(root.path(), 7);
    std::vector<Qt::HANDLE> threads;
    ChatSearchModel model(session, [&](std::function<void()> job) {
        // The job really runs on another thread, but wait() holds the test until it is done. The
        // list of threads can therefore be read without a lock, and only the delivery of the
        // answer remains. The wait must also come before the delete, since a QThread may not be
        // destroyed while running.
        QThread* worker = QThread::create([&threads, job = std::move(job)] {
            threads.push_back(QThread::currentThreadId());
            job();
        });
        worker->start();
        worker->wait();
        delete worker;
    });

    model.setQuery(QStringLiteral("50%"));
    deliverPosted();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], QThread::currentThreadId());
    ASSERT_EQ(model.messageResults().size(), 1u) << "\"%\" matches itself; unlisted dialogs drop";
    EXPECT_EQ(model.messageResults()[0].messageId, 601);

    model.setQuery(QStringLiteral("ping"));
    deliverPosted();
    ASSERT_EQ(model.messageResults().size(), 500u);
    EXPECT_EQ(model.messageResults().front().messageId, 600);
    // The newest 500 of 600 run from 600 down to 101, as 600 - 500 + 1 = 101.
    EXPECT_EQ(model.messageResults().back().messageId, 101);
}

// ---- folder editor

std::int64_t fixedFolderClock() {
    return 1700000000000;
}

TEST(FolderEditorModel, SaveNeedsANameAndTrimsIt) {
    FakeHomeSession session;
    // Passing nullopt starts a new folder; an existing one is passed in to be edited.
    FolderEditorModel editor(session, std::nullopt, fixedFolderClock);
    EXPECT_FALSE(editor.changed());
    editor.setName(QStringLiteral("   "));
    EXPECT_FALSE(editor.canSave());
    // save() applies the name rule itself and does not rely on the caller having asked canSave():
    // it returns false and the session sees no save.
    EXPECT_FALSE(runTask(editor.save()));
    EXPECT_EQ(session.saves, 0);
    editor.setName(QStringLiteral("  Work "));
    EXPECT_TRUE(editor.changed());
    EXPECT_TRUE(runTask(editor.save()));
    ASSERT_EQ(session.folderList.size(), 1u);
    EXPECT_EQ(session.folderList[0].name, QStringLiteral("Work"));
    EXPECT_EQ(session.folderList[0].created, fixedFolderClock());
    EXPECT_EQ(session.selected, session.folderList[0].key) << "a new folder is chosen";
}

TEST(FolderEditorModel, AnyFailureClearsBusyAndShowsTheSaveError) {
    // The two exceptions share only std::exception as a base, so a handler for runtime_error alone
    // would let the second one through and leave the editor busy.
    for (const auto& failure : {std::make_exception_ptr(std::runtime_error("refused")),
                                std::make_exception_ptr(std::logic_error("no account"))}) {
        FakeHomeSession session;
        session.saveFailure = failure;
        FolderEditorModel editor(session, std::nullopt, fixedFolderClock);
        editor.setName(QStringLiteral("Work"));
        std::vector<bool> busy;
        // Subscribing after setName keeps that change out of the record, which leaves exactly the
        // two notifications of the save: busy on, then off.
        vexo::subscribe(editor, [&] { busy.push_back(editor.busy()); });
        EXPECT_FALSE(runTask(editor.save()));
        EXPECT_EQ(busy, (std::vector<bool>{true, false}));
        EXPECT_EQ(editor.failure(), FolderEditorModel::Failure::save);
        EXPECT_TRUE(editor.canSave()) << "Save is enabled again";
        EXPECT_EQ(editor.name(), QStringLiteral("Work")) << "the edits stay";
    }
}

TEST(FolderEditorModel, RulesCompareAsSetsAndDroppedChatsLeaveThePins) {
    FakeHomeSession session;
    // The pins are listed in the opposite order to the include list, so the two orders cannot be
    // mistaken for each other.
    ChatFolder folder = folderNamed("f1", "Work", {"P-1", "P-2"}, {"P-2", "P-1"});
    folder.include.addType(ChatType::groups);
    session.folderList.push_back(folder);
    FolderEditorModel editor(session, folder, fixedFolderClock);
    // The flag true addresses the include rule, as it does in setRule below.
    editor.removeDialog(true, QStringLiteral("P-1"));
    EXPECT_TRUE(editor.changed());
    // Taking P-1 out and appending it again turns P-1, P-2 into P-2, P-1. Comparing the ids as
    // lists would report a change where the user sees none.
    FolderRule back = editor.include();
    back.dialogIds.append(QStringLiteral("P-1"));
    editor.setRule(true, back);
    EXPECT_FALSE(editor.changed()) << "same ids in another order";

    editor.removeDialog(true, QStringLiteral("P-2"));
    // Emptying the session's list means that the folder found afterwards can only be the one the
    // editor wrote, under its old key.
    session.folderList.clear();
    EXPECT_TRUE(runTask(editor.save()));
    ASSERT_EQ(session.folderList.size(), 1u);
    EXPECT_EQ(session.folderList[0].key, QStringLiteral("f1"));
    // P-1 was removed and put back and still has its pin, while P-2 is missing from the include
    // list at the time of saving and loses its own.
    EXPECT_EQ(session.folderList[0].pinned, QStringList{"P-1"});
    EXPECT_FALSE(session.selected.has_value()) << "editing does not choose the folder";
}

} // namespace TOVIK_UNITY_ID
} // namespace
