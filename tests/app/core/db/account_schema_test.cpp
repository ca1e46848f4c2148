/*
 * Builds account databases in their older layouts, runs ensureAccountSchema on them and compares
 * the result with a freshly created database. The fixture function replays the version 1 tables
 * and the later changes up to a wanted version, then stamps that version on the file. Other tests
 * insert rows before the migration to see what is kept, rewritten or dropped, and cover a step
 * that fails and a version newer than the code knows. Each test works in its own temporary data
 * root.
 */
#include "app/core/db/account_schema.h"
#include "app/core/db/local_db.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tovik::db;

namespace {
namespace TOVIK_UNITY_ID {

// The layout of the oldest account databases still in the field (version 1), and the changes
// each later version made, written out by hand so the migration code is checked against them.
const char* const kVersion1[] = {
    "CREATE TABLE users (uid INTEGER PRIMARY KEY, last_updated INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL DEFAULT 0,"
    " username TEXT NOT NULL DEFAULT '', nickname TEXT NOT NULL DEFAULT '', avatar_blob BLOB,"
    " bio TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE dialogs (dialog_id TEXT PRIMARY KEY, last_updated INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0, flags INTEGER NOT NULL DEFAULT 0,"
    " first_message_id INTEGER NOT NULL DEFAULT 0, last_message_id INTEGER NOT NULL DEFAULT 0,"
    " max_delivered_message_id INTEGER NOT NULL DEFAULT 0,"
    " max_checked_message_id INTEGER NOT NULL DEFAULT 0,"
    " max_read_message_id INTEGER NOT NULL DEFAULT 0, unread_count INTEGER NOT NULL DEFAULT 0,"
    " uid INTEGER, gid INTEGER)",
    "CREATE TABLE contacts (uid INTEGER PRIMARY KEY, last_updated INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE messages (dialog_id TEXT NOT NULL, message_id INTEGER NOT NULL,"
    " deleted INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL DEFAULT 0,"
    " sender_uid INTEGER NOT NULL DEFAULT 0, timestamp INTEGER NOT NULL DEFAULT 0,"
    " content BLOB NOT NULL DEFAULT X'', replied_message_id INTEGER NOT NULL DEFAULT 0,"
    " edit_message_id INTEGER NOT NULL DEFAULT 0, client_message_id TEXT NOT NULL DEFAULT '',"
    " text_preview TEXT NOT NULL DEFAULT '', link_spans BLOB NOT NULL DEFAULT X'',"
    " PRIMARY KEY (dialog_id, message_id))",
    "CREATE TABLE groups (gid INTEGER PRIMARY KEY, last_updated INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0, owner_uid INTEGER NOT NULL DEFAULT 0,"
    " name TEXT NOT NULL DEFAULT '', avatar_blob BLOB, member_count INTEGER NOT NULL DEFAULT 0,"
    " member_updated INTEGER NOT NULL DEFAULT 0, mute_all INTEGER NOT NULL DEFAULT 0,"
    " hide_members INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE group_members (gid INTEGER NOT NULL, uid INTEGER NOT NULL,"
    " last_updated INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0,"
    " role INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (gid, uid))",
    "CREATE TABLE file_url_cache (file_id TEXT PRIMARY KEY, url TEXT NOT NULL,"
    " issued_at INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE pending_uploads (upload_id TEXT PRIMARY KEY, local_path TEXT NOT NULL,"
    " file_type TEXT NOT NULL, file_size INTEGER NOT NULL, file_id TEXT, urls_issued_at INTEGER,"
    " missing_chunks TEXT, upload_done INTEGER NOT NULL DEFAULT 0, key BLOB NOT NULL DEFAULT x'',"
    " iv BLOB NOT NULL DEFAULT x'', bookmark BLOB, name TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE pending_messages (dialog_id TEXT NOT NULL, client_message_id TEXT NOT NULL,"
    " message_type INTEGER NOT NULL, content BLOB NOT NULL, upload_id TEXT,"
    " created_at INTEGER NOT NULL, state INTEGER, enqueue_seq INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (dialog_id, client_message_id))",
    "CREATE TABLE push_state (id INTEGER PRIMARY KEY CHECK (id = 1), last_registered_token TEXT)",
    "CREATE TABLE file_locations (file_id TEXT PRIMARY KEY, local_path TEXT NOT NULL,"
    " bookmark BLOB, saved_at INTEGER NOT NULL DEFAULT 0, cache_basename TEXT,"
    " kind TEXT NOT NULL DEFAULT 'full')",
    "CREATE TABLE sync_state (key TEXT PRIMARY KEY, offset INTEGER NOT NULL)",
};

// Each key is the version its statements lead to. std::map walks the keys in ascending order,
// which the loop in fixture relies on. The last key is 6, so fixture would stamp a higher version
// on a layout that is still the one of version 6.
const std::map<int, std::vector<const char*>> kChangesUpTo = {
    {2,
     {"ALTER TABLE pending_uploads ADD COLUMN checksum BLOB",
      "ALTER TABLE pending_uploads ADD COLUMN is_temporary_copy INTEGER NOT NULL DEFAULT 0"}},
    {3, {"ALTER TABLE messages ADD COLUMN search_body TEXT"}},
    {4, {"ALTER TABLE dialogs ADD COLUMN pinned_message_ids TEXT NOT NULL DEFAULT ''"}},
    {5, {"ALTER TABLE groups ADD COLUMN hide_history_messages INTEGER NOT NULL DEFAULT 0"}},
    {6,
     {"CREATE TABLE envelopes (dialog_id TEXT NOT NULL, message_id INTEGER NOT NULL,"
      " lottery BLOB NOT NULL, PRIMARY KEY (dialog_id, message_id))",
      "CREATE TABLE envelope_rereads (dialog_id TEXT NOT NULL, message_id INTEGER NOT NULL,"
      " PRIMARY KEY (dialog_id, message_id))"}},
};

// Gives each test an empty data root, the path of one account file in it, and helpers to build and
// inspect databases. The root must stay declared before the file, because members are initialised
// in order of declaration and the path is derived from the root.
class AccountSchemaTest : public ::testing::Test {
protected:
    tovik::test::TempDataRoot root;
    AccountDbFile file{root.dataHome(), 42};

