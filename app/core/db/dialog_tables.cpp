/*
 * Stores dialogs and sync offsets for LocalDb. A dialog is flattened into one row by dialogParams
 * and rebuilt by dialogFromRow, with its pinned ids packed into one text column. Offsets sit in
 * sync_state under string keys; messageSyncKey and readSyncKey derive the two that belong to a
 * dialog, and deleteDialog removes them along with its rows. No method here opens a transaction,
 * so a caller that needs deleteDialog or a series of calls to be atomic must supply one.
 */
#include "app/core/db/id_lists.h"
#include "app/core/db/local_db.h"

namespace tovik::db {
namespace {

// These 13 names, the placeholders in upsertDialog and the values from dialogParams match by
// position, so a new column takes the same place in all three and also joins the update list.
const QString kDialogColumns = QStringLiteral(
    "dialog_id, last_updated, deleted, flags, first_message_id, last_message_id,"
    " max_delivered_message_id, max_checked_message_id, max_read_message_id, unread_count, uid,"
    " gid, pinned_message_ids");

SqlParams dialogParams(proto::Dialog dialog) {
    // At most one of these gets a value. dialogFromRow tells the kind of target by which column is
    // not null, and leaves the target unset when both are.
    SqlValue uid;
    SqlValue gid;
    if (const auto* peer = std::get_if<proto::DialogTargetUid>(&dialog.target())) {
        uid = std::int64_t{peer->uid};
    } else if (const auto* group = std::get_if<proto::DialogTargetGid>(&dialog.target())) {
        gid = std::int64_t{group->gid};
    }
    return {dialog.dialogId(),
            dialog.lastUpdated(),
            sqlBool(dialog.deleted()),
            std::int64_t{dialog.flags()},
            std::int64_t{dialog.firstMessageId()},
            std::int64_t{dialog.lastMessageId()},
            std::int64_t{dialog.maxDeliveredMessageId()},
            std::int64_t{dialog.maxCheckedMessageId()},
            std::int64_t{dialog.maxReadMessageId()},
            std::int64_t{dialog.unreadCount()},
            uid,
            gid,
            joinDecimals(dialog.pinnedMessageIds())};
}

std::int32_t int32Of(const SqlRow& row, const QString& column) {
    return static_cast<std::int32_t>(row.integer(column));
}

QList<std::int32_t> pinnedIds(const QString& text) {
    QList<std::int32_t> ids;
    // "12,15" gives 12 and 15. A malformed piece throws, and through dialogFromRow that ends
    // getAllDialogs as a whole.
    for (const auto id : parseDecimals(text, "pinned_message_ids")) {
        ids.append(static_cast<std::int32_t>(id));
    }
    return ids;
}

proto::Dialog dialogFromRow(const SqlRow& row) {
    proto::Dialog dialog;
    dialog.setDialogId(row.text(QStringLiteral("dialog_id")));
    dialog.setLastUpdated(row.integer(QStringLiteral("last_updated")));
    dialog.setDeleted(row.boolean(QStringLiteral("deleted")));
    dialog.setFlags(int32Of(row, QStringLiteral("flags")));
    dialog.setFirstMessageId(int32Of(row, QStringLiteral("first_message_id")));
    dialog.setLastMessageId(int32Of(row, QStringLiteral("last_message_id")));
    dialog.setMaxDeliveredMessageId(int32Of(row, QStringLiteral("max_delivered_message_id")));
    dialog.setMaxCheckedMessageId(int32Of(row, QStringLiteral("max_checked_message_id")));
    dialog.setMaxReadMessageId(int32Of(row, QStringLiteral("max_read_message_id")));
    dialog.setUnreadCount(int32Of(row, QStringLiteral("unread_count")));
    if (!row.isNull(QStringLiteral("uid"))) {
        dialog.setTarget(proto::DialogTargetUid{int32Of(row, QStringLiteral("uid"))});
    } else if (!row.isNull(QStringLiteral("gid"))) {
        dialog.setTarget(proto::DialogTargetGid{int32Of(row, QStringLiteral("gid"))});
    }
    dialog.setPinnedMessageIds(pinnedIds(row.text(QStringLiteral("pinned_message_ids"))));
    return dialog;
}

} // namespace

// A stored row gives way only to one at least as new: with last_updated 100 stored, an incoming 90
// changes nothing and another 100 overwrites. A skipped update raises no error.
void LocalDb::upsertDialog(const proto::Dialog& dialog) {
    _db.execute(
        QStringLiteral("INSERT INTO dialogs (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (dialog_id) DO UPDATE SET"
                       " last_updated = excluded.last_updated, deleted = excluded.deleted,"
                       " flags = excluded.flags, first_message_id = excluded.first_message_id,"
                       " last_message_id = excluded.last_message_id,"
                       " max_delivered_message_id = excluded.max_delivered_message_id,"
                       " max_checked_message_id = excluded.max_checked_message_id,"
                       " max_read_message_id = excluded.max_read_message_id,"
                       " unread_count = excluded.unread_count, uid = excluded.uid,"
                       " gid = excluded.gid, pinned_message_ids = excluded.pinned_message_ids"
                       " WHERE excluded.last_updated >= dialogs.last_updated")
            .arg(kDialogColumns),
        dialogParams(dialog));
}

// Dialogs whose deleted flag is set are included; filtering them is up to the caller.
std::vector<proto::Dialog> LocalDb::getAllDialogs() {
    std::vector<proto::Dialog> dialogs;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT %1 FROM dialogs ORDER BY last_updated DESC")
                       .arg(kDialogColumns))) {
        dialogs.push_back(dialogFromRow(row));
    }
    return dialogs;
}

