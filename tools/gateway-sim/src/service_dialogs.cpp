// Dialogs and messages (71, 72, 91, 92, 94-96).

#include "tools/gateway-sim/src/refusal.h"
#include "tools/gateway-sim/src/service.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace gwsim {

namespace {

constexpr std::uint16_t kMessageCreated = 17;
constexpr std::uint16_t kEventCreated = 19;
constexpr std::uint16_t kMessageDelivered = 23;
constexpr std::uint16_t kMessageRead = 24;
constexpr std::uint16_t kMessageChecked = 25;

// messageFromRow reads these columns by position, so reordering or inserting one means changing
// its indexes too. The trailing space separates the text from the WHERE clause that callers
// append.
constexpr const char* kMessageColumns =
    "SELECT message_id, type, sender_uid, timestamp, content, replied_message_id, "
    "edit_message_id, deleted_message_ids, client_message_id, deleted FROM messages ";

// The row must come from a kMessageColumns query and already be on a result. The dialog id is
// passed in because it is not among the columns.
wire::Message messageFromRow(const Statement& row, const QString& dialogId) {
    wire::Message message;
    message.set_dialog_id(dialogId.toStdString());
    message.set_message_id(row.int32(0));
    message.set_type(static_cast<wire::MessageType>(row.int32(1)));
    message.set_sender_uid(row.int32(2));
    message.set_timestamp(row.int64(3));
    // A deleted message keeps its id, sender and time but goes out without content, so clients can
    // still place it in the sequence.
    if (row.boolean(9)) {
        message.set_deleted(true);
    } else if (!row.isNull(4)) {
        message.set_content(row.blob(4).toStdString());
    }
    if (row.int32(5) != 0) {
        message.set_replied_message_id(row.int32(5));
    }
    if (row.int32(6) != 0) {
        message.set_edit_message_id(row.int32(6));
    }
    if (!row.isNull(7)) {
        // storeMessage writes the ids joined by commas, so "4,7" gives 4 and 7. Empty parts are
        // skipped because a message without such ids is stored with an empty list.
        for (const QString& id : row.text(7).split(',', Qt::SkipEmptyParts)) {
            message.add_deleted_message_ids(id.toInt());
        }
    }
    if (!row.text(8).isEmpty()) {
        message.set_client_message_id(row.text(8).toStdString());
    }
    return message;
}

// What a participant who deleted a message for themselves still sees of it.
wire::Message hiddenStub(const QString& dialogId, int messageId) {
    wire::Message stub;
    stub.set_dialog_id(dialogId.toStdString());
    stub.set_message_id(messageId);
    stub.set_deleted(true);
    return stub;
}

bool validContent(const std::string& bytes) {
    wire::Content content;
    // Empty bytes parse successfully as a message with nothing set, so the parse result alone
    // would let blank content through.
    return content.ParseFromString(bytes) &&
           content.content_case() != wire::Content::CONTENT_NOT_SET;
}

} // namespace

// ---- dialog helpers ----

QString Service::ensureDirectDialog(int a, int b) {
    // The smaller uid goes into uid_a, so users 9 and 4 give the pair 4, 9 whichever of them
    // starts the dialog. An existing dialog row is kept, along with its last_message_id.
    const QString dialogId = directDialogId(a, b);
    _db.run("INSERT OR IGNORE INTO dialogs(dialog_id, uid_a, uid_b) VALUES(?, ?, ?)", dialogId,
            std::min(a, b), std::max(a, b));
    return dialogId;
}

// Gives the user a view that starts at firstMessageId, also when they return after leaving. The
// read mark is set just below it: a start at 5 gives max_read 4, so message 5 is the first that
// can count as unread. The max keeps a start of 0 from giving -1. Unlike touchDialog, this
// overwrites the marks of an existing view.
void Service::joinDialog(int uid, const QString& dialogId, int firstMessageId) {
    _db.run("INSERT INTO dialog_views(uid, dialog_id, first_message_id, max_read, last_updated) "
            "VALUES(?, ?, ?, ?, ?) ON CONFLICT(uid, dialog_id) DO UPDATE SET deleted = 0, "
            "first_message_id = excluded.first_message_id, max_read = excluded.max_read, "
            "last_updated = excluded.last_updated",
            uid, dialogId, firstMessageId, std::max(0, firstMessageId - 1), nextStamp());
}

