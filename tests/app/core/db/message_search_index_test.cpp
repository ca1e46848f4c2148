// The dialog time index of the messages table: an account database of the version before it
// gains it on open and keeps its rows, and the in-chat search walks it instead of sorting.

#include "app/core/db/account_db_file.h"
#include "app/core/db/account_schema.h"
#include "app/core/db/local_db.h"
#include "app/core/db/sqlite.h"
#include "shared/proto/messages/message_content.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tovik::db;

namespace {
namespace TOVIK_UNITY_ID {

const QString kIndexedDialog = QStringLiteral("G-7");
// Has to equal the index name in the schema: the setup drops the index by this name and the plan
// check looks for it.
const QString kDialogTimeIndex = QStringLiteral("messages_by_dialog_time");

QByteArray indexedTextContent(const QString& text) {
    proto::Text body;
    body.setText(text);
    proto::Content content;
    content.setContent(proto::ContentContentText{body});
    return content.toBytes();
}

// A higher id is also later, by one second per id, so newest first means ids in descending order.
// Each text reads like "Hello number 7", so both "hello" and "number" match every message built
// here.
proto::Message indexedMessage(std::int32_t id, const QString& dialogId = kIndexedDialog) {
    proto::Message message;
    message.setDialogId(dialogId);
    message.setMessageId(id);
    message.setType(proto::MessageType::normal);
    message.setSenderUid(5);
    message.setTimestamp(1'700'000'000'000LL + id * 1000LL);
    message.setContent(indexedTextContent(QStringLiteral("Hello number %1").arg(id)));
    return message;
}

bool hasIndex(SqliteConnection& db, const QString& name) {
    return !db.query(QStringLiteral("SELECT name FROM sqlite_master"
                                    " WHERE type = 'index' AND name = ?"),
                     {name})
                .empty();
}

// Records the text of every statement a connection prepares while it lives.
class StatementTexts {
public:
    // SQLite keeps the address of this object as callback context, which is why copying is
    // deleted. A connection has one trace callback, so a second recorder on the same connection
    // would replace the first.
    explicit StatementTexts(SqliteConnection& connection) : _handle(connection.handle()) {
        sqlite3_trace_v2(_handle, SQLITE_TRACE_STMT, &StatementTexts::onStatement, this);
    }
    // Turns tracing off; otherwise SQLite would go on calling with a pointer to a dead object. The
    // connection must therefore outlive the recorder.
    ~StatementTexts() { sqlite3_trace_v2(_handle, 0, nullptr, nullptr); }
    StatementTexts(const StatementTexts&) = delete;
    StatementTexts& operator=(const StatementTexts&) = delete;

    const std::vector<QString>& texts() const { return _texts; }

private:
    // A C callback has no this pointer, so the object comes back through self. SQLite reports a
    // statement when it starts to run, and sqlite3_sql gives its text with the question marks
    // still in place, which the plan test counts.
    static int onStatement(unsigned, void* self, void* statement, void*) {
        static_cast<StatementTexts*>(self)->_texts.push_back(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        return 0;
    }

    sqlite3* _handle;
    std::vector<QString> _texts;
};

class MessageSearchIndexTest : public ::testing::Test {
protected:
    tovik::test::TempDataRoot root;

