// The rules of read marking on one dialog state of a signed-in account: how the read position
// moves, what the unread count becomes, when a receipt is kept, and how a record of the service
// merges with what this client already read. The dialogs here are made up (the service does not
// know them, so their receipts fail and stay stored); the receipts themselves are tested against
// the simulator beside this file.

#include "tests/app/core/dialogs/made_up_dialogs.h"

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using ReadMarkingTest = test::MadeUpDialogTest;
using test::FakeViewer;
using test::Held;
using test::HeldMessage;
using test::Pointers;

// One call of markRead: the state before it, the id passed as mark, and the expected position,
// count and stored receipt. An empty receipt means that none may be kept.
struct MarkCase {
    const char* name;
    Pointers before;
    std::vector<HeldMessage> held;
    std::int64_t mark;
    bool focused;
    std::int32_t read;
    std::int32_t unread;
    std::optional<std::int64_t> receipt;
};

TEST_F(ReadMarkingTest, MarkReadMovesThePositionAndTheCountByTheRules) {
    // For the case that marks 8 from position 2 with 6 unread, only 3 and 7 count: 4 is the user's
    // own, 5 is deleted, 6 is an edit record, 8 has no line to show and 9 lies past the mark. That
    // leaves 6 - 2 = 4.
    const std::vector<HeldMessage> mixed{{3, Held::other},        {4, Held::own},
                                         {5, Held::deletedOther}, {6, Held::editRecord},
                                         {7, Held::other},        {8, Held::systemWithoutLine},
                                         {9, Held::other}};
    // Pointers are listed as read, last, unread. Reaching the last message sets the count to 0
    // outright: with only 9 held, subtracting would leave 6 - 1 = 5. Where three held messages
    // meet a count of 1, the result is 0 and not -2.
    const std::vector<MarkCase> cases{
        {"an id at or below the read position changes nothing",
         {5, 10, 3},
         {{6, Held::other}, {7, Held::other}},
         5,
         true,
         5,
         3,
         std::nullopt},
        {"only held messages of others that show are counted", {2, 10, 6}, mixed, 8, true, 8, 4, 8},
        {"reading up to the last message clears the count, held or not",
         {2, 10, 6},
         {{9, Held::other}},
         10,
         true,
         10,
         0,
         10},
        {"the count never falls below zero",
         {0, 10, 1},
         {{1, Held::other}, {2, Held::other}, {3, Held::other}},
         5,
         true,
         5,
         0,
         5},
        {"without window focus nothing moves and nothing is kept",
         {2, 10, 3},
         {{3, Held::other}},
         10,
         false,
         2,
         3,
         std::nullopt},
        {"id 0 clears a stale count of a dialog without messages, focus or not",
         {0, 0, 3},
         {},
         0,
         false,
         0,
         0,
         std::nullopt},
        {"id 0 leaves a dialog with messages alone",
         {0, 4, 3},
         {{4, Held::other}},
         0,
         true,
         0,
         3,
         std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a dialog id of its own, so no receipt or position of an earlier case can
        // leak into it.
        const QString id = QStringLiteral("X-mark-%1").arg(++n);
        DialogBloc& bloc = dialog(id, c.before, c.held);
        // The focus belongs to the session and outlasts a case, so each case sets it, and does so
        // before markRead looks at it.
        session().appFocused().setValue(c.focused);
        runTask(bloc.markRead(c.mark));
        EXPECT_EQ(bloc.dialog().maxReadMessageId(), c.read);
        EXPECT_EQ(bloc.dialog().unreadCount(), c.unread);
        // The service does not know the made-up dialog: a receipt stays stored.
        EXPECT_EQ(storedReceipt(id), c.receipt);
    }
}

// Unlike MarkCase this has neither focus nor receipt: the position was reached on another device,
// so the focus here does not matter and there is nothing to report back.
struct ApplyReadCase {
    const char* name;
    Pointers before;
    std::vector<HeldMessage> held;
    std::int64_t pushed;
    std::int32_t read;
    std::int32_t unread;
};

TEST_F(ReadMarkingTest, AReadPositionFromAnotherDeviceLowersTheCountWithoutAReceipt) {
    // In the second case the range is 3 to 5. Only 3 counts, since 4 is the user's own and 5 is
    // deleted, and 9 lies beyond, so 5 - 1 = 4. A last id of 0 means unknown and must not be taken
    // as reached: 4 is past 0, yet the count only drops from 3 to 2.
    const std::vector<ApplyReadCase> cases{
        {"at or below the position: nothing", {5, 10, 3}, {{6, Held::other}}, 5, 5, 3},
        {"held messages of others in the range are no longer unread",
         {2, 10, 5},
         {{3, Held::other}, {4, Held::own}, {5, Held::deletedOther}, {9, Held::other}},
         5,
         5,
         4},
        {"at or past the last message: nothing is unread", {2, 10, 5}, {}, 10, 10, 0},
        {"a dialog whose last message is unknown only counts what is held",
         {0, 0, 3},
         {{2, Held::other}},
         4,
         4,
         2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("X-apply-%1").arg(++n);
        DialogBloc& bloc = dialog(id, c.before, c.held);
        bloc.applyMessageRead(c.pushed);
        EXPECT_EQ(bloc.dialog().maxReadMessageId(), c.read);
        EXPECT_EQ(bloc.dialog().unreadCount(), c.unread);
        EXPECT_FALSE(storedReceipt(id).has_value());
    }
}

// The state of this client, the record that comes in from the service and the state expected after
// merging the two.
struct MergeCase {
    const char* name;
    Pointers local;
    std::vector<HeldMessage> held;
    Pointers incoming;
    Pointers merged;
};

TEST_F(ReadMarkingTest, ARecordOfTheServiceKeepsWhatThisClientReadFurther) {
    // Held 9 (of another), 10 (own), 11 (deleted): at most 12 - 8 - 2 = 2 can be unread above 8.
    const std::vector<HeldMessage> held{
        {9, Held::other}, {10, Held::own}, {11, Held::deletedOther}};
    // The count is the smaller of the service's number and the bound: 7 becomes 2, while 1 stays
    // 1. If the service has read further, 9 against 5, its count is taken as it is. The fourth and
    // fifth values, delivered and checked, each keep their own maximum: 7 and 5 give 7, 6 and 8
    // give 8.
    const std::vector<MergeCase> cases{
        {"the local position stays and the count is bounded by the range",
         {8, 8, 0},
         held,
         {5, 12, 7},
         {8, 12, 2}},
        {"the bound never raises the service's count", {8, 8, 0}, held, {5, 12, 1}, {8, 12, 1}},
        {"read past the new last message: the local count stays",
         {12, 12, 0},
         held,
         {5, 12, 7},
         {12, 12, 0}},
        {"the service ahead: its record holds", {5, 10, 4}, held, {9, 12, 3}, {9, 12, 3}},
        {"delivered and seen positions only rise",
         {5, 10, 0, 7, 6},
         {},
         {5, 10, 0, 5, 8},
         {5, 10, 0, 7, 8}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("X-merge-%1").arg(++n);
        DialogBloc& bloc = dialog(id, c.local, c.held);
        ASSERT_TRUE(services().dialogs.applyDialog(record(id, c.incoming)));
        const proto::Dialog& now = bloc.dialog();
        EXPECT_EQ(now.maxReadMessageId(), c.merged.read);
        EXPECT_EQ(now.lastMessageId(), c.merged.last);
        EXPECT_EQ(now.unreadCount(), c.merged.unread);
        EXPECT_EQ(now.maxDeliveredMessageId(), c.merged.delivered);
        EXPECT_EQ(now.maxCheckedMessageId(), c.merged.checked);
        // Compared by address: the list and the bloc must share one dialog object, or they could
        // show different counts.
        EXPECT_EQ(services().dialogs.listed(id).get(), &now) << "the list shows the same record";
    }
}

TEST_F(ReadMarkingTest, AServiceRecordAtOrAboveAStoredReceiptOvertakesIt) {
    auto& db = graph().db();
    dialog(QStringLiteral("X-overtaken"), {0, 10, 5}, {});
    dialog(QStringLiteral("X-behind"), {0, 10, 5}, {});
    // The receipts are written straight into the database, as if an earlier markRead had not got
    // through. A service position of 9 covers the stored 9 and removes it; a position of 8 does
    // not, so that receipt has to stay.
    db.putSyncOffset(db::LocalDb::readSyncKey(QStringLiteral("X-overtaken")), 9);
    db.putSyncOffset(db::LocalDb::readSyncKey(QStringLiteral("X-behind")), 9);
    services().dialogs.applyDialog(record(QStringLiteral("X-overtaken"), {9, 10, 1}));
    services().dialogs.applyDialog(record(QStringLiteral("X-behind"), {8, 10, 2}));
    EXPECT_FALSE(storedReceipt(QStringLiteral("X-overtaken")).has_value());
    EXPECT_EQ(storedReceipt(QStringLiteral("X-behind")), 9);
}

TEST_F(ReadMarkingTest, ViewerBindingMarksReadAndFollowsTheWindowFocus) {
    const std::vector<HeldMessage> held{{3, Held::other}, {4, Held::other}, {5, Held::other}};
    DialogBloc& bloc = dialog(QStringLiteral("X-viewer"), {2, 5, 3}, held);
    // The viewer and the focus are set before binding, because binding may mark messages read at
    // once.
    viewer.atBottom = false;
    viewer.maxVisible = 4;
    session().appFocused().setValue(false);
    bloc.bindViewer(viewer);
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 2) << "no focus, no reading";

    // Setting the focus marks read within the call. The viewer is not at the bottom, so reading
    // stops at its highest visible id, 4: messages 3 and 4 leave the count and 3 - 2 = 1 remains.
    session().appFocused().setValue(true);
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 4) << "focus back: what the viewer shows is read";
    EXPECT_EQ(bloc.dialog().unreadCount(), 1);

    FakeViewer other;
    // Unbinding checks which viewer is asking, so a view that closes late cannot detach the one
    // that has taken its place.
    bloc.unbindViewer(other);
    EXPECT_EQ(bloc.viewer(), &viewer) << "only the bound viewer unbinds";
    bloc.unbindViewer(viewer);
    EXPECT_EQ(bloc.viewer(), nullptr);
    viewer.atBottom = true;
    // The focus is already on, so it has to go off and on again to count as a change. With the
    // viewer at the bottom a bound one would now read up to 5.
    session().appFocused().setValue(false);
    session().appFocused().setValue(true);
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 4) << "an unbound viewer reads nothing";
}

