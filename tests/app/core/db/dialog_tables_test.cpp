/*
 * Exercises dialog rows and sync offsets through the account database's own methods and checks the
 * outcome from two sides. The tests write with upsertDialog or putSyncOffset, then look at the raw
 * columns through sql() or at the records that the read methods rebuild, so both the stored form
 * and the round trip are pinned. Plain SQL also sets up states such as a malformed pin list.
 * Dialog stamps matter twice: they order the list newest first and decide whether an incoming
 * record replaces a stored one.
 */
#include "shared/net/format_exception.h"
#include "tests/app/core/db/account_db_fixture.h"

using namespace tovik::db;
using tovik::test::AccountDbTest;

namespace {
namespace TOVIK_UNITY_ID {

// Leaves target, pins and counters unset, so a test that needs them sets them itself.
proto::Dialog dialog(const QString& id, std::int64_t stamp) {
    proto::Dialog record;
    record.setDialogId(id);
    record.setLastUpdated(stamp);
    return record;
}

class DialogTablesTest : public AccountDbTest {
protected:
    // The dialog must already be stored, because front() needs at least one row.
    SqlRow row(const QString& id) {
        return sql()
            .query(QStringLiteral("SELECT * FROM dialogs WHERE dialog_id = ?"), {id})
            .front();
    }
};

TEST_F(DialogTablesTest, DialogsRoundTripWithTargetsAndPinnedIds) {
    auto peer = dialog(QStringLiteral("P-1"), 30);
    peer.setTarget(proto::DialogTargetUid{8});
    peer.setPinnedMessageIds({3, 10});
    peer.setDeleted(false);
    peer.setFlags(2);
    peer.setFirstMessageId(1);
    peer.setLastMessageId(40);
    peer.setMaxDeliveredMessageId(39);
    peer.setMaxCheckedMessageId(38);
    peer.setMaxReadMessageId(37);
    peer.setUnreadCount(3);
    auto team = dialog(QStringLiteral("G-5"), 20);
    team.setTarget(proto::DialogTargetGid{5});
    const auto lonely = dialog(QStringLiteral("X"), 10);
    // Written with stamps 20, 10, 30, so neither insertion order nor its reverse gives the
    // expected 30, 20, 10.
    for (const auto& d : {team, lonely, peer}) {
        db->upsertDialog(d);
    }

    EXPECT_EQ(row(QStringLiteral("P-1")).text(QStringLiteral("pinned_message_ids")),
              QStringLiteral("3,10"));
    // The target is spread over the columns uid and gid, and the one that does not apply stays
    // null.
    EXPECT_TRUE(row(QStringLiteral("P-1")).isNull(QStringLiteral("gid")));
    EXPECT_EQ(row(QStringLiteral("P-1")).integer(QStringLiteral("uid")), 8);
    // Qt treats null and empty strings as equal, so this comparison accepts either.
    EXPECT_EQ(row(QStringLiteral("G-5")).text(QStringLiteral("pinned_message_ids")), QString());
    EXPECT_TRUE(row(QStringLiteral("G-5")).isNull(QStringLiteral("uid")));

    const auto dialogs = db->getAllDialogs();
    // Stops here on a wrong count, since the checks below index up to dialogs[2].
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0], peer) << "newest first";
    EXPECT_EQ(std::get<proto::DialogTargetGid>(dialogs[1].target()).gid, 5);
    EXPECT_TRUE(dialogs[1].pinnedMessageIds().isEmpty());
    EXPECT_TRUE(std::holds_alternative<proto::DialogTargetNone>(dialogs[2].target()));
}