// The view is only flagged, not removed. With its new stamp it still turns up in listDialogs,
// where the client learns that the dialog is gone.
void Service::leaveDialog(int uid, const QString& dialogId) {
    _db.run("UPDATE dialog_views SET deleted = 1, last_updated = ? WHERE uid = ? AND dialog_id = ?",
            nextStamp(), uid, dialogId);
}

// Creates the view if it is missing, revives it if it was left, and moves its stamp forward so
// that listDialogs returns it to clients holding an older offset. The read mark and first visible
// message stay as they were.
void Service::touchDialog(int uid, const QString& dialogId) {
    _db.run("INSERT INTO dialog_views(uid, dialog_id, last_updated) VALUES(?, ?, ?) "
            "ON CONFLICT(uid, dialog_id) DO UPDATE SET deleted = 0, "
            "last_updated = excluded.last_updated",
            uid, dialogId, nextStamp());
}

// For a group the members come from activeMembers, for a direct dialog from the pair in the row.
// An unknown dialog has no participants, which makes requireParticipant refuse it.
std::vector<int> Service::participants(const QString& dialogId) {
    auto row = _db.query("SELECT gid, uid_a, uid_b FROM dialogs WHERE dialog_id = ?", dialogId);
    if (!row.step()) {
        return {};
    }
    if (!row.isNull(0)) {
        return activeMembers(row.int32(0));
    }
    return {row.int32(1), row.int32(2)};
}

bool Service::isParticipant(int uid, const QString& dialogId) {
    const auto all = participants(dialogId);
    return std::find(all.begin(), all.end(), uid) != all.end();
}

// Returns the group id so that callers can go on to check roles. They treat 0 as a direct dialog.
int Service::requireParticipant(int uid, const QString& dialogId) {
    if (!isParticipant(uid, dialogId)) {
        throw Refusal(status::kForbidden, QStringLiteral("Not a participant of this dialog"));
    }
    return static_cast<int>(_db.scalar(0, "SELECT gid FROM dialogs WHERE dialog_id = ?", dialogId));
}

int Service::lastMessageId(const QString& dialogId) {
    return static_cast<int>(
        _db.scalar(0, "SELECT last_message_id FROM dialogs WHERE dialog_id = ?", dialogId));
}

// Builds the dialog as one user sees it: peer, marks and unread count all depend on uid, so a
// record must not be reused for another participant. Without a view the result is only the id with
// the deleted flag.
wire::Dialog Service::dialogRecord(int uid, const QString& dialogId) {
    wire::Dialog dialog;
    dialog.set_dialog_id(dialogId.toStdString());
    auto row = _db.query(
        "SELECT d.gid, d.uid_a, d.uid_b, d.last_message_id, v.first_message_id, v.max_read, "
        "v.flags, v.deleted, v.last_updated FROM dialogs d JOIN dialog_views v "
        "ON v.dialog_id = d.dialog_id WHERE v.uid = ? AND d.dialog_id = ?",
        uid, dialogId);
    if (!row.step()) {
        dialog.set_deleted(true);
        return dialog;
    }
    dialog.set_last_updated(row.int64(8));
    if (row.boolean(7)) {
        dialog.set_deleted(true);
    }
    if (!row.isNull(0)) {
        dialog.set_gid(row.int32(0));
    } else {
        dialog.set_uid(row.int32(1) == uid ? row.int32(2) : row.int32(1));
    }
    const int maxRead = row.int32(5);
    const int firstMessageId = row.int32(4);
    dialog.set_flags(row.int32(6));
    dialog.set_first_message_id(firstMessageId);
    dialog.set_last_message_id(row.int32(3));
    // Delivered and checked marks are the furthest that anyone else has got. With two other
    // members at 6 and 9, this user sees 9.
    dialog.set_max_delivered_message_id(static_cast<int>(_db.scalar(
        0, "SELECT MAX(max_delivered) FROM dialog_views WHERE dialog_id = ? AND uid != ?", dialogId,
        uid)));
    dialog.set_max_checked_message_id(static_cast<int>(
        _db.scalar(0, "SELECT MAX(max_read) FROM dialog_views WHERE dialog_id = ? AND uid != ?",
                   dialogId, uid)));
    dialog.set_max_read_message_id(maxRead);
    // Counts messages from others that lie beyond the read mark and inside the visible range,
    // leaving out deleted and personally hidden ones. With max_read 4 and messages 5, 6 and 7 of a
    // counted type, of which 6 is the user's own, the count is 2.
    dialog.set_unread_count(static_cast<int>(_db.scalar(
        0,
        "SELECT COUNT(*) FROM messages m WHERE m.dialog_id = ? AND m.message_id > ? "
        "AND m.message_id >= ? AND m.sender_uid != ? AND m.deleted = 0 AND m.type IN (0, 1, 4) "
        "AND NOT EXISTS (SELECT 1 FROM hidden_messages h WHERE h.uid = ? AND "
        "h.dialog_id = m.dialog_id AND h.message_id = m.message_id)",
        dialogId, maxRead, firstMessageId, uid, uid)));
    auto pins =
        _db.query("SELECT message_id FROM pins WHERE dialog_id = ? ORDER BY pinned_at", dialogId);
    while (pins.step()) {
        dialog.add_pinned_message_ids(pins.int32(0));
    }
    return dialog;
}