    // Creates the layout of the given version in the account file and returns the open connection.
    // For version 4 it runs the version 1 statements, then the changes for 2, 3 and 4, and stops
    // at 5. The file must not hold these tables yet, since a plain CREATE TABLE fails on an
    // existing one.
    SqliteConnection fixture(int version) {
        auto db = SqliteConnection::open(file.path(), OpenMode::ReadWriteCreate);
        for (const char* sql : kVersion1) {
            db.exec(QString::fromLatin1(sql));
        }
        for (const auto& [v, changes] : kChangesUpTo) {
            if (v > version) {
                break;
            }
            for (const char* sql : changes) {
                db.exec(QString::fromLatin1(sql));
            }
        }
        // A new SQLite file has user version 0, so the layout must be stamped before
        // ensureAccountSchema sees it, or the file would not be taken for an old database of this
        // version.
        db.setUserVersion(version);
        return db;
    }

    // Lists the column names in table order. A table that does not exist gives an empty list
    // rather than an error, and the test of the failed step depends on that. Types, defaults and
    // constraints are not part of the result, so comparing two lists does not cover them.
    static std::vector<QString> columns(SqliteConnection& db, const QString& table) {
        std::vector<QString> names;
        for (const auto& row :
             db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table})) {
            names.push_back(row.text(QStringLiteral("name")));
        }
        return names;
    }

    // Ordering by rowid returns the tables in the order in which they were entered in the schema,
    // not by name, so callers that only care about the set have to sort.
    static std::vector<QString> tables(SqliteConnection& db) {
        std::vector<QString> names;
        for (const auto& row : db.query(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))) {
            names.push_back(row.text(QStringLiteral("name")));
        }
        return names;
    }
};