TEST_F(DialogTablesTest, DialogsKeepTheNewerRecord) {
    // The stored stamp is 7: an incoming 5 is dropped, 7 replaces and 9 replaces, so a tie goes to
    // the incoming record.
    for (const auto& [incoming, replaces] : {std::pair{5, false}, {7, true}, {9, true}}) {
        SCOPED_TRACE(incoming);
        auto stored = dialog(QStringLiteral("D"), 7);
        // The unread count tells which record survived: 1 for the stored one, 2 for the incoming
        // one.
        stored.setUnreadCount(1);
        db->upsertDialog(stored);
        auto next = dialog(QStringLiteral("D"), incoming);
        next.setUnreadCount(2);
        db->upsertDialog(next);
        EXPECT_EQ(db->getAllDialogs().front().unreadCount(), replaces ? 2 : 1);
        // Each round starts from an empty table, so a higher stamp left behind cannot refuse the
        // next round's stored record.
        sql().exec(QStringLiteral("DELETE FROM dialogs"));
    }
}

TEST_F(DialogTablesTest, AStoredPinListThatIsNotDecimalFailsTheRead) {
    db->upsertDialog(dialog(QStringLiteral("D"), 1));
    // The first piece is valid, yet the read must throw instead of returning a list with just the
    // 3.
    sql().exec(QStringLiteral("UPDATE dialogs SET pinned_message_ids = '3,x'"));
    EXPECT_THROW(db->getAllDialogs(), proto::FormatException);
}

TEST_F(DialogTablesTest, DeletingADialogTakesEverythingOfItAndNothingElse) {
    // Both dialogs use message id 1, so a delete that matched by message id alone would take B's
    // rows as well.
    for (const auto& id : {QStringLiteral("A"), QStringLiteral("B")}) {
        db->upsertDialog(dialog(id, 1));
        proto::Message message;
        message.setDialogId(id);
        message.setMessageId(1);
        db->upsertMessage(message);
        proto::Lottery lottery;
        lottery.setDialogId(id);
        lottery.setMessageId(1);
        db->upsertEnvelope(lottery);
        sql().execute(QStringLiteral("INSERT INTO envelope_rereads VALUES (?, 1)"), {id});
        db->putSyncOffset(LocalDb::messageSyncKey(id), 5);
        db->putSyncOffset(LocalDb::readSyncKey(id), 6);
    }
    // The lookups after the delete use literal keys. If the key format changed, they would find
    // nothing and pass for the wrong reason, so the format is pinned first.
    EXPECT_EQ(LocalDb::messageSyncKey(QStringLiteral("A")), QStringLiteral("messages:A"));
    EXPECT_EQ(LocalDb::readSyncKey(QStringLiteral("A")), QStringLiteral("read:A"));

    db->deleteDialog(QStringLiteral("A"));
    for (const auto* table : {"dialogs", "messages", "envelopes", "envelope_rereads"}) {
        SCOPED_TRACE(table);
        const auto rows =
            sql().query(QStringLiteral("SELECT dialog_id FROM %1").arg(QLatin1String(table)));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().text(QStringLiteral("dialog_id")), QStringLiteral("B"));
    }
    EXPECT_FALSE(db->getSyncOffset(QStringLiteral("messages:A")).has_value());
    EXPECT_FALSE(db->getSyncOffset(QStringLiteral("read:A")).has_value());
    EXPECT_EQ(db->getSyncOffset(QStringLiteral("read:B")), 6);
}

TEST_F(DialogTablesTest, SyncOffsetsAreReplacedAndDeletedByKey) {
    EXPECT_FALSE(db->getSyncOffset(QStringLiteral("dialogs")).has_value());
    db->putSyncOffset(QStringLiteral("dialogs"), 10);
    // A lower value replaces a higher one: offsets are overwritten without the comparison that
    // dialogs get.
    db->putSyncOffset(QStringLiteral("dialogs"), -3);
    db->putSyncOffset(QStringLiteral("events"), 1);
    EXPECT_EQ(db->getSyncOffset(QStringLiteral("dialogs")), -3);
    db->deleteSyncOffset(QStringLiteral("dialogs"));
    EXPECT_FALSE(db->getSyncOffset(QStringLiteral("dialogs")).has_value());
    EXPECT_EQ(db->getSyncOffset(QStringLiteral("events")), 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