std::optional<wire::Message> Service::findMessage(const QString& dialogId, int messageId) {
    auto row = _db.query(
        (QByteArray(kMessageColumns) + "WHERE dialog_id = ? AND message_id = ?").constData(),
        dialogId, messageId);
    if (!row.step()) {
        return std::nullopt;
    }
    return messageFromRow(row, dialogId);
}

// Gives the message its id and time, replacing whatever the caller set, and returns the completed
// copy. That copy is the one to announce. Nothing is pushed from here.
wire::Message Service::storeMessage(wire::Message message) {
    const QString dialogId = text(message.dialog_id());
    // Each dialog has one sequence shared by normal messages, edits, deletions and system lines.
    // If the last id is 7, the next record is 8 whatever its type.
    const int messageId = lastMessageId(dialogId) + 1;
    message.set_message_id(messageId);
    message.set_timestamp(nextStamp());
    QStringList deletedIds;
    for (int id : message.deleted_message_ids()) {
        deletedIds << QString::number(id);
    }
    _db.run("UPDATE dialogs SET last_message_id = ? WHERE dialog_id = ?", messageId, dialogId);
    _db.run("INSERT INTO messages(dialog_id, message_id, type, sender_uid, timestamp, content, "
            "replied_message_id, edit_message_id, deleted_message_ids, client_message_id) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            dialogId, messageId, static_cast<int>(message.type()), message.sender_uid(),
            static_cast<std::int64_t>(message.timestamp()),
            QByteArray::fromStdString(message.content()), message.replied_message_id(),
            message.edit_message_id(), deletedIds.join(','), text(message.client_message_id()));
    // The sender has read everything up to their own message.
    _db.run("UPDATE dialog_views SET max_read = MAX(max_read, ?) WHERE uid = ? AND dialog_id = ?",
            messageId, message.sender_uid(), dialogId);
    return message;
}

// Expects a message that storeMessage has returned, since its id is used for the delivery marks.
// Every participant gets the push, the sender included.
void Service::announceMessage(const wire::Message& message, Outcome& outcome) {
    const QString dialogId = text(message.dialog_id());
    wire::MessageCreatedNotif created;
    *created.add_messages() = message;
    bool delivered = false;
    for (int uid : participants(dialogId)) {
        // Has to come before the max_delivered update below, which changes only an existing view.
        // In a new direct dialog the recipient may not have one yet.
        touchDialog(uid, dialogId);
        pushTo(outcome, uid, kMessageCreated, created);
        if (uid != message.sender_uid() && _isOnline && _isOnline(uid)) {
            _db.run("UPDATE dialog_views SET max_delivered = MAX(max_delivered, ?) "
                    "WHERE uid = ? AND dialog_id = ?",
                    message.message_id(), uid, dialogId);
            delivered = true;
        }
    }
    // The sender hears of delivery once per message, however many others are online. If nobody
    // else is, the notice comes later through markDelivered when someone fetches or reads.
    if (delivered && message.sender_uid() != 0) {
        wire::MessageDeliveredNotif notif;
        notif.set_dialog_id(message.dialog_id());
        notif.set_max_delivered_message_id(message.message_id());
        pushTo(outcome, message.sender_uid(), kMessageDelivered, notif);
    }
}

void Service::announceDialog(const QString& dialogId, Outcome& outcome) {
    for (int uid : participants(dialogId)) {
        // Touching first puts the new stamp into the record built next, and ensures there is a
        // view to build it from.
        touchDialog(uid, dialogId);
        wire::DialogUpdatedNotif notif;
        *notif.add_dialogs() = dialogRecord(uid, dialogId);
        pushTo(outcome, uid, kDialogUpdated, notif);
    }
}

