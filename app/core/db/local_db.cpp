/*
 * Opens account databases in one of two ways and wraps the connection in a LocalDb. The writable
 * way creates the file, sets the connection up, makes the uploads folder and then brings the
 * schema up to date. The read-only way changes nothing and goes through a gate that throws unless
 * the file exists with the exact schema version.
 */
#include "app/core/db/local_db.h"

#include "app/core/db/account_schema.h"
#include "app/core/platform/data_roots.h"

#include <QDir>
#include <QFileInfo>

namespace tovik::db {
namespace {

// The text names the database file, never the folder it lies in: it is logged.
QString describeGate(ReadOnlyDbFailure failure, const QString& path, int expected,
                     std::optional<int> found) {
    const QString name = QFileInfo(path).fileName();
    if (failure == ReadOnlyDbFailure::missing) {
        return QStringLiteral("ReadOnlyDbException(missing: %1)").arg(name);
    }
    return QStringLiteral("ReadOnlyDbException(schema %1 != %2: %3)")
        .arg(found.value_or(0))
        .arg(expected)
        .arg(name);
}

} // namespace

// The base class is initialized first, so describeGate reads the path before it is moved into
// _path.
ReadOnlyDbException::ReadOnlyDbException(ReadOnlyDbFailure failure, QString path, int expected,
                                         std::optional<int> found)
    : std::runtime_error(describeGate(failure, path, expected, found).toStdString())
    , _failure(failure)
    , _path(std::move(path))
    , _expected(expected)
    , _found(found) {}

// The existence check comes first so that an absent file is reported as such and not as a failure
// to open. On a version mismatch the connection is closed before the throw.
SqliteConnection openReadOnlyGated(int expected, const QString& path) {
    if (!QFileInfo::exists(path)) {
        throw ReadOnlyDbException(ReadOnlyDbFailure::missing, path, expected);
    }
    auto db = SqliteConnection::open(path, OpenMode::ReadOnly);
    const int found = db.userVersion();
    if (found != expected) {
        db.close();
        throw ReadOnlyDbException(ReadOnlyDbFailure::schemaMismatch, path, expected, found);
    }
    return db;
}

LocalDb::LocalDb(SqliteConnection db, std::optional<AccountDbFile> file, QString uploads)
    : _db(std::move(db)), _file(std::move(file)), _uploads(std::move(uploads)) {}

QCoro::Task<std::unique_ptr<LocalDb>> LocalDb::open(std::int64_t uid) {
    co_return co_await openAt(appDataRoot(), uid);
}

QCoro::Task<std::unique_ptr<LocalDb>> LocalDb::openAt(QString dataRoot, std::int64_t uid) {
    AccountDbFile file{std::move(dataRoot), uid};
    auto db = SqliteConnection::open(file.path(), OpenMode::ReadWriteCreate);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // WAL keeps the database consistent at NORMAL; FULL would sync on every commit.
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // SQLite keeps this setting per connection and not in the file, so each open has to repeat it.
    db.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // mkpath also succeeds when the folder is already there, so only a real failure stops the
    // open.
    if (!QDir().mkpath(file.uploads())) {
        throw std::runtime_error("cannot create the account's uploads folder");
    }
    ensureAccountSchema(db);
    // Taken before the call below, because file is moved from there and arguments have no fixed
    // order of evaluation.
    const QString uploads = file.uploads();
    co_return std::unique_ptr<LocalDb>(new LocalDb(std::move(db), std::move(file), uploads));
}

QCoro::Task<std::unique_ptr<LocalDb>> LocalDb::openReadOnly(std::int64_t uid,
                                                            std::optional<QString> dataRoot) {
    const AccountDbFile file{dataRoot ? *dataRoot : appDataRoot(), uid};
    auto db = openReadOnlyGated(kAccountSchemaVersion, file.path());
    // The file is left out on purpose of the object's state: file() is empty for a read-only
    // database, while uploads() still works.
    co_return std::unique_ptr<LocalDb>(new LocalDb(std::move(db), std::nullopt, file.uploads()));
}

} // namespace tovik::db