    // An account database as the version before the index left it, holding `count` messages
    // of one dialog and one of another.
    void writeVersionBeforeIndex(int count) {
        {
            // Starts from a database with the current schema and then takes away what later
            // versions added, so no old schema has to be kept here.
            auto db = tovik::test::runTask(LocalDb::openAt(root.path(), 1));
            std::vector<proto::Message> messages;
            for (std::int32_t id = 1; id <= count; ++id) {
                messages.push_back(indexedMessage(id));
            }
            // Reuses id 1 in another dialog, so the table holds count + 1 rows and a search not
            // bound to one dialog would return one hit too many.
            messages.push_back(indexedMessage(1, QStringLiteral("G-8")));
            db->upsertMessages(messages);
            db->close();
        }
        // Opened as a bare connection, because LocalDb would bring the schema up to date again on
        // open.
        auto raw =
            SqliteConnection::open(AccountDbFile{root.path(), 1}.path(), OpenMode::ReadWriteCreate);
        raw.exec(QStringLiteral("DROP INDEX ") + kDialogTimeIndex);
        // Nor did queued messages keep their source yet.
        for (const char* column :
             {"source_path", "source_is_temporary_copy", "source_bookmark", "source_video_edit"}) {
            // SQLite drops one column per ALTER TABLE statement, hence the loop.
            raw.exec(QStringLiteral("ALTER TABLE pending_messages DROP COLUMN ") +
                     QLatin1String(column));
        }
        // Without the lower version the file would still claim the current schema, and the next
        // open would have no reason to migrate it.
        raw.setUserVersion(9);
        raw.close();
    }
};

TEST_F(MessageSearchIndexTest, TheVersionBeforeGainsTheIndexAndKeepsItsRows) {
    writeVersionBeforeIndex(60);
    {
        // Confirms the starting point through a bare connection, so that the index found later can
        // only come from the open below.
        auto raw =
            SqliteConnection::open(AccountDbFile{root.path(), 1}.path(), OpenMode::ReadWriteCreate);
        ASSERT_FALSE(hasIndex(raw, kDialogTimeIndex));
    }

    auto db = tovik::test::runTask(LocalDb::openAt(root.path(), 1));
    EXPECT_EQ(db->connection().userVersion(), kAccountSchemaVersion);
    EXPECT_TRUE(hasIndex(db->connection(), kDialogTimeIndex));
    // 60 messages of the indexed dialog and 1 of the other.
    EXPECT_EQ(db->connection()
                  .query(QStringLiteral("SELECT count(*) AS n FROM messages"))
                  .front()
                  .integer(QStringLiteral("n")),
              61);

    // A page holds 50 hits, so 60 matches give ids 60 to 11 here and leave 10 to 1 for the second
    // page. The upper-case term matches the stored "number" because case is folded.
    const TextSearchPage first =
        db->searchTextMessages(QStringLiteral("NUMBER"), std::nullopt, kIndexedDialog);
    ASSERT_EQ(first.hits.size(), 50u);
    EXPECT_EQ(first.hits.front().message.messageId(), 60);
    EXPECT_EQ(first.hits.front().message.content(), indexedMessage(60).content());
    ASSERT_TRUE(first.next);
    // Continues after the last hit of the first page. The case of the term may differ between
    // pages, since it is folded each time.
    const TextSearchPage second =
        db->searchTextMessages(QStringLiteral("number"), first.next, kIndexedDialog);
    ASSERT_EQ(second.hits.size(), 10u);
    EXPECT_EQ(second.hits.front().message.messageId(), 10);
    EXPECT_EQ(second.hits.back().message.messageId(), 1);
    EXPECT_FALSE(second.next);
}

TEST_F(MessageSearchIndexTest, AFreshDatabaseAndAMigratedOneHaveTheSameIndexes) {
    // Sorted by name, because the two databases create their indexes in different orders.
    const auto indexesOf = [](SqliteConnection& db) {
        std::vector<QString> names;
        for (const auto& row : db.query(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"))) {
            names.push_back(row.text(QStringLiteral("name")));
        }
        return names;
    };
    // A separate file in the same root, so it does not collide with the account file that the
    // helper writes.
    auto fresh = SqliteConnection::open(root.path() + QStringLiteral("/fresh.db"),
                                        OpenMode::ReadWriteCreate);
    ensureAccountSchema(fresh);

    writeVersionBeforeIndex(3);
    auto migrated =
        SqliteConnection::open(AccountDbFile{root.path(), 1}.path(), OpenMode::ReadWriteCreate);
    ensureAccountSchema(migrated);
    EXPECT_EQ(indexesOf(migrated), indexesOf(fresh));
    EXPECT_TRUE(hasIndex(fresh, kDialogTimeIndex));
}

// Without the index (or with a query it does not fit) a page reads the whole dialog and sorts
// it; with it, each page walks the dialog newest first and stops when the page is full.
TEST_F(MessageSearchIndexTest, EveryPageWalksTheIndexInsteadOfSorting) {
    // With 120 matches the second page is full too, so both searches stop at the page limit and
    // not at the end of the dialog.
    writeVersionBeforeIndex(120);
    auto db = tovik::test::runTask(LocalDb::openAt(root.path(), 1));
    std::vector<QString> statements;
    {
        // The recorder lives just for the two searches, so the EXPLAIN queries below are not
        // recorded. The texts are copied out before it goes away.
        StatementTexts recorded(db->connection());
        const TextSearchPage first =
            db->searchTextMessages(QStringLiteral("hello"), std::nullopt, kIndexedDialog);
        // The second search has to start from a key. Without one it would repeat the first page,
        // and the continued form would go unchecked.
        ASSERT_TRUE(first.next);
        db->searchTextMessages(QStringLiteral("hello"), first.next, kIndexedDialog);
        statements = recorded.texts();
    }
    ASSERT_EQ(statements.size(), 2u);
    for (const QString& statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        QString plan;
        // Each question mark needs a parameter, so as many defaults are passed as the text has
        // marks. EXPLAIN QUERY PLAN does not run the search, so their values do not matter.
        for (const auto& row :
             db->connection().query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement,
                                    SqlParams(statement.count(QLatin1Char('?'))))) {
            plan += row.text(QStringLiteral("detail")) + QLatin1Char('\n');
        }
        // Both checks are needed: SQLite could use the index to find the dialog's rows and still
        // sort them, which the plan shows as a TEMP B-TREE.
        EXPECT_TRUE(plan.contains(kDialogTimeIndex)) << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
