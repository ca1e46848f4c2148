// Direct operations for seeding a state beyond what the commands do: history in the past,
// stored files, group settings and bulk history. They bypass sign-in and push nothing.

#include "tools/gateway-sim/src/service.h"

#include <algorithm>

namespace gwsim {

// Changes the message row alone and leaves the dialog views as they are. backdateSeededDialogViews
// derives its stamps from these times, so it has to run after the last call. An id that matches no
// message updates nothing.
void Service::setMessageTime(const QString& dialogId, int messageId, std::int64_t timestampMs) {
    _db.run("UPDATE messages SET timestamp = ? WHERE dialog_id = ? AND message_id = ?", timestampMs,
            dialogId, messageId);
}

// The row is inserted as completed before its parts are stored, so the commit comes last, once the
// final part has been handed over.
QString Service::storeFile(int owner, wire::FileType type, const QByteArray& bytes) {
    Database::Transaction transaction(_db);
    const QString fileId = PasswordHasher::randomHex(16);
    _db.run("INSERT INTO files(file_id, owner_uid, type, size, completed) VALUES(?, ?, ?, ?, 1)",
            fileId, owner, static_cast<int>(type), static_cast<std::int64_t>(bytes.size()));
    int part = 0;
    // Parts are numbered from 0 in the order of the plan, and each takes the slice of bytes that
    // its pos and size name.
    for (const FileStore::PartInstruction& plan : _files.planUpload(fileId, bytes.size())) {
        _files.storePart(fileId, part++, bytes.mid(plan.pos, plan.size));
    }
    transaction.commit();
    return fileId;
}

void Service::setGroupMuteAll(int gid, bool muteAll) {
    Database::Transaction transaction(_db);
    _db.run("UPDATE chat_groups SET mute_all = ? WHERE gid = ?", muteAll, gid);
    // Runs inside the transaction so that the flag and the group's touch are committed together.
    touchGroup(gid);
    transaction.commit();
}

// Numbers the entries in the order given, continuing from the dialog's last id: after 40, three
// entries become 41, 42 and 43. Timestamps are stored as they come, without a check that they
// rise.
void Service::appendHistory(const QString& dialogId, const std::vector<HistoryEntry>& entries,
                            int unreadAtEnd) {
    Database::Transaction transaction(_db);
    int messageId = lastMessageId(dialogId);
    Statement insert = _db.query(
        "INSERT INTO messages(dialog_id, message_id, type, sender_uid, timestamp, content, "
        "replied_message_id) VALUES(?, ?, 0, ?, ?, ?, ?)");
    for (const HistoryEntry& entry : entries) {
        // One prepared statement serves the whole batch, so it has to be reset before the next
        // entry is bound.
        insert.bindAll(dialogId, ++messageId, entry.sender, entry.timestamp, entry.content,
                       entry.repliedMessageId);
        insert.run();
        insert.reset();
    }
    _db.run("UPDATE dialogs SET last_message_id = ? WHERE dialog_id = ?", messageId, dialogId);
    // Counts back from the end by message id, whoever sent the message: with last id 43 and two
    // unread, the mark is 41. A negative count is treated as 0, and a count above the last id
    // gives a mark of 0.
    const int readUpTo = std::max(0, messageId - std::max(0, unreadAtEnd));
    for (int uid : participants(dialogId)) {
        touchDialog(uid, dialogId);
        // MAX keeps both marks from moving backwards: a view already read up to 42 stays there
        // when readUpTo is 41.
        _db.run("UPDATE dialog_views SET max_read = MAX(max_read, ?), "
                "max_delivered = MAX(max_delivered, ?) WHERE uid = ? AND dialog_id = ?",
                readUpTo, messageId, uid, dialogId);
    }
    transaction.commit();
}

void Service::backdateSeededDialogViews() {
    // Gives each view the time of its dialog's newest message. The EXISTS condition skips dialogs
    // without messages, for which MAX would yield NULL.
    _db.run("UPDATE dialog_views SET last_updated = (SELECT MAX(m.timestamp) FROM messages m "
            "WHERE m.dialog_id = dialog_views.dialog_id) WHERE EXISTS (SELECT 1 FROM messages m "
            "WHERE m.dialog_id = dialog_views.dialog_id)");
}

// Works out how far each user should have read each dialog, without writing anything. Deleted
// views and dialogs without messages are left out. The default target is the last message;
// keptUnread, keyed by user and dialog, lowers it.
std::vector<Service::ReadTarget>
Service::seedReadTargets(const std::map<std::pair<int, QString>, int>& keptUnread) {
    std::vector<ReadTarget> targets;
    auto views =
        _db.query("SELECT v.uid, v.dialog_id, d.last_message_id FROM dialog_views v JOIN dialogs d "
                  "ON d.dialog_id = v.dialog_id WHERE v.deleted = 0 AND d.last_message_id > 0");
    while (views.step()) {
        ReadTarget target{views.int32(0), views.text(1), views.int32(2)};
        const auto kept = keptUnread.find({target.uid, target.dialogId});
        if (kept != keptUnread.end() && kept->second > 0) {
            // Finds the oldest message that must stay unread, counting only undeleted ones of the
            // listed types from other senders. To keep 3 with such ids 10, 9 and 7, OFFSET 2 picks
            // 7 and upTo becomes 6. If there are fewer than that, no row comes back and upTo stays
            // at the last message.
            auto others = _db.query(
                "SELECT message_id FROM messages WHERE dialog_id = ? AND sender_uid != ? AND "
                "deleted = 0 AND type IN (0, 1, 4) ORDER BY message_id DESC LIMIT 1 OFFSET ?",
                target.dialogId, target.uid, kept->second - 1);
            if (others.step()) {
                target.upTo = others.int32(0) - 1;
            }
        }
        targets.push_back(target);
    }
    return targets;
}

} // namespace gwsim
