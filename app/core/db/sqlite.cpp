/*
 * Wraps SQLite's C handles in owning types and turns its error codes into SqliteException. A
 * connection prepares a statement, which is bound, stepped and read row by row; each row is copied
 * out, so results outlive the statement and the connection. A statement keeps the raw connection
 * pointer for its error messages. A connection is opened without SQLite's own mutex, so it and its
 * statements must not be used by two threads at once.
 */
#include "app/core/db/sqlite.h"

#include <QFile>

#include <sqlite3.h>

namespace tovik::db {
namespace {

// SQLite keeps the error of the latest call on the connection, so this must run before another
// call replaces it. Without a connection only the bare code can be described.
[[noreturn]] void fail(sqlite3* db, int code) {
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SqliteException(extended, QString::fromUtf8(message));
}

QString describe(int code, const QString& message) {
    return QStringLiteral("SqliteException(%1): %2").arg(code).arg(message);
}

} // namespace

SqliteException::SqliteException(int extendedCode, const QString& message)
    : std::runtime_error(describe(extendedCode, message).toStdString())
    , _extendedCode(extendedCode)
    , _message(message) {}

SqlRow::SqlRow(std::shared_ptr<const std::vector<QString>> columns, std::vector<SqlValue> values)
    : _columns(std::move(columns)), _values(std::move(values)) {}

// Compares names exactly, including case, and takes the first match if two columns share a name.
// An unknown column throws, so a misspelt name is not mistaken for NULL.
const SqlValue& SqlRow::value(const QString& column) const {
    for (std::size_t i = 0; i < _columns->size(); ++i) {
        if ((*_columns)[i] == column) {
            return _values[i];
        }
    }
    throw std::out_of_range("no column " + column.toStdString());
}

bool SqlRow::isNull(const QString& column) const {
    return std::holds_alternative<std::monostate>(value(column));
}

// A double loses its fraction, so 2.9 reads as 2. Text and blobs read as 0 and are not parsed.
std::int64_t SqlRow::integer(const QString& column) const {
    const auto& v = value(column);
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

bool SqlRow::boolean(const QString& column) const {
    return integer(column) != 0;
}

double SqlRow::real(const QString& column) const {
    const auto& v = value(column);
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    return static_cast<double>(integer(column));
}

// A blob is decoded as UTF-8, but a number gives an empty string, not its digits.
QString SqlRow::text(const QString& column) const {
    const auto& v = value(column);
    if (const auto* s = std::get_if<QString>(&v)) {
        return *s;
    }
    if (const auto* b = std::get_if<QByteArray>(&v)) {
        return QString::fromUtf8(*b);
    }
    return {};
}

QByteArray SqlRow::blob(const QString& column) const {
    const auto& v = value(column);
    if (const auto* b = std::get_if<QByteArray>(&v)) {
        return *b;
    }
    if (const auto* s = std::get_if<QString>(&v)) {
        return s->toUtf8();
    }
    return {};
}

// Only NULL becomes nullopt; a stored 0 is a value. The text and blob forms below likewise keep an
// empty value apart from a missing one.
std::optional<std::int64_t> SqlRow::optionalInteger(const QString& column) const {
    return isNull(column) ? std::nullopt : std::optional(integer(column));
}

std::optional<QString> SqlRow::optionalText(const QString& column) const {
    return isNull(column) ? std::nullopt : std::optional(text(column));
}

std::optional<QByteArray> SqlRow::optionalBlob(const QString& column) const {
    return isNull(column) ? std::nullopt : std::optional(blob(column));
}

SqlStatement::SqlStatement(sqlite3* db, const QString& sql) : _db(db) {
    const QByteArray utf8 = sql.toUtf8();
    // Compiles only the first statement in the string; the null last argument discards where the
    // rest begins. Scripts of several statements go through SqliteConnection::exec.
    const int code = sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()), 0,
                                        &_statement, nullptr);
    if (code != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        sqlite3_finalize(_statement);
        _statement = nullptr;
        fail(db, code);
    }
    auto columns = std::make_shared<std::vector<QString>>();
    const int count = sqlite3_column_count(_statement);
    columns->reserve(count);
    for (int i = 0; i < count; ++i) {
        columns->push_back(QString::fromUtf8(sqlite3_column_name(_statement, i)));
    }
    // The names are shared by every row of this statement, which keeps them valid after it is
    // finalized.
    _columns = std::move(columns);
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(_statement);
}

// The source is left with a null handle, which its destructor may finalize without effect.
SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : _db(other._db)
    , _statement(std::exchange(other._statement, nullptr))
    , _columns(std::move(other._columns)) {}

void SqlStatement::check(int code) const {
    if (code != SQLITE_OK) {
        fail(_db, code);
    }
}

// The statement must be fresh or reset, as SQLite refuses to bind in the middle of a run. Clearing
// first makes parameters beyond a short list NULL; otherwise they would keep the values of the
// previous run.
void SqlStatement::bind(const SqlParams& params) {
    check(sqlite3_clear_bindings(_statement));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite counts parameters from 1, so params[0] fills the first placeholder.
        const int index = static_cast<int>(i) + 1;
        const auto& value = params[i];
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            check(sqlite3_bind_int64(_statement, index, *integer));
        } else if (const auto* real = std::get_if<double>(&value)) {
            check(sqlite3_bind_double(_statement, index, *real));
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because utf8 is gone
            // before the statement is stepped.
            check(sqlite3_bind_text64(_statement, index, utf8.constData(),
                                      static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                      SQLITE_UTF8));
        } else if (const auto* blob = std::get_if<QByteArray>(&value)) {
            // A zero-length blob must stay a blob, not become NULL.
            check(sqlite3_bind_blob64(_statement, index, blob->isEmpty() ? "" : blob->constData(),
                                      static_cast<sqlite3_uint64>(blob->size()), SQLITE_TRANSIENT));
        } else {
            check(sqlite3_bind_null(_statement, index));
        }
    }
}

