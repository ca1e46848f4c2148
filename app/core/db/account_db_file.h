#pragma once

#include <QString>

#include <cstdint>

namespace tovik::db {

// The files of one account in a data root: its database, the database's WAL and shared-memory
// companions, and the folder where uploads stage their encrypted copies.
struct AccountDbFile {
    QString dataRoot;
    std::int64_t uid = 0;

    QString path() const;
    QString uploads() const;

    // Deletes the database, then "-wal", then "-shm" (each when present), then the uploads
    // folder with its content. The first file-system error stops and is thrown.
    void remove() const;
};

} // namespace tovik::db