TEST_F(ReadMarkingTest, ANewRecordMarksReadOnlyWhileTheViewerShowsTheNewestEnd) {
    DialogBloc& bloc = dialog(QStringLiteral("X-rebind"), {5, 5, 0}, {});
    services().dialogs.applyDialog(record(QStringLiteral("X-rebind"), {5, 7, 2}));
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 5) << "no viewer, nothing read";

    viewer.atBottom = false;
    viewer.maxVisible = 6;
    // Binding goes to the last message, 7, even though the viewer shows only up to 6; a returning
    // focus stops at what is visible. The test sets no focus itself and relies on the session
    // starting with it.
    bloc.bindViewer(viewer);
    // Binding reads the whole dialog.
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 7);
    EXPECT_EQ(bloc.dialog().unreadCount(), 0);

    services().dialogs.applyDialog(record(QStringLiteral("X-rebind"), {7, 9, 2}));
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 7) << "the viewer is not at its newest end";
    viewer.atBottom = true;
    // The record itself says read up to 7 with 3 unread; the viewer at the bottom then carries the
    // position on to 10 and clears the count.
    services().dialogs.applyDialog(record(QStringLiteral("X-rebind"), {7, 10, 3}));
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 10);
    EXPECT_EQ(bloc.dialog().unreadCount(), 0);
    bloc.unbindViewer(viewer);
}