TEST_F(AccountSchemaTest, FreshFileGetsAllFifteenTablesAtTheCurrentVersion) {
    auto db = SqliteConnection::open(file.path(), OpenMode::ReadWriteCreate);
    ensureAccountSchema(db);
    EXPECT_EQ(db.userVersion(), kAccountSchemaVersion);
    // The order counts here, as tables() does not sort: moving a CREATE TABLE within the fresh
    // schema breaks this check. The last name, shared_preferences, is in neither the version 1
    // layout nor the changes up to 6, so old files can only get it from a later step.
    const std::vector<QString> expected = {
        "users",          "dialogs",          "contacts",
        "messages",       "groups",           "group_members",
        "file_url_cache", "pending_uploads",  "pending_messages",
        "push_state",     "file_locations",   "sync_state",
        "envelopes",      "envelope_rereads", "shared_preferences"};
    EXPECT_EQ(tables(db), expected);
}

TEST_F(AccountSchemaTest, EveryOldVersionReachesTheFreshLayout) {
    auto fresh = SqliteConnection::open(root.path() + QStringLiteral("/fresh.db"),
                                        OpenMode::ReadWriteCreate);
    ensureAccountSchema(fresh);
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        // Each round needs an empty file, or the CREATE TABLE statements in fixture would meet the
        // tables of the round before. That round's connection is already closed, because it went
        // out of scope with the loop body.
        QFile::remove(file.path());
        auto db = fixture(version);
        ensureAccountSchema(db);
        EXPECT_EQ(db.userVersion(), kAccountSchemaVersion);
        auto migrated = tables(db);
        auto expected = tables(fresh);
        // A migrated file may have gained its tables in another order than a fresh one, so only
        // the sets of names are compared. Column order inside a table, by contrast, must match
        // exactly.
        std::sort(migrated.begin(), migrated.end());
        std::sort(expected.begin(), expected.end());
        // Stops the test if the sets differ, since comparing columns table by table makes sense
        // only when both files have the same tables.
        ASSERT_EQ(migrated, expected);
        for (const auto& table : expected) {
            EXPECT_EQ(columns(db, table), columns(fresh, table)) << table.toStdString();
        }
    }
}

TEST_F(AccountSchemaTest, SearchBodyIsTheLowerCasedTextOfTextMessagesOnly) {
    // Version 2 is the last layout without search_body, so the migration has to add the column and
    // fill it for rows that already exist.
    auto db = fixture(2);
    db.exec(QStringLiteral(
        "INSERT INTO sync_state VALUES ('dialogs', 5), ('groups', 6), ('events', 7)"));
    const auto insert = QStringLiteral(
        "INSERT INTO messages (dialog_id, message_id, type, content) VALUES (?, ?, ?, ?)");
    // The three rows differ in one respect each: the first is a type 0 message with text, the
    // second is type 0 but has no text to read, and the third has text but is of type 5.
    db.execute(insert, {QStringLiteral("d"), std::int64_t{1}, std::int64_t{0},
                        QByteArray("text:Hello ÄÖ")});
    db.execute(insert,
               {QStringLiteral("d"), std::int64_t{2}, std::int64_t{0}, QByteArray("photo")});
    db.execute(insert,
               {QStringLiteral("d"), std::int64_t{3}, std::int64_t{5}, QByteArray("text:Sys")});
    // Takes the place of a real content parser. It returns the text after the five characters of
    // the prefix, and no value for other content, which must end up as NULL in search_body.
    const ContentTextReader reader = [](const QByteArray& content) -> std::optional<QString> {
        if (!content.startsWith("text:")) {
            return std::nullopt;
        }
        return QString::fromUtf8(content.mid(5));
    };
    ensureAccountSchema(db, reader);

    const auto rows = db.query(
        QStringLiteral("SELECT message_id, search_body FROM messages ORDER BY message_id"));
    // The umlauts show that lower-casing goes beyond ASCII. SQLite's built-in lower() leaves such
    // letters unchanged by default, so doing this step in plain SQL would fail here.
    EXPECT_EQ(rows[0].optionalText(QStringLiteral("search_body")), QStringLiteral("hello äö"));
    EXPECT_TRUE(rows[1].isNull(QStringLiteral("search_body")));
    EXPECT_TRUE(rows[2].isNull(QStringLiteral("search_body"))) << "only normal messages";
    // Of the three sync offsets stored before the migration, only the one for events remains;
    // those for dialogs and groups are dropped on the way.
    const auto offsets = db.query(QStringLiteral("SELECT key FROM sync_state"));
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0].text(QStringLiteral("key")), QStringLiteral("events"));
}

