#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace gwsim {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Values are always bound as parameters, never spliced into SQL.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Statement& bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    Statement& bind(int index, const QByteArray& value);
    Statement& bind(int index, std::nullptr_t);

    template <typename... Args> Statement& bindAll(Args&&... args) {
        int index = 0;
        (bind(++index, std::forward<Args>(args)), ...);
        return *this;
    }

    // Advances to the next row; false when there is none. Throws on errors.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to be bound and run again (bulk inserts).
    void reset();

    std::int64_t int64(int column) const;
    int int32(int column) const { return static_cast<int>(int64(column)); }
    bool boolean(int column) const { return int64(column) != 0; }
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
};

// The simulator's state: one SQLite database (a file, or ":memory:"), used from one thread.
class Database {
public:
    explicit Database(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);

    template <typename... Args> Statement query(const char* sql, Args&&... args) {
        Statement statement(_db, sql);
        statement.bindAll(std::forward<Args>(args)...);
        return statement;
    }
    template <typename... Args> void run(const char* sql, Args&&... args) {
        query(sql, std::forward<Args>(args)...).run();
    }
    // The first column of the first row, or `fallback` when there is no row or it is NULL.
    template <typename... Args>
    std::int64_t scalar(std::int64_t fallback, const char* sql, Args&&... args) {
        auto statement = query(sql, std::forward<Args>(args)...);
        return statement.step() && !statement.isNull(0) ? statement.int64(0) : fallback;
    }

    std::int64_t lastInsertId() const;

    // Groups the writes of one request: all of them or none.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Database& _db;
        bool _done = false;
    };

private:
    sqlite3* _db = nullptr;
};

} // namespace gwsim
