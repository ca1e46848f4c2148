/*
 * Runs the SQLite wrapper against a real database file that each test gets fresh, since GoogleTest
 * builds a new fixture per test. The tests cover values going in as bound parameters and out
 * through typed row getters, the content of errors, and the all-or-nothing behaviour of batches
 * and transactions. Where a leftover open transaction matters, they ask SQLite itself through the
 * raw handle.
 */
#include "app/core/db/sqlite.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using tovik::db::OpenMode;
using tovik::db::SqliteConnection;
using tovik::db::SqliteException;
using tovik::db::SqlParams;

namespace {
namespace TOVIK_UNITY_ID {

// The member order matters: `root` is built before `db` needs its path, and `db` is destroyed,
// closing its file, before `root` goes.
class SqliteTest : public ::testing::Test {
protected:
    tovik::test::TempDataRoot root;
    SqliteConnection db =
        SqliteConnection::open(root.path() + QStringLiteral("/t.db"), OpenMode::ReadWriteCreate);

    // A table name cannot be a bound parameter, so it is joined into the SQL text; pass fixed
    // names only.
    std::int64_t count(const QString& table) {
        return db.query(QStringLiteral("SELECT count(*) AS n FROM ") + table)
            .front()
            .integer(QStringLiteral("n"));
    }
};

TEST_F(SqliteTest, ValuesRoundTripThroughBoundParameters) {
    db.exec(QStringLiteral("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)"));
    // Quote, statement and comment marker would end the literal and drop the table if the text
    // were pasted into the SQL. The row count at the end shows the table is still there.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --\u00e9\U0001F600");
    const QByteArray bytes("\x00\x01\xff", 3);
    // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
    // would change it.
    db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"),
               {std::int64_t{-9007199254740993}, 2.5, hostile, bytes, std::monostate{}});
    // A default QByteArray is null in Qt's terms, yet it must be stored as a zero-length blob.
    db.execute(QStringLiteral("INSERT INTO t (b) VALUES (?)"), {QByteArray()});

    const auto rows = db.query(QStringLiteral("SELECT * FROM t ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].integer(QStringLiteral("i")), -9007199254740993);
    EXPECT_DOUBLE_EQ(rows[0].real(QStringLiteral("r")), 2.5);
    EXPECT_EQ(rows[0].text(QStringLiteral("s")), hostile);
    EXPECT_EQ(rows[0].blob(QStringLiteral("b")), bytes);
    EXPECT_TRUE(rows[0].isNull(QStringLiteral("n")));
    EXPECT_FALSE(rows[0].optionalText(QStringLiteral("n")).has_value());
    // An empty blob is an empty blob, not NULL.
    EXPECT_FALSE(rows[1].isNull(QStringLiteral("b")));
    EXPECT_EQ(count(QStringLiteral("t")), 2);
}

TEST_F(SqliteTest, BooleansAreOneAndZeroAndAnyNonZeroReadsTrue) {
    db.exec(QStringLiteral("CREATE TABLE f (v INTEGER)"));
    // The literal 2 bypasses sqlBool, so the third row shows that reading tests for non-zero and
    // not for 1.
    db.execute(QStringLiteral("INSERT INTO f VALUES (?), (?), (2)"),
               {tovik::db::sqlBool(true), tovik::db::sqlBool(false)});
    const auto rows = db.query(QStringLiteral("SELECT v FROM f ORDER BY rowid"));
    EXPECT_EQ(rows[0].integer(QStringLiteral("v")), 1);
    EXPECT_FALSE(rows[1].boolean(QStringLiteral("v")));
    EXPECT_TRUE(rows[2].boolean(QStringLiteral("v")));
}

TEST_F(SqliteTest, ErrorsCarryTheExtendedCodeAndSqlitesMessage) {
    db.exec(QStringLiteral("CREATE TABLE u (k TEXT PRIMARY KEY)"));
    db.execute(QStringLiteral("INSERT INTO u VALUES (?)"), {QStringLiteral("a")});
    // A plain EXPECT_THROW would not give access to the exception, whose code and message are
    // checked here.
    try {
        db.execute(QStringLiteral("INSERT INTO u VALUES (?)"), {QStringLiteral("a")});
        FAIL() << "duplicate key accepted";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_TRUE(e.message().contains(QStringLiteral("UNIQUE constraint failed")));
    }
    EXPECT_THROW(db.query(QStringLiteral("SELECT * FROM missing")), SqliteException);
}

TEST_F(SqliteTest, BatchWritesAllOrNothing) {
    db.exec(QStringLiteral("CREATE TABLE b (k INTEGER PRIMARY KEY)"));
    const std::vector<int> items = {1, 2, 2, 4, 5}; // the third violates the key
    EXPECT_THROW(tovik::db::batch(db, QStringLiteral("INSERT INTO b VALUES (?)"), items,
                                  [](int k) { return SqlParams{std::int64_t{k}}; }),
                 SqliteException);
    // Keys 1 and 2 went in before the duplicate failed, so a count of 0 means they were rolled
    // back.
    EXPECT_EQ(count(QStringLiteral("b")), 0);

    tovik::db::batch(db, QStringLiteral("INSERT INTO b VALUES (?)"), std::vector<int>{1, 2, 3},
                     [](int k) { return SqlParams{std::int64_t{k}}; });
    EXPECT_EQ(count(QStringLiteral("b")), 3);
}

TEST_F(SqliteTest, EmptyBatchTouchesNothing) {
    // Not even the statement is prepared: a batch against a missing table succeeds when empty.
    EXPECT_NO_THROW(tovik::db::batch(db, QStringLiteral("INSERT INTO nowhere VALUES (?)"),
                                     std::vector<int>{}, [](int) { return SqlParams{}; }));
    // Non-zero means no transaction is open, so the empty batch did not leave one behind.
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST_F(SqliteTest, TransactionRollsBackAndRethrowsTheBodysFailure) {
    db.exec(QStringLiteral("CREATE TABLE t (k INTEGER)"));
    EXPECT_THROW(db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        throw std::logic_error("body failed");
    }),
                 std::logic_error);
    EXPECT_EQ(count(QStringLiteral("t")), 0);
    // The rollback must also end the transaction, or later writes would still run inside it.
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST_F(SqliteTest, UserVersionAndClosingTwice) {
    EXPECT_EQ(db.userVersion(), 0);
    db.setUserVersion(7);
    EXPECT_EQ(db.userVersion(), 7);
    db.close();
    // Closing again must do nothing, and using the closed connection must throw.
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.exec(QStringLiteral("SELECT 1")), SqliteException);
}

} // namespace TOVIK_UNITY_ID
} // namespace
