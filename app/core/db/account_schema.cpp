/*
 * Creates an account's database or brings an existing one forward, with SQLite's user version
 * telling which applies. `ensureAccountSchema` gives a new file its tables in their present form
 * at once, while an existing one goes through the steps from its own version on, each raising the
 * number by one. Both paths must end in the same tables, so a column added by a step also stands
 * in the matching CREATE text.
 */
#include "app/core/db/account_schema.h"

#include "app/core/db/local_db.h"
#include "app/core/db/search_text.h"
#include "app/core/db/sqlite.h"

#include <array>

namespace tovik::db {
namespace {

const QString kCreateUsers = QStringLiteral("CREATE TABLE users ("
                                            " uid INTEGER PRIMARY KEY,"
                                            " last_updated INTEGER NOT NULL DEFAULT 0,"
                                            " deleted INTEGER NOT NULL DEFAULT 0,"
                                            " type INTEGER NOT NULL DEFAULT 0,"
                                            " username TEXT NOT NULL DEFAULT '',"
                                            " nickname TEXT NOT NULL DEFAULT '',"
                                            " avatar_blob BLOB,"
                                            " bio TEXT NOT NULL DEFAULT '')");

// `uid` and `gid` have no default: a row that sets neither holds NULL in both.
// `pinned_message_ids` stands last, where `addPinnedMessageIds` appends it in an existing table.
const QString kCreateDialogs =
    QStringLiteral("CREATE TABLE dialogs ("
                   " dialog_id TEXT PRIMARY KEY,"
                   " last_updated INTEGER NOT NULL DEFAULT 0,"
                   " deleted INTEGER NOT NULL DEFAULT 0,"
                   " flags INTEGER NOT NULL DEFAULT 0,"
                   " first_message_id INTEGER NOT NULL DEFAULT 0,"
                   " last_message_id INTEGER NOT NULL DEFAULT 0,"
                   " max_delivered_message_id INTEGER NOT NULL DEFAULT 0,"
                   " max_checked_message_id INTEGER NOT NULL DEFAULT 0,"
                   " max_read_message_id INTEGER NOT NULL DEFAULT 0,"
                   " unread_count INTEGER NOT NULL DEFAULT 0,"
                   " uid INTEGER,"
                   " gid INTEGER,"
                   " pinned_message_ids TEXT NOT NULL DEFAULT '')");

const QString kCreateContacts = QStringLiteral("CREATE TABLE contacts ("
                                               " uid INTEGER PRIMARY KEY,"
                                               " last_updated INTEGER NOT NULL DEFAULT 0,"
                                               " deleted INTEGER NOT NULL DEFAULT 0)");

// A message id is unique only within its dialog. The order of the columns matters:
// `nullableRepliedMessageId` copies an older table into this one by position, so a column added
// here without a change there makes that copy fail.
const QString kCreateMessages = QStringLiteral("CREATE TABLE messages ("
                                               " dialog_id TEXT NOT NULL,"
                                               " message_id INTEGER NOT NULL,"
                                               " deleted INTEGER NOT NULL DEFAULT 0,"
                                               " type INTEGER NOT NULL DEFAULT 0,"
                                               " sender_uid INTEGER NOT NULL DEFAULT 0,"
                                               " timestamp INTEGER NOT NULL DEFAULT 0,"
                                               " content BLOB NOT NULL DEFAULT X'',"
                                               " replied_message_id INTEGER,"
                                               " edit_message_id INTEGER NOT NULL DEFAULT 0,"
                                               " client_message_id TEXT NOT NULL DEFAULT '',"
                                               " text_preview TEXT NOT NULL DEFAULT '',"
                                               " link_spans BLOB NOT NULL DEFAULT X'',"
                                               " search_body TEXT,"
                                               " PRIMARY KEY (dialog_id, message_id))");

// The in-chat search reads one dialog newest first and stops after a page: with this index it
// walks the dialog's rows in that order instead of reading and sorting the whole dialog.
const QString kCreateMessagesByDialogTime =
    QStringLiteral("CREATE INDEX messages_by_dialog_time ON messages"
                   " (dialog_id, timestamp, message_id)");

const QString kCreateGroups = QStringLiteral("CREATE TABLE groups ("
                                             " gid INTEGER PRIMARY KEY,"
                                             " last_updated INTEGER NOT NULL DEFAULT 0,"
                                             " deleted INTEGER NOT NULL DEFAULT 0,"
                                             " owner_uid INTEGER NOT NULL DEFAULT 0,"
                                             " name TEXT NOT NULL DEFAULT '',"
                                             " avatar_blob BLOB,"
                                             " member_count INTEGER NOT NULL DEFAULT 0,"
                                             " member_updated INTEGER NOT NULL DEFAULT 0,"
                                             " mute_all INTEGER NOT NULL DEFAULT 0,"
                                             " hide_members INTEGER NOT NULL DEFAULT 0,"
                                             " hide_history_messages INTEGER NOT NULL DEFAULT 0)");

// The key starts with `gid`, so it finds the members of one group directly; a search by `uid`
// alone gets no such lookup.
const QString kCreateGroupMembers = QStringLiteral("CREATE TABLE group_members ("
                                                   " gid INTEGER NOT NULL,"
                                                   " uid INTEGER NOT NULL,"
                                                   " last_updated INTEGER NOT NULL DEFAULT 0,"
                                                   " deleted INTEGER NOT NULL DEFAULT 0,"
                                                   " role INTEGER NOT NULL DEFAULT 0,"
                                                   " PRIMARY KEY (gid, uid))");

const QString kCreateFileUrlCache = QStringLiteral("CREATE TABLE file_url_cache ("
                                                   " file_id TEXT PRIMARY KEY,"
                                                   " url TEXT NOT NULL,"
                                                   " issued_at INTEGER NOT NULL DEFAULT 0)");

// `file_id`, `urls_issued_at` and `missing_chunks` may be NULL, so a row can exist before they are
// known. The last two columns are those `addUploadChecksum` appends.
const QString kCreatePendingUploads =
    QStringLiteral("CREATE TABLE pending_uploads ("
                   " upload_id TEXT PRIMARY KEY,"
                   " local_path TEXT NOT NULL,"
                   " file_type TEXT NOT NULL,"
                   " file_size INTEGER NOT NULL,"
                   " file_id TEXT,"
                   " urls_issued_at INTEGER,"
                   " missing_chunks TEXT,"
                   " upload_done INTEGER NOT NULL DEFAULT 0,"
                   " key BLOB NOT NULL DEFAULT x'',"
                   " iv BLOB NOT NULL DEFAULT x'',"
                   " bookmark BLOB,"
                   " name TEXT NOT NULL DEFAULT '',"
                   " checksum BLOB,"
                   " is_temporary_copy INTEGER NOT NULL DEFAULT 0)");

// One client message id may be queued in two dialogs, but not twice in one. `state` has no default
// and reads NULL until set. The columns from `poster` on are those the later steps append, in the
// same order.
const QString kCreatePendingMessages =
    QStringLiteral("CREATE TABLE pending_messages ("
                   " dialog_id TEXT NOT NULL,"
                   " client_message_id TEXT NOT NULL,"
                   " message_type INTEGER NOT NULL,"
                   " content BLOB NOT NULL,"
                   " upload_id TEXT,"
                   " created_at INTEGER NOT NULL,"
                   " state INTEGER,"
                   " enqueue_seq INTEGER NOT NULL DEFAULT 0,"
                   " poster BLOB,"
                   " source_path TEXT,"
                   " source_is_temporary_copy INTEGER NOT NULL DEFAULT 0,"
                   " source_bookmark BLOB,"
                   " source_video_edit TEXT,"
                   " PRIMARY KEY (dialog_id, client_message_id))");

// Holds at most one row: another id fails the CHECK, a second 1 fails the primary key.
const QString kCreatePushState = QStringLiteral("CREATE TABLE push_state ("
                                                " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                                " last_registered_token TEXT)");

const QString kCreateFileLocations = QStringLiteral("CREATE TABLE file_locations ("
                                                    " file_id TEXT PRIMARY KEY,"
                                                    " local_path TEXT NOT NULL,"
                                                    " bookmark BLOB,"
                                                    " saved_at INTEGER NOT NULL DEFAULT 0,"
                                                    " cache_basename TEXT,"
                                                    " kind TEXT NOT NULL DEFAULT 'full')");

// One offset for each key; the steps that extend `dialogs` and `groups` delete the row of theirs.
const QString kCreateSyncState = QStringLiteral("CREATE TABLE sync_state ("
                                                " key TEXT PRIMARY KEY,"
                                                " offset INTEGER NOT NULL)");

const QString kCreateEnvelopes = QStringLiteral("CREATE TABLE envelopes ("
                                                " dialog_id TEXT NOT NULL,"
                                                " message_id INTEGER NOT NULL,"
                                                " lottery BLOB NOT NULL,"
                                                " PRIMARY KEY (dialog_id, message_id))");

// The key is the whole row: being listed is all the table says about a message.
const QString kCreateEnvelopeRereads = QStringLiteral("CREATE TABLE envelope_rereads ("
                                                      " dialog_id TEXT NOT NULL,"
                                                      " message_id INTEGER NOT NULL,"
                                                      " PRIMARY KEY (dialog_id, message_id))");

const QString kCreateSharedPreferences = QStringLiteral("CREATE TABLE shared_preferences ("
                                                        " category TEXT NOT NULL,"
                                                        " key TEXT NOT NULL,"
                                                        " pref BLOB NOT NULL,"
                                                        " PRIMARY KEY (category, key))");

// Shared by a new database and `addEnvelopes`, so both get the same tables.
void createEnvelopeTables(SqliteConnection& db) {
    db.exec(kCreateEnvelopes);
    db.exec(kCreateEnvelopeRereads);
}

void createAccountTables(SqliteConnection& db) {
    for (const auto* sql : {&kCreateUsers, &kCreateDialogs, &kCreateContacts}) {
        db.exec(*sql);
    }
    createMessagesTable(db);
    // The index needs its table first. It is kept out of `createMessagesTable`, which also runs in
    // the step from 6 to 7: an index made there would already exist when `addMessagesByDialogTime`
    // creates it, and that step would fail.
    db.exec(kCreateMessagesByDialogTime);
    for (const auto* sql :
         {&kCreateGroups, &kCreateGroupMembers, &kCreateFileUrlCache, &kCreatePendingUploads,
          &kCreatePendingMessages, &kCreatePushState, &kCreateFileLocations, &kCreateSyncState}) {
        db.exec(*sql);
    }
    createEnvelopeTables(db);
    db.exec(kCreateSharedPreferences);
    // Must equal the number the last step sets, 11. With a smaller one the next opening would run
    // steps on tables that already have their columns, and SQLite refuses a duplicate column.
    db.setUserVersion(kAccountSchemaVersion);
}

void addUploadChecksum(SqliteConnection& db) {
    db.exec(QStringLiteral("ALTER TABLE pending_uploads ADD COLUMN checksum BLOB"));
    // SQLite adds a NOT NULL column only with a default that is not NULL; uploads already queued
    // read 0 here and NULL as `checksum`.
    db.exec(QStringLiteral(
        "ALTER TABLE pending_uploads ADD COLUMN is_temporary_copy INTEGER NOT NULL DEFAULT 0"));
    // The step's own target, not `kAccountSchemaVersion`: stamping the newest number here would
    // skip the steps between.
    db.setUserVersion(2);
}

void addSearchBody(SqliteConnection& db, const ContentTextReader& readText) {
    // Added before the UPDATE is prepared, since SQLite checks column names when it compiles a
    // statement.
    db.exec(QStringLiteral("ALTER TABLE messages ADD COLUMN search_body TEXT"));
    auto update = db.prepare(QStringLiteral(
        "UPDATE messages SET search_body = ? WHERE dialog_id = ? AND message_id = ?"));
    const auto rows = db.query(
        QStringLiteral("SELECT dialog_id, message_id, content FROM messages WHERE type = 0"));
    for (const auto& row : rows) {
        // `readText` comes from the caller. When it returns nothing the row keeps its NULL and the
        // loop goes on, as rows of other types keep theirs.
        const auto text = readText(row.blob(QStringLiteral("content")));
        if (!text) {
            continue;
        }
        // The same folding as new messages get, so old and new bodies match the same terms.
        update.run({foldForSearch(*text), row.text(QStringLiteral("dialog_id")),
                    row.integer(QStringLiteral("message_id"))});
    }
    db.setUserVersion(3);
}

void addPinnedMessageIds(SqliteConnection& db) {
    db.exec(QStringLiteral(
        "ALTER TABLE dialogs ADD COLUMN pinned_message_ids TEXT NOT NULL DEFAULT ''"));
    // Dialogs already stored have only the empty default in the new column. Without this row their
    // sync has no stored offset to continue from.
    db.exec(QStringLiteral("DELETE FROM sync_state WHERE key = 'dialogs'"));
    db.setUserVersion(4);
}

void addHideHistoryMessages(SqliteConnection& db) {
    db.exec(QStringLiteral(
        "ALTER TABLE groups ADD COLUMN hide_history_messages INTEGER NOT NULL DEFAULT 0"));
    // The same for groups, whose stored rows read 0 in the new column.
    db.exec(QStringLiteral("DELETE FROM sync_state WHERE key = 'groups'"));
    db.setUserVersion(5);
}

void addEnvelopes(SqliteConnection& db) {
    createEnvelopeTables(db);
    // Lists messages of type 0 that are not deleted and have no content: a zero-length blob is
    // listed, one of a single byte is not. `messages` has the same key, so no pair comes twice.
    db.exec(QStringLiteral("INSERT INTO envelope_rereads (dialog_id, message_id)"
                           " SELECT dialog_id, message_id FROM messages"
                           " WHERE type = 0 AND deleted = 0 AND length(content) = 0"));
    db.setUserVersion(6);
}

void nullableRepliedMessageId(SqliteConnection& db) {
    // The table is rebuilt because a column's definition changes, not just the set of columns.
    // Renaming frees the name, which `createMessagesTable` needs: its text has no IF NOT EXISTS.
    db.exec(QStringLiteral("ALTER TABLE messages RENAME TO messages_v6"));
    createMessagesTable(db);
    // Copies by position, not by name: both tables need the same columns in the same order.
    // `search_body`, appended by `addSearchBody`, therefore stands last in `kCreateMessages`.
    db.exec(QStringLiteral("INSERT INTO messages SELECT * FROM messages_v6"));
    db.exec(QStringLiteral("DROP TABLE messages_v6"));
    // A stored 0 becomes NULL, the value a new row gets when it names no replied message; an id
    // such as 57 stays.
    db.exec(QStringLiteral(
        "UPDATE messages SET replied_message_id = NULL WHERE replied_message_id = 0"));
    db.setUserVersion(7);
}

void addSharedPreferences(SqliteConnection& db) {
    db.exec(kCreateSharedPreferences);
    db.setUserVersion(8);
}

void addPendingPoster(SqliteConnection& db) {
    db.exec(QStringLiteral("ALTER TABLE pending_messages ADD COLUMN poster BLOB"));
    db.setUserVersion(9);
}

void addMessagesByDialogTime(SqliteConnection& db) {
    // SQLite fills the index from the stored rows at once, so this step takes longer with many
    // messages.
    db.exec(kCreateMessagesByDialogTime);
    db.setUserVersion(10);
}

// Rows queued before hold no source: they restore as they did.
void addPendingSource(SqliteConnection& db) {
    db.exec(QStringLiteral("ALTER TABLE pending_messages ADD COLUMN source_path TEXT"));
    db.exec(QStringLiteral("ALTER TABLE pending_messages"
                           " ADD COLUMN source_is_temporary_copy INTEGER NOT NULL DEFAULT 0"));
    db.exec(QStringLiteral("ALTER TABLE pending_messages ADD COLUMN source_bookmark BLOB"));
    db.exec(QStringLiteral("ALTER TABLE pending_messages ADD COLUMN source_video_edit TEXT"));
    db.setUserVersion(11);
}

} // namespace

void createMessagesTable(SqliteConnection& db) {
    db.exec(kCreateMessages);
}

void ensureAccountSchema(SqliteConnection& db, const ContentTextReader& readText) {
    // SQLite reports 0 for a file that never had a version set. Tables and number go in one
    // transaction, so a failure leaves the file at 0 and the next opening starts over.
    if (db.userVersion() == 0) {
        db.transaction([&] { createAccountTables(db); });
        return;
    }
    using Step = std::function<void()>;
    // Entry i takes a database from version i + 1 to i + 2: the first from 1 to 2, the tenth from
    // 10 to 11. The order is therefore fixed, and a new step goes at the end.
    const std::array<Step, 10> steps = {
        [&] { addUploadChecksum(db); },
        [&] { addSearchBody(db, readText); },
        [&] { addPinnedMessageIds(db); },
        [&] { addHideHistoryMessages(db); },
        [&] { addEnvelopes(db); },
        [&] { nullableRepliedMessageId(db); },
        [&] { addSharedPreferences(db); },
        [&] { addPendingPoster(db); },
        [&] { addMessagesByDialogTime(db); },
        [&] { addPendingSource(db); },
    };
    // The version is read again in each round, because the step before has changed it. At version
    // 6 the first five rounds do nothing, round 6 runs `steps[5]` and sets 7, and the later rounds
    // lead to 11. At 11 or above no step matches and the file stays as it is.
    for (int from = 1; from <= static_cast<int>(steps.size()); ++from) {
        if (db.userVersion() == from) {
            // One transaction for each step: after an error in the step from 8 to 9 the database
            // stays at 8, and the next opening continues there.
            db.transaction(steps[from - 1]);
        }
    }
}

} // namespace tovik::db