// Stores a system line with the operator as sender, so the operator's own read mark moves past it.
// Without an outcome nobody is pushed to, but the views are still touched so that listDialogs
// shows the change.
wire::Message Service::postSystem(const QString& dialogId, int operatorUid,
                                  const std::vector<int>& targets, const wire::SystemMessage& event,
                                  Outcome* outcome) {
    wire::SystemMessage line = event;
    line.set_operator_(operatorUid);
    for (int target : targets) {
        line.add_targets(target);
    }
    wire::Message message;
    message.set_dialog_id(dialogId.toStdString());
    message.set_type(wire::MESSAGE_TYPE_SYSTEM);
    message.set_sender_uid(operatorUid);
    message.set_content(line.SerializeAsString());
    const wire::Message stored = storeMessage(message);
    if (outcome) {
        announceMessage(stored, *outcome);
    } else {
        for (int uid : participants(dialogId)) {
            touchDialog(uid, dialogId);
        }
    }
    return stored;
}

// ---- commands ----

void Service::createDialog(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::CreateDialogReq>(payload);
    if (request.uid() == link.uid || !userExists(request.uid())) {
        throw Refusal(status::kNotFound, QStringLiteral("No such user"));
    }
    const QString dialogId = ensureDirectDialog(link.uid, request.uid());
    // Only the caller gets a view now. The other user's view is created by announceMessage when
    // the first message is sent.
    touchDialog(link.uid, dialogId);
    wire::CreateDialogResp response;
    *response.mutable_dialog() = dialogRecord(link.uid, dialogId);
    outcome.payload = bytes(response);
    wire::DialogUpdatedNotif notif;
    *notif.add_dialogs() = response.dialog();
    pushTo(outcome, link.uid, kDialogUpdated, notif);
}

void Service::listDialogs(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListDialogsReq>(payload);
    // The rows are collected before cutPage trims them, and the dialog records are built only for
    // the ids on the page, as each takes several queries.
    std::vector<std::pair<std::int64_t, QString>> stamped;
    auto rows = _db.query("SELECT last_updated, dialog_id FROM dialog_views WHERE uid = ? AND "
                          "last_updated > ? ORDER BY last_updated, dialog_id",
                          link.uid, static_cast<std::int64_t>(request.offset()));
    while (rows.step()) {
        stamped.emplace_back(rows.int64(0), rows.text(1));
    }
    const auto page = cutPage(std::move(stamped), request.offset(), _options.pageSize);
    wire::ListDialogsResp response;
    response.set_offset(page.offset);
    response.set_has_remaining(page.hasRemaining);
    for (const QString& dialogId : page.rows) {
        *response.add_dialogs() = dialogRecord(link.uid, dialogId);
    }
    outcome.payload = bytes(response);
}

