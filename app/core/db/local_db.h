#pragma once

#include "app/core/db/account_db_file.h"
#include "app/core/db/sqlite.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tovik::db {

inline constexpr int kAccountSchemaVersion = 9;
inline constexpr int kDeviceSchemaVersion = 1;

enum class ReadOnlyDbFailure { missing = 0, schemaMismatch = 1 };

// A read-only open refused by the schema gate.
class ReadOnlyDbException : public std::runtime_error {
public:
    ReadOnlyDbException(ReadOnlyDbFailure failure, QString path, int expected,
                        std::optional<int> found = std::nullopt);

    ReadOnlyDbFailure failure() const { return _failure; }
    const QString& path() const { return _path; }
    int expected() const { return _expected; }
    std::optional<int> found() const { return _found; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    ReadOnlyDbFailure _failure;
    QString _path;
    int _expected;
    std::optional<int> _found;
};

// Opens `path` read-only when it exists and carries exactly `expected` as its schema version.
// Creates nothing; a newer and an older file are refused alike.
SqliteConnection openReadOnlyGated(int expected, const QString& path);

// One open account database. The operations on its tables live beside this file.
class LocalDb {
public:
    // Opens (creating when missing) the account database of `uid` in the data root, in WAL mode,
    // creates the uploads folder and brings the schema to the current version.
    static QCoro::Task<std::unique_ptr<LocalDb>> open(std::int64_t uid);
    static QCoro::Task<std::unique_ptr<LocalDb>> openAt(QString dataRoot, std::int64_t uid);
    // Opens without migrating; fails with ReadOnlyDbException on a missing file or another version.
    static QCoro::Task<std::unique_ptr<LocalDb>> openReadOnly(std::int64_t uid,
                                                              std::optional<QString> dataRoot = {});

    // Closing twice is harmless.
    void close() { _db.close(); }
    bool isOpen() const { return _db.isOpen(); }

    const std::optional<AccountDbFile>& file() const { return _file; }
    const QString& uploads() const { return _uploads; }
    SqliteConnection& connection() { return _db; }

    // BEGIN, body, COMMIT; ROLLBACK and rethrow when the body or the commit fails.
    void tx(const std::function<void()>& body) { _db.transaction(body); }

    // One statement, one transaction for the whole list: every item is written or none.
    template <typename Item, typename Binder>
    void batchWrite(const QString& sql, const std::vector<Item>& items, Binder binder) {
        db::batch(_db, sql, items, binder);
    }

private:
    LocalDb(SqliteConnection db, std::optional<AccountDbFile> file, QString uploads);

    SqliteConnection _db;
    std::optional<AccountDbFile> _file;
    QString _uploads;
};

} // namespace tovik::db