TEST_F(AccountSchemaTest, EmptyLiveNormalMessagesAreQueuedForEnvelopeRereads) {
    // Version 5 is the layout just before envelope_rereads exists, so its rows can only come from
    // the migration.
    auto db = fixture(5);
    const auto insert = QStringLiteral("INSERT INTO messages (dialog_id, message_id, type, "
                                       "deleted, content) VALUES (?, ?, ?, ?, ?)");
    // Live, type 0 and empty, so this is the one row that gets queued. The content column is NOT
    // NULL, so the insert also counts on a null QByteArray being bound as an empty blob and not as
    // SQL NULL.
    db.execute(insert, {QStringLiteral("G-1"), std::int64_t{1}, std::int64_t{0}, std::int64_t{0},
                        QByteArray()});
    // Differs from the first row only in being deleted, which is enough to keep it out of the
    // queue.
    db.execute(insert, {QStringLiteral("G-1"), std::int64_t{2}, std::int64_t{0}, std::int64_t{1},
                        QByteArray()});
    // Live like the first row, but its one byte of content means there is nothing to read again.
    db.execute(insert, {QStringLiteral("G-1"), std::int64_t{3}, std::int64_t{0}, std::int64_t{0},
                        QByteArray("x")});
    ensureAccountSchema(db);
    const auto rows =
        db.query(QStringLiteral("SELECT dialog_id, message_id FROM envelope_rereads"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].integer(QStringLiteral("message_id")), 1);
}

TEST_F(AccountSchemaTest, ZeroReplyBecomesNullAndOtherColumnsSurviveTheCopy) {
    auto db = fixture(6);
    // The first row replies to 0, meaning no message, and the second replies to message 1.
    // Distinct values such as 7, 1700 and 3 make it visible if the copy puts a value into the
    // wrong column.
    db.execute(QStringLiteral("INSERT INTO messages (dialog_id, message_id, sender_uid, timestamp,"
                              " content, replied_message_id, edit_message_id, client_message_id,"
                              " text_preview, link_spans, search_body)"
                              " VALUES ('d', 1, 7, 1700, X'0102', 0, 3, 'c1', 'hi', X'09', 'hi'),"
                              " ('d', 2, 8, 1800, X'', 1, 0, 'c2', '', X'', NULL)"));
    ensureAccountSchema(db);
    const auto rows = db.query(QStringLiteral("SELECT * FROM messages ORDER BY message_id"));
    ASSERT_EQ(rows.size(), 2u);
    // The old layout declares replied_message_id NOT NULL with default 0, so a NULL here also
    // shows that the column has become nullable. A real reply target, like the 1 in the second
    // row, must stay as it was.
    EXPECT_TRUE(rows[0].isNull(QStringLiteral("replied_message_id")));
    EXPECT_EQ(rows[1].integer(QStringLiteral("replied_message_id")), 1);
    EXPECT_EQ(rows[0].integer(QStringLiteral("sender_uid")), 7);
    EXPECT_EQ(rows[0].integer(QStringLiteral("timestamp")), 1700);
    EXPECT_EQ(rows[0].blob(QStringLiteral("content")), QByteArray("\x01\x02"));
    EXPECT_EQ(rows[0].integer(QStringLiteral("edit_message_id")), 3);
    EXPECT_EQ(rows[0].text(QStringLiteral("client_message_id")), QStringLiteral("c1"));
    EXPECT_EQ(rows[0].blob(QStringLiteral("link_spans")), QByteArray("\x09"));
    EXPECT_EQ(rows[0].text(QStringLiteral("search_body")), QStringLiteral("hi"));
}