void LocalDb::deleteDialog(const QString& dialogId) {
    // With the offsets gone, getSyncOffset returns nothing for a dialog that comes back, rather
    // than a position past messages deleted here.
    _db.execute(QStringLiteral("DELETE FROM sync_state WHERE \"key\" IN (?, ?)"),
                {messageSyncKey(dialogId), readSyncKey(dialogId)});
    // Table names cannot be bound as parameters, so they come from this fixed list, and each table
    // needs a dialog_id column. The dialogs row goes last, so a deletion cut short still leaves
    // the dialog listed for another try.
    for (const auto* table : {"messages", "envelopes", "envelope_rereads", "dialogs"}) {
        _db.execute(QStringLiteral("DELETE FROM %1 WHERE dialog_id = ?").arg(QLatin1String(table)),
                    {dialogId});
    }
}

// A key that was never stored gives nullopt, which keeps it distinct from a stored 0.
std::optional<std::int64_t> LocalDb::getSyncOffset(const QString& key) {
    const auto rows =
        _db.query(QStringLiteral("SELECT \"offset\" FROM sync_state WHERE \"key\" = ?"), {key});
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front().integer(QStringLiteral("offset"));
}

// Replaces without comparing, so a lower offset also moves the position back.
void LocalDb::putSyncOffset(const QString& key, std::int64_t offset) {
    _db.execute(
        QStringLiteral("INSERT OR REPLACE INTO sync_state (\"key\", \"offset\") VALUES (?, ?)"),
        {key, offset});
}

void LocalDb::deleteSyncOffset(const QString& key) {
    _db.execute(QStringLiteral("DELETE FROM sync_state WHERE \"key\" = ?"), {key});
}

// For dialog d7 the keys are messages:d7 and read:d7, so both positions share one table without
// clashing. Changing a prefix orphans the offsets already stored.
QString LocalDb::messageSyncKey(const QString& dialogId) {
    return QStringLiteral("messages:") + dialogId;
}

QString LocalDb::readSyncKey(const QString& dialogId) {
    return QStringLiteral("read:") + dialogId;
}

} // namespace tovik::db
