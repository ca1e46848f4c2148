/*
 * Names one account's files from its data root and uid, and deletes them.
 */
#include "app/core/db/account_db_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tovik::db {
namespace {

// A missing file counts as deleted, so a `remove` that stopped on an error can be called again and
// continue with what is left.
void removeFileIfExists(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove()) {
        // The text is logged: the file's name, not the folder it lies in.
        throw std::runtime_error(QStringLiteral("cannot delete %1: %2")
                                     .arg(QFileInfo(path).fileName(), file.errorString())
                                     .toStdString());
    }
}

} // namespace

QString AccountDbFile::path() const {
    // In the data root, uid 42 gives "account_42.db".
    return dataRoot + QStringLiteral("/account_%1.db").arg(uid);
}

QString AccountDbFile::uploads() const {
    return dataRoot + QStringLiteral("/account_%1_uploads").arg(uid);
}

void AccountDbFile::remove() const {
    const QString database = path();
    removeFileIfExists(database);
    // SQLite names both companions by adding a suffix to the database's full file name.
    removeFileIfExists(database + QStringLiteral("-wal"));
    removeFileIfExists(database + QStringLiteral("-shm"));
    QDir folder(uploads());
    if (folder.exists() && !folder.removeRecursively()) {
        throw std::runtime_error("cannot delete " + uploads().toStdString());
    }
}

} // namespace tovik::db
