/*
 * Wraps SQLite's C interface in objects that release their handles and turn error codes into
 * DatabaseError. Database owns the connection, Statement prepares, binds and steps one query on
 * it, and Transaction rolls back unless commit was reached. A Statement has to be destroyed before
 * its Database, since sqlite3_close does not close a connection that still has unfinalized
 * statements.
 */
#include "tools/gateway-sim/src/database.h"

#include <sqlite3.h>

namespace gwsim {

namespace {

// sqlite3_errmsg describes the latest call on the connection, so fail must come before any other
// SQLite call.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

Statement::Statement(sqlite3* db, const char* sql) : _db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr) != SQLITE_OK) {
        fail(db, "prepare");
    }
}

Statement::~Statement() {
    sqlite3_finalize(_statement);
}

// The source is left with a null handle, which sqlite3_finalize ignores, so the statement is
// finalized once.
Statement::Statement(Statement&& other) noexcept
    : _db(other._db), _statement(std::exchange(other._statement, nullptr)) {}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(_statement, index, value) != SQLITE_OK) {
        fail(_db, "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is gone when bind
    // returns.
    if (sqlite3_bind_text(_statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(_db, "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& value) {
    // An empty blob is still a blob, not NULL.
    static const char empty = 0;
    const char* data = value.isEmpty() ? &empty : value.constData();
    if (sqlite3_bind_blob(_statement, index, data, static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(_db, "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
    if (sqlite3_bind_null(_statement, index) != SQLITE_OK) {
        fail(_db, "bind");
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(_db, "step");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    // sqlite3_reset keeps the old bindings, so they are cleared separately and a parameter left
    // unbound next time is NULL.
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(_statement, column);
}

QString Statement::text(int column) const {
    // The text call comes before the byte count because it may convert the value to UTF-8, which
    // changes its length. A NULL column gives an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(_statement, column));
}

QByteArray Statement::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(_statement, column));
    return QByteArray(data, sqlite3_column_bytes(_statement, column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

Database::Database(const QString& path) {
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. The message is copied before the
        // close, which is needed here because the destructor does not run after a throwing
        // constructor.
        const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        throw DatabaseError("open " + name.toStdString() + ": " + message);
    }
    // SQLite applies this setting per connection, so it is repeated at each open.
    exec("PRAGMA foreign_keys = ON");
}

Database::~Database() {
    sqlite3_close(_db);
}

void Database::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("exec: " + message);
    }
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(_db);
}

Database::Transaction::Transaction(Database& db) : _db(db) {
    // IMMEDIATE takes the write lock now, so a conflict shows up here and not at the first write.
    // Transactions cannot be nested, as a second BEGIN fails.
    _db.exec("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
    if (!_done) {
        // An exception leaving a destructor would end the program.
        try {
            _db.exec("ROLLBACK");
        } catch (const DatabaseError&) {
        }
    }
}

void Database::Transaction::commit() {
    _db.exec("COMMIT");
    // Set only after COMMIT succeeds, so a failed commit is still rolled back.
    _done = true;
}

} // namespace gwsim
