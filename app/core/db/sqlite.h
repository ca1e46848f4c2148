#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tovik::db {

// A value crossing the SQLite boundary. Booleans travel as the integers 1 and 0.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;
using SqlParams = std::vector<SqlValue>;

inline SqlValue sqlBool(bool value) {
    return std::int64_t{value ? 1 : 0};
}

// An SQLite failure: the extended result code and SQLite's own message.
class SqliteException : public std::runtime_error {
public:
    SqliteException(int extendedCode, const QString& message);

    int extendedCode() const { return _extendedCode; }
    QString message() const { return _message; }

private:
    int _extendedCode;
    QString _message;
};

// One row of a materialised query; values are looked up by column name.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const std::vector<QString>> columns, std::vector<SqlValue> values);

    const SqlValue& value(const QString& column) const;
    bool isNull(const QString& column) const;
    std::int64_t integer(const QString& column) const; // NULL reads as 0
    bool boolean(const QString& column) const;         // any integer but 0 is true
    double real(const QString& column) const;
    QString text(const QString& column) const;    // NULL reads as ""
    QByteArray blob(const QString& column) const; // NULL reads as empty
    std::optional<std::int64_t> optionalInteger(const QString& column) const;
    std::optional<QString> optionalText(const QString& column) const;
    std::optional<QByteArray> optionalBlob(const QString& column) const;

private:
    std::shared_ptr<const std::vector<QString>> _columns;
    std::vector<SqlValue> _values;
};

using SqlRows = std::vector<SqlRow>;

// A prepared statement; finalized when destroyed.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const QString& sql);
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&&) = delete;
    SqlStatement(const SqlStatement&) = delete;

    void bind(const SqlParams& params);
    // Steps once; true while a row is available.
    bool step();
    // Runs to completion (for statements that return no rows) and resets for the next binding.
    void run(const SqlParams& params);
    SqlRow currentRow();
    void reset();

private:
    void check(int code) const;

    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
    std::shared_ptr<const std::vector<QString>> _columns;
};

enum class OpenMode { ReadWriteCreate, ReadOnly };

// One SQLite connection. Every value from outside reaches SQL as a bound parameter.
class SqliteConnection {
public:
    static SqliteConnection open(const QString& path, OpenMode mode);

    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;

    bool isOpen() const { return _db != nullptr; }
    // Closing twice is harmless.
    void close();

    // Runs statements without parameters (pragmas, BEGIN, table definitions).
    void exec(const QString& sql);
    // Runs one statement with parameters to completion.
    void execute(const QString& sql, const SqlParams& params = {});
    SqlRows query(const QString& sql, const SqlParams& params = {});
    SqlStatement prepare(const QString& sql);

    // Runs `body` inside BEGIN … COMMIT; on any failure rolls back and rethrows.
    void transaction(const std::function<void()>& body);

    int userVersion();
    void setUserVersion(int version);
    std::int64_t changes() const;
    sqlite3* handle() const { return _db; }

private:
    explicit SqliteConnection(sqlite3* db) : _db(db) {}
    sqlite3* requireOpen() const;

    sqlite3* _db = nullptr;
};

// Writes every item with one prepared statement inside one transaction: all or none.
// An empty list does nothing at all.
template <typename Item, typename Binder>
void batch(SqliteConnection& db, const QString& sql, const std::vector<Item>& items,
           Binder binder) {
    if (items.empty()) {
        return;
    }
    auto statement = db.prepare(sql);
    db.transaction([&] {
        for (const auto& item : items) {
            statement.run(binder(item));
        }
    });
}

} // namespace tovik::db