void Service::sendMessage(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::SendMessageReq>(payload);
    const wire::Message& sent = request.message();
    const QString dialogId = text(sent.dialog_id());
    const int gid = requireParticipant(link.uid, dialogId);
    // In a muted group, members below admin are refused. This comes before the lookup of retries,
    // so a retry that arrives after muting is refused too.
    if (gid != 0 && roleOf(gid, link.uid) < wire::ROLE_ADMIN &&
        _db.scalar(0, "SELECT mute_all FROM chat_groups WHERE gid = ?", gid) != 0) {
        throw Refusal(status::kForbidden, QStringLiteral("Only admins can send in this group"));
    }
    // A send that is retried with the same client id gets the stored message back.
    const QString clientId = text(sent.client_message_id());
    if (!clientId.isEmpty()) {
        const int existing = static_cast<int>(
            _db.scalar(0,
                       "SELECT message_id FROM messages WHERE dialog_id = ? AND sender_uid = ? "
                       "AND client_message_id = ?",
                       dialogId, link.uid, clientId));
        // Returns the row as it is now, with later edits applied, and announces nothing again. The
        // result of findMessage can be dereferenced because the id was just read from the same
        // dialog.
        if (existing != 0) {
            wire::SendMessageResp response;
            *response.mutable_message() = *findMessage(dialogId, existing);
            outcome.payload = bytes(response);
            return;
        }
    }
    if (!validContent(sent.content())) {
        throw Refusal(status::kBadRequest, QStringLiteral("Message has no content"));
    }
    const int last = lastMessageId(dialogId);
    // 0 means no reply. With a last id of 7, the values 1 to 7 are accepted while 8 and -1 are
    // refused.
    if (sent.replied_message_id() < 0 || sent.replied_message_id() > last) {
        throw Refusal(status::kBadRequest, QStringLiteral("Replied message does not exist"));
    }

    // Built afresh from chosen fields, so a sender, id or timestamp set by the client is not
    // carried over.
    wire::Message message;
    message.set_dialog_id(sent.dialog_id());
    message.set_sender_uid(link.uid);
    message.set_content(sent.content());
    if (sent.replied_message_id() > 0) {
        message.set_replied_message_id(sent.replied_message_id());
    }
    if (!clientId.isEmpty()) {
        message.set_client_message_id(sent.client_message_id());
    }
    switch (sent.type()) {
    case wire::MESSAGE_TYPE_NORMAL:
        message.set_type(wire::MESSAGE_TYPE_NORMAL);
        break;
    case wire::MESSAGE_TYPE_EDIT: {
        const auto target = findMessage(dialogId, sent.edit_message_id());
        // The edit must name the original message. The record of an earlier edit has the edit type
        // and is refused as a target.
        if (!target || target->deleted() || target->type() != wire::MESSAGE_TYPE_NORMAL) {
            throw Refusal(status::kNotFound, QStringLiteral("No such message to edit"));
        }
        if (target->sender_uid() != link.uid) {
            throw Refusal(status::kForbidden, QStringLiteral("Only the sender can edit"));
        }
        message.set_type(wire::MESSAGE_TYPE_EDIT);
        message.set_edit_message_id(sent.edit_message_id());
        break;
    }
    default:
        throw Refusal(status::kBadRequest,
                      QStringLiteral("Clients send normal messages and edits"));
    }

    const wire::Message stored = storeMessage(message);
    // An edit lives in two rows. If message 3 is edited when the last id is 7, record 8 points to
    // 3, and row 3 takes the new content and points to 8. Message 3 keeps its place in the history
    // and shows its current text when listed.
    if (stored.type() == wire::MESSAGE_TYPE_EDIT) {
        _db.run("UPDATE messages SET content = ?, edit_message_id = ? WHERE dialog_id = ? AND "
                "message_id = ?",
                QByteArray::fromStdString(stored.content()), stored.message_id(), dialogId,
                stored.edit_message_id());
    }
    announceMessage(stored, outcome);
    wire::SendMessageResp response;
    *response.mutable_message() = stored;
    outcome.payload = bytes(response);
    // Comes last so that the bot's message gets a later id and its pushes follow those of the
    // user's message.
    answerBotCommand(stored, outcome);
}

void Service::listMessages(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListMessagesReq>(payload);
    const QString dialogId = text(request.dialog_id());
    requireParticipant(link.uid, dialogId);
    // Falls back to 1, the start of the dialog, if the user has no view.
    const int firstVisible = static_cast<int>(
        _db.scalar(1, "SELECT first_message_id FROM dialog_views WHERE uid = ? AND dialog_id = ?",
                   link.uid, dialogId));
    std::set<int> hidden;
    auto hiddenRows =
        _db.query("SELECT message_id FROM hidden_messages WHERE uid = ? AND dialog_id = ?",
                  link.uid, dialogId);
    while (hiddenRows.step()) {
        hidden.insert(hiddenRows.int32(0));
    }
    // Pinned messages are listed even if they lie before the user's first visible one. With a
    // first visible id of 5, a pin on 2 and a range of 1 to 10, the result is 2 and then 5
    // onwards.
    auto rows = _db.query(
        (QByteArray(kMessageColumns) +
         "WHERE dialog_id = ? AND message_id BETWEEN ? AND ? AND (message_id >= ? OR message_id "
         "IN (SELECT message_id FROM pins WHERE dialog_id = ?)) ORDER BY message_id")
            .constData(),
        dialogId, std::max(1, request.message_id_from()), request.message_id_to(), firstVisible,
        dialogId);
    wire::ListMessagesResp response;
    std::set<int> listed;
    std::set<int> repliedTo;
    while (rows.step()) {
        const int messageId = rows.int32(0);
        listed.insert(messageId);
        // A stub keeps the id in the list, so the client sees a deleted message rather than a gap.
        // What the hidden message replied to is not collected.
        if (hidden.count(messageId)) {
            *response.add_messages() = hiddenStub(dialogId, messageId);
            continue;
        }
        *response.add_messages() = messageFromRow(rows, dialogId);
        if (rows.int32(5) > 0) {
            repliedTo.insert(rows.int32(5));
        }
    }
    // The messages that listed ones quote, so that replies can show what they answer.
    for (int messageId : repliedTo) {
        // Quotes are followed one level deep, and never to a message the user has hidden or that
        // lies before their visible range.
        if (listed.count(messageId) || hidden.count(messageId) || messageId < firstVisible) {
            continue;
        }
        if (auto message = findMessage(dialogId, messageId)) {
            *response.add_extra_messages() = *message;
        }
    }
    // A user who was offline when messages arrived has them once they are fetched.
    if (!listed.empty()) {
        // The set is ordered, so its last element is the highest id that was listed.
        markDelivered(link.uid, dialogId, *listed.rbegin(), outcome);
    }
    outcome.payload = bytes(response);
}