bool SqlStatement::step() {
    const int code = sqlite3_step(_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    // Resetting lets the statement be bound again after a failure. It reports the error of the
    // failed step once more, so fail still finds it.
    sqlite3_reset(_statement);
    fail(_db, code);
}

// The final reset ends the run so the next bind is accepted, which lets batch reuse one statement
// for all its items.
void SqlStatement::run(const SqlParams& params) {
    bind(params);
    while (step()) {
    }
    reset();
}

// Valid only after step returned true.
SqlRow SqlStatement::currentRow() {
    std::vector<SqlValue> values;
    values.reserve(_columns->size());
    for (int i = 0; i < static_cast<int>(_columns->size()); ++i) {
        // This is the type of the stored value, not the declared type of the column, so one column
        // can yield different alternatives from row to row.
        switch (sqlite3_column_type(_statement, i)) {
        case SQLITE_INTEGER:
            values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(_statement, i)));
            break;
        case SQLITE_FLOAT:
            values.emplace_back(sqlite3_column_double(_statement, i));
            break;
        case SQLITE_TEXT: {
            // The text is fetched before its byte count, so the count is that of the UTF-8 form.
            // SQLite's buffer lasts only until the next step, hence the copy.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, i));
            values.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(_statement, i)));
            break;
        }
        case SQLITE_BLOB: {
            // For a zero-length blob SQLite returns a null pointer. The result is an empty
            // QByteArray, which still differs from NULL.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(_statement, i));
            values.emplace_back(QByteArray(data, sqlite3_column_bytes(_statement, i)));
            break;
        }
        default:
            values.emplace_back(std::monostate{});
        }
    }
    return SqlRow(_columns, std::move(values));
}

// Keeps the bindings. The returned code is ignored because it only repeats the error of the last
// step, which step has already thrown.
void SqlStatement::reset() {
    sqlite3_reset(_statement);
}

SqliteConnection SqliteConnection::open(const QString& path, OpenMode mode) {
    sqlite3* db = nullptr;
    const int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                     flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the error and has to be closed.
        // Code and message are read first, since closing destroys them.
        const int extended = db ? sqlite3_extended_errcode(db) : code;
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db);
        throw SqliteException(extended, message);
    }
    sqlite3_extended_result_codes(db, 1);
    return SqliteConnection(db);
}

SqliteConnection::~SqliteConnection() {
    close();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : _db(std::exchange(other._db, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    // Without this test, moving a connection onto itself would close it.
    if (this != &other) {
        close();
        _db = std::exchange(other._db, nullptr);
    }
    return *this;
}

void SqliteConnection::close() {
    if (_db) {
        // If statements are still alive, sqlite3_close_v2 puts off the real closing until the last
        // of them is finalized.
        sqlite3_close_v2(std::exchange(_db, nullptr));
    }
}

// Turns use after close, or after being moved from, into an exception instead of passing SQLite a
// null handle.
sqlite3* SqliteConnection::requireOpen() const {
    if (!_db) {
        throw SqliteException(SQLITE_MISUSE, QStringLiteral("database is closed"));
    }
    return _db;
}

// Runs each statement in the string in turn and stops at the first failure; those before it keep
// their effect unless a transaction surrounds them. SQLite allocates the error text, so it is
// copied and then freed.
void SqliteConnection::exec(const QString& sql) {
    auto* db = requireOpen();
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw SqliteException(sqlite3_extended_errcode(db), message);
    }
}

void SqliteConnection::execute(const QString& sql, const SqlParams& params) {
    prepare(sql).run(params);
}

// Reads the whole result into memory before returning, so the caller may write to the same tables
// while walking the rows.
SqlRows SqliteConnection::query(const QString& sql, const SqlParams& params) {
    auto statement = prepare(sql);
    statement.bind(params);
    SqlRows rows;
    while (statement.step()) {
        rows.push_back(statement.currentRow());
    }
    return rows;
}

SqlStatement SqliteConnection::prepare(const QString& sql) {
    return SqlStatement(requireOpen(), sql);
}

void SqliteConnection::transaction(const std::function<void()>& body) {
    // Outside the try on purpose: SQLite does not nest BEGIN, and a failed one here must not roll
    // back a transaction that was already open.
    exec(QStringLiteral("BEGIN"));
    try {
        body();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const SqliteException&) {
            // A failed COMMIT may already have ended the transaction; the original failure counts.
        }
        throw;
    }
}

int SqliteConnection::userVersion() {
    const auto rows = query(QStringLiteral("PRAGMA user_version;"));
    return rows.empty() ? 0
                        : static_cast<int>(rows.front().integer(QStringLiteral("user_version")));
}

void SqliteConnection::setUserVersion(int version) {
    exec(QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

// Counts the rows of the latest finished INSERT, UPDATE or DELETE. An upsert whose WHERE turns the
// new values down counts 0.
std::int64_t SqliteConnection::changes() const {
    return sqlite3_changes64(requireOpen());
}

} // namespace tovik::db