TEST_F(AccountSchemaTest, QueuedMessagesOfVersionTenKeepTheirRowsAndGainWhatTheyAreMadeFrom) {
    auto fresh = SqliteConnection::open(root.path() + QStringLiteral("/fresh.db"),
                                        OpenMode::ReadWriteCreate);
    ensureAccountSchema(fresh);
    // Version 10 is today's layout without the source of queued messages.
    auto db = SqliteConnection::open(file.path(), OpenMode::ReadWriteCreate);
    ensureAccountSchema(db);
    // Takes the four source columns away again, so that the migration has to add them back. The
    // later comparison with the fresh file includes their order.
    for (const char* column :
         {"source_path", "source_is_temporary_copy", "source_bookmark", "source_video_edit"}) {
        db.exec(QStringLiteral("ALTER TABLE pending_messages DROP COLUMN ") +
                QLatin1String(column));
    }
    // The first ensureAccountSchema call stamped the current version. Without going back to 10 the
    // next call would see an up-to-date file and leave the four columns missing.
    db.setUserVersion(10);
    // Names its columns because the row must be written without the source columns, as a database
    // of version 10 would have it.
    db.exec(QStringLiteral("INSERT INTO pending_messages (dialog_id, client_message_id,"
                           " message_type, content, upload_id, created_at, state, enqueue_seq,"
                           " poster) VALUES ('d', 'c1', 4, X'0a01', 'c1', 1700, 6, 3, X'89')"));

    ensureAccountSchema(db);

    EXPECT_EQ(db.userVersion(), kAccountSchemaVersion);
    EXPECT_EQ(columns(db, QStringLiteral("pending_messages")),
              columns(fresh, QStringLiteral("pending_messages")));
    const auto rows = db.query(QStringLiteral("SELECT * FROM pending_messages"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].integer(QStringLiteral("state")), 6);
    EXPECT_EQ(rows[0].blob(QStringLiteral("poster")), QByteArray("\x89"));
    // Nothing in an old row tells where its content came from, so the new path stays NULL and the
    // temporary copy flag reads 0.
    EXPECT_TRUE(rows[0].isNull(QStringLiteral("source_path"))) << "it restores as it did";
    EXPECT_EQ(rows[0].integer(QStringLiteral("source_is_temporary_copy")), 0);
}

TEST_F(AccountSchemaTest, AFailedStepKeepsTheEarlierStepsAndIsRetriedNextTime) {
    auto db = fixture(4);
    // A stray table makes the step from 5 to 6 fail after 4 to 5 has committed.
    db.exec(QStringLiteral("CREATE TABLE envelopes (x INTEGER)"));
    EXPECT_THROW(ensureAccountSchema(db), SqliteException);
    // The version moves along with each completed step, so after the failure it names the last
    // step that succeeded and tells the next call where to resume.
    EXPECT_EQ(db.userVersion(), 5);
    // An empty column list means the table does not exist, so the failed step left no
    // envelope_rereads behind.
    EXPECT_EQ(columns(db, QStringLiteral("envelope_rereads")).size(), 0u);
    EXPECT_EQ(columns(db, QStringLiteral("groups")).back(),
              QStringLiteral("hide_history_messages"));

    db.exec(QStringLiteral("DROP TABLE envelopes"));
    // The retry has to start from the stored version 5. Repeating the step before it would add
    // hide_history_messages a second time, which SQLite refuses as a duplicate column.
    ensureAccountSchema(db);
    EXPECT_EQ(db.userVersion(), kAccountSchemaVersion);
}

TEST_F(AccountSchemaTest, NewerVersionIsLeftAlone) {
    auto db = SqliteConnection::open(file.path(), OpenMode::ReadWriteCreate);
    // This is the only table in the file, so a single table created by ensureAccountSchema would
    // show up in the final comparison.
    db.exec(QStringLiteral("CREATE TABLE future (x INTEGER)"));
    db.setUserVersion(kAccountSchemaVersion + 1);
    // Neither throws nor lowers the version: a file written by a newer program must keep its
    // layout and its stamp.
    ensureAccountSchema(db);
    EXPECT_EQ(db.userVersion(), kAccountSchemaVersion + 1);
    EXPECT_EQ(tables(db), std::vector<QString>{QStringLiteral("future")});
}

} // namespace TOVIK_UNITY_ID
} // namespace