// The mark only moves forward: with 8 stored, a fetch of older messages up to 5 changes nothing
// and notifies nobody.
void Service::markDelivered(int uid, const QString& dialogId, int upTo, Outcome& outcome) {
    const int before = static_cast<int>(
        _db.scalar(0, "SELECT max_delivered FROM dialog_views WHERE uid = ? AND dialog_id = ?", uid,
                   dialogId));
    if (upTo <= before) {
        return;
    }
    _db.run("UPDATE dialog_views SET max_delivered = ? WHERE uid = ? AND dialog_id = ?", upTo, uid,
            dialogId);
    for (int other : participants(dialogId)) {
        if (other == uid) {
            continue;
        }
        wire::MessageDeliveredNotif delivered;
        delivered.set_dialog_id(dialogId.toStdString());
        // Sends what the recipient's own dialog record says, not upTo. If this user reaches 6
        // while another member is already at 9, the recipient is told 9.
        delivered.set_max_delivered_message_id(
            dialogRecord(other, dialogId).max_delivered_message_id());
        pushTo(outcome, other, kMessageDelivered, delivered);
    }
}

void Service::readMessage(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ReadMessageReq>(payload);
    const QString dialogId = text(request.dialog_id());
    requireParticipant(link.uid, dialogId);
    // Limits the mark to messages that exist: a request for 50 in a dialog ending at 12 reads up
    // to 12. Otherwise later messages would count as read before they arrived.
    const int upTo = std::min(request.message_id(), lastMessageId(dialogId));
    const int before = static_cast<int>(
        _db.scalar(0, "SELECT max_read FROM dialog_views WHERE uid = ? AND dialog_id = ?", link.uid,
                   dialogId));
    if (upTo > before) {
        // What was read was received.
        markDelivered(link.uid, dialogId, upTo, outcome);
        // Must be written before the loop below, whose checked marks are computed from the stored
        // max_read values.
        _db.run("UPDATE dialog_views SET max_read = ?, last_updated = ? WHERE uid = ? AND "
                "dialog_id = ?",
                upTo, nextStamp(), link.uid, dialogId);
        wire::MessageReadNotif read;
        read.set_dialog_id(dialogId.toStdString());
        read.set_max_read_message_id(upTo);
        pushTo(outcome, link.uid, kMessageRead, read);
        for (int uid : participants(dialogId)) {
            if (uid == link.uid) {
                continue;
            }
            wire::MessageCheckedNotif checked;
            checked.set_dialog_id(dialogId.toStdString());
            checked.set_max_checked_message_id(
                dialogRecord(uid, dialogId).max_checked_message_id());
            pushTo(outcome, uid, kMessageChecked, checked);
        }
    }
    // The response is filled even if the mark did not move, so a repeated or older request still
    // returns the current counts.
    const wire::Dialog dialog = dialogRecord(link.uid, dialogId);
    wire::ReadMessageResp response;
    response.set_max_checked_message_id(dialog.max_checked_message_id());
    response.set_max_read_message_id(dialog.max_read_message_id());
    response.set_unread_count(dialog.unread_count());
    outcome.payload = bytes(response);
}

