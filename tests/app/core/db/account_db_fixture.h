#pragma once

#include "app/core/db/local_db.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace tovik::test {

// A fresh account database in a temporary data root.
class AccountDbTest : public ::testing::Test {
protected:
    TempDataRoot root;
    std::unique_ptr<db::LocalDb> db = runTask(db::LocalDb::openAt(root.path(), 1));

    db::SqliteConnection& sql() { return db->connection(); }

    std::int64_t count(const QString& table) {
        return sql()
            .query(QStringLiteral("SELECT count(*) AS n FROM ") + table)
            .front()
            .integer(QStringLiteral("n"));
    }

    // Lowers the connection's limit of bound parameters per statement, so that a statement with
    // one parameter per id would fail on a small set.
    void limitVariables(int limit) {
        sqlite3_limit(sql().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, limit);
    }
};

// Counts the statements a connection runs while it lives.
class StatementCounter {
public:
    explicit StatementCounter(db::SqliteConnection& connection) : _handle(connection.handle()) {
        sqlite3_trace_v2(_handle, SQLITE_TRACE_STMT, &StatementCounter::onStatement, this);
    }
    ~StatementCounter() { sqlite3_trace_v2(_handle, 0, nullptr, nullptr); }
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    int count() const { return _count; }

private:
    static int onStatement(unsigned, void* self, void*, void*) {
        ++static_cast<StatementCounter*>(self)->_count;
        return 0;
    }

    sqlite3* _handle;
    int _count = 0;
};

} // namespace tovik::test
