#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tovik::db {

// Which copy of a file a cache location holds; stored by name in file_locations.kind.
enum class FileLocationKind { full, thumb };

struct FileLocationKinds {
    // "thumb" is a thumbnail; every other text, and none, is the full file.
    static FileLocationKind fromWire(const std::optional<QString>& name);
    static QString wireName(FileLocationKind kind);
};

// One row of file_locations as read: either a source file of the user's own (localPath, maybe a
// bookmark) or a copy in the file cache (cacheBasename and its kind).
struct FileLocationRow {
    std::optional<QString> cacheBasename;
    std::optional<QString> localPath;
    std::optional<QByteArray> bookmark;
    FileLocationKind kind = FileLocationKind::full;

    friend bool operator==(const FileLocationRow&, const FileLocationRow&) = default;
};

// Where a file can be opened.
struct FileLocation {
    QString path;
    std::optional<QByteArray> bookmark;

    friend bool operator==(const FileLocation&, const FileLocation&) = default;
};

// The last download URL handed out for a file, and when.
struct CachedFileUrl {
    QString url;
    QDateTime issuedAt;

    friend bool operator==(const CachedFileUrl& a, const CachedFileUrl& b) {
        return a.url == b.url && a.issuedAt == b.issuedAt;
    }
    QString toString() const;
};

} // namespace tovik::db