void Service::deleteMessages(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::DeleteMessagesReq>(payload);
    const QString dialogId = text(request.dialog_id());
    const int gid = requireParticipant(link.uid, dialogId);
    std::vector<wire::Message> targets;
    for (const auto& item : request.items()) {
        if (item.id_case() != wire::DeleteMessagesReqItem::kMessageId) {
            continue;
        }
        // All targets are looked up before anything is changed, so one unknown id refuses the
        // whole request with no message touched.
        auto message = findMessage(dialogId, item.message_id());
        if (!message) {
            throw Refusal(status::kNotFound, QStringLiteral("No such message"));
        }
        targets.push_back(*message);
    }
    wire::DeleteMessagesResp response;
    if (targets.empty()) {
        outcome.payload = bytes(response);
        return;
    }
    if (request.delete_for_all()) {
        // In a direct dialog gid is 0 and nobody is a moderator, so each side can delete only
        // their own messages for everyone.
        const bool moderator = gid != 0 && roleOf(gid, link.uid) >= wire::ROLE_ADMIN;
        wire::Message record;
        record.set_dialog_id(dialogId.toStdString());
        record.set_type(wire::MESSAGE_TYPE_DELETE);
        record.set_sender_uid(link.uid);
        for (const auto& target : targets) {
            if (target.sender_uid() != link.uid && !moderator) {
                throw Refusal(status::kForbidden,
                              QStringLiteral("Only the sender can delete for everyone"));
            }
            // The row stays as an empty marker so that ids and replies to it still resolve. Its
            // pin goes too, as dialogRecord lists pins without looking at the message.
            _db.run("UPDATE messages SET deleted = 1, content = NULL WHERE dialog_id = ? AND "
                    "message_id = ?",
                    dialogId, target.message_id());
            _db.run("DELETE FROM pins WHERE dialog_id = ? AND message_id = ?", dialogId,
                    target.message_id());
            record.add_deleted_message_ids(target.message_id());
        }
        // One record covers the whole batch. Deleting 3 and 5 when the last id is 9 stores record
        // 10 with the ids 3 and 5.
        const wire::Message stored = storeMessage(record);
        announceMessage(stored, outcome);
        *response.mutable_message() = stored;
    } else {
        // Deleting for oneself changes no message row and takes no id in the dialog. It adds
        // hidden rows, which listMessages and the unread count respect, and only this user is
        // told, through an event.
        wire::Event event;
        event.set_created_at(nextStamp());
        for (const auto& target : targets) {
            _db.run("INSERT OR IGNORE INTO hidden_messages(uid, dialog_id, message_id) "
                    "VALUES(?, ?, ?)",
                    link.uid, dialogId, target.message_id());
            *event.mutable_message_deleted()->add_messages() =
                hiddenStub(dialogId, target.message_id());
        }
        recordEvent(link.uid, event, outcome);
    }
    outcome.payload = bytes(response);
}

void Service::pinMessage(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::PinMessageReq>(payload);
    const QString dialogId = text(request.dialog_id());
    const int gid = requireParticipant(link.uid, dialogId);
    if (gid != 0 && roleOf(gid, link.uid) < wire::ROLE_ADMIN) {
        throw Refusal(status::kForbidden, QStringLiteral("Only admins can pin in this group"));
    }
    const auto target = findMessage(dialogId, request.message_id());
    // Applies to cancelling as well. A message deleted for everyone has already lost its pin in
    // deleteMessages.
    if (!target || target->deleted()) {
        throw Refusal(status::kNotFound, QStringLiteral("No such message"));
    }
    if (request.cancel()) {
        _db.run("DELETE FROM pins WHERE dialog_id = ? AND message_id = ?", dialogId,
                request.message_id());
    } else {
        _db.run("INSERT OR IGNORE INTO pins(dialog_id, message_id, pinned_at) VALUES(?, ?, ?)",
                dialogId, request.message_id(), nextStamp());
        if (request.notify_all()) {
            wire::SystemMessage event;
            event.mutable_message_pinned()->set_message_id(request.message_id());
            postSystem(dialogId, link.uid, {}, event, &outcome);
        }
    }
    // Comes after the optional system line, so the dialog records sent here already include its id
    // as the last message.
    announceDialog(dialogId, outcome);
}

// The event is stored as well as pushed, with the same stamp in the column and inside the record.
// The caller must set created_at beforehand.
void Service::recordEvent(int uid, const wire::Event& event, Outcome& outcome) {
    _db.run("INSERT INTO events(uid, created_at, record) VALUES(?, ?, ?)", uid,
            static_cast<std::int64_t>(event.created_at()), bytes(event));
    wire::EventCreatedNotif notif;
    *notif.add_events() = event;
    pushTo(outcome, uid, kEventCreated, notif);
}

} // namespace gwsim