TEST_F(ReadMarkingTest, ALiveMessageOfAnotherIsReadAtOnceOnlyWhenShownAndFocused) {
    const QString id = QStringLiteral("X-live");
    DialogBloc& bloc = dialog(id, {4, 4, 0}, {});
    // The viewer keeps its default of being at the bottom, so the first message below counts as
    // seen on arrival.
    bloc.bindViewer(viewer);

    bloc.applyMessageCreated(message(id, {5, Held::other}));
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 5);
    EXPECT_EQ(bloc.dialog().unreadCount(), 0);

    // Scrolled away from the end, the viewer does not see message 6, so it stays unread and the
    // position remains at 5.
    viewer.atBottom = false;
    bloc.applyMessageCreated(message(id, {6, Held::other}));
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 5);
    EXPECT_EQ(bloc.dialog().unreadCount(), 1);

    viewer.atBottom = true;
    session().appFocused().setValue(false);
    // Without focus the viewer at the bottom does not help: 7 joins 6 as unread, which makes 2.
    bloc.applyMessageCreated(message(id, {7, Held::other}));
    bloc.applyMessageCreated(message(id, {8, Held::systemWithoutLine}));
    EXPECT_EQ(bloc.dialog().unreadCount(), 2) << "a message that does not show is not unread";
    bloc.applyMessageCreated(message(id, {7, Held::other}));
    EXPECT_EQ(bloc.dialog().unreadCount(), 2) << "the same message twice counts once";

    // The viewer's visible id is still 0, so the position of 8 comes from its being at the bottom.
    // It takes in message 8 too, although that one shows no line.
    session().appFocused().setValue(true);
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), 8);
    EXPECT_EQ(bloc.dialog().unreadCount(), 0);
    bloc.unbindViewer(viewer);
}

} // namespace TOVIK_UNITY_ID
} // namespace
