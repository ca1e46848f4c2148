/*
 * Keeps uploaded bytes as blobs in one folder and tracks in SQLite which blob a file id uses,
 * which parts have arrived and which token opens which URL. planUpload creates the rows, an empty
 * blob and one URL per part; checkUpload vets a request and storePart then writes its bytes.
 * downloadUrl and checkDownload do the same for reading. Downloads and storedBytes also read a
 * files table, which has to exist besides the three tables created here.
 */
#include "tools/gateway-sim/src/file_store.h"

#include "tools/gateway-sim/src/password_hasher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace gwsim {

namespace {

// Upload parts count from 0, so a download token never matches an upload part, nor an upload token
// a download.
constexpr int kDownloadPart = -1;

const char* const kFileStoreSchema = R"sql(
CREATE TABLE IF NOT EXISTS file_blobs(file_id TEXT PRIMARY KEY, blob TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS file_parts(
  file_id TEXT NOT NULL, part INTEGER NOT NULL, pos INTEGER NOT NULL, size INTEGER NOT NULL,
  arrived INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(file_id, part));
CREATE TABLE IF NOT EXISTS file_urls(
  token TEXT PRIMARY KEY, file_id TEXT NOT NULL, part INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
)sql";

std::int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

FileStore::FileStore(Database& db, FileStoreSettings settings)
    : _db(db), _settings(std::move(settings)) {
    // planUpload advances by partSize, so zero or less would keep its loop from ending.
    if (_settings.partSize <= 0) {
        throw std::runtime_error("the upload part size must be positive");
    }
    if (!QDir().mkpath(_settings.folder)) {
        throw std::runtime_error("cannot create the file store " + _settings.folder.toStdString());
    }
    _db.exec(kFileStoreSchema);
}

const FileStore::Headers& FileStore::partHeaders() {
    static const Headers headers{{"Content-Type", "application/octet-stream"}};
    return headers;
}

std::vector<FileStore::PartInstruction> FileStore::planUpload(const QString& fileId,
                                                              std::int64_t size) {
    // A new upload keeps its bytes under its own name; copies share them.
    _db.run("INSERT INTO file_blobs(file_id, blob) VALUES(?, ?)", fileId, fileId);
    // blobPath looks up the row inserted just above, so the insert has to come first. Creating the
    // file here also gives an upload of size 0, which has no parts, a blob to download.
    QFile blob(blobPath(fileId));
    if (!blob.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot create " + blob.fileName().toStdString());
    }
    std::vector<PartInstruction> parts;
    // With a part size of 4 and a size of 10, the parts start at 0, 4 and 8 with lengths 4, 4 and
    // 2.
    for (std::int64_t pos = 0; pos < size; pos += _settings.partSize) {
        const int index = static_cast<int>(parts.size());
        const std::int64_t length = std::min(_settings.partSize, size - pos);
        _db.run("INSERT INTO file_parts(file_id, part, pos, size) VALUES(?, ?, ?, ?)", fileId,
                index, pos, length);
        const QString url = QStringLiteral("%1/upload/%2/%3?token=%4")
                                .arg(_baseUrl, fileId)
                                .arg(index)
                                .arg(issueToken(fileId, index));
        parts.push_back({url, partHeaders(), pos, length});
    }
    return parts;
}

bool FileStore::allPartsArrived(const QString& fileId) {
    // MIN is 0 while at least one part is missing. Without part rows it is NULL and the fallback 1
    // applies, so an empty file counts as arrived, and so does an unknown id.
    return _db.scalar(1, "SELECT MIN(arrived) FROM file_parts WHERE file_id = ?", fileId) != 0;
}

QString FileStore::downloadUrl(const QString& fileId) {
    return QStringLiteral("%1/download/%2?token=%3")
        .arg(_baseUrl, fileId, issueToken(fileId, kDownloadPart));
}

void FileStore::duplicate(const QString& original, const QString& copy) {
    // Only the mapping is copied, so both ids read the same blob on disk. An unknown original
    // selects no row and nothing is inserted.
    _db.run("INSERT INTO file_blobs(file_id, blob) "
            "SELECT ?, blob FROM file_blobs WHERE file_id = ?",
            copy, original);
}

QString FileStore::issueToken(const QString& fileId, int part) {
    const QString token = PasswordHasher::randomHex(16);
    const std::int64_t lifetimeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(_settings.urlLifetime).count();
    // Each call adds a row, so URLs issued earlier for the same file keep working until they
    // expire.
    _db.run("INSERT INTO file_urls(token, file_id, part, expires_at) VALUES(?, ?, ?, ?)", token,
            fileId, part, nowMs() + lifetimeMs);
    return token;
}

FileStore::Access FileStore::checkToken(const QString& token, const QString& fileId, int part) {
    auto row = _db.query("SELECT file_id, part, expires_at FROM file_urls WHERE token = ?", token);
    // A token for another file or part is as good as a forged signature.
    if (!row.step() || row.text(0) != fileId || row.int32(1) != part || row.int64(2) <= nowMs()) {
        return Access::forbidden;
    }
    return Access::granted;
}

FileStore::Access FileStore::checkUpload(const QString& token, const QString& fileId, int part,
                                         Part* found) {
    // found is written only when access is granted; on the other results it keeps what the caller
    // put there.
    if (const Access access = checkToken(token, fileId, part); access != Access::granted) {
        return access;
    }
    auto row =
        _db.query("SELECT pos, size FROM file_parts WHERE file_id = ? AND part = ?", fileId, part);
    if (!row.step()) {
        return Access::notFound;
    }
    *found = {row.int64(0), row.int64(1)};
    return Access::granted;
}

void FileStore::storePart(const QString& fileId, int part, const QByteArray& bytes) {
    auto row = _db.query("SELECT pos FROM file_parts WHERE file_id = ? AND part = ?", fileId, part);
    if (!row.step()) {
        throw std::runtime_error("no such part");
    }
    QFile blob(blobPath(fileId));
    // ReadWrite keeps the parts already in the blob, where WriteOnly alone would truncate it.
    // Seeking to the planned offset lets parts arrive in any order.
    if (!blob.open(QIODevice::ReadWrite) || !blob.seek(row.int64(0)) ||
        blob.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + blob.fileName().toStdString());
    }
    // Reached only when the write reported every byte, so a part that throws above still counts as
    // missing.
    _db.run("UPDATE file_parts SET arrived = 1 WHERE file_id = ? AND part = ?", fileId, part);
}

FileStore::Access FileStore::checkDownload(const QString& token, const QString& fileId,
                                           Download* found) {
    if (const Access access = checkToken(token, fileId, kDownloadPart); access != Access::granted) {
        return access;
    }
    // A file not yet marked completed is notFound even with a valid token.
    auto row = _db.query("SELECT size FROM files WHERE file_id = ? AND completed = 1", fileId);
    const QString path = blobPath(fileId);
    if (!row.step() || path.isEmpty() || !QFile::exists(path)) {
        return Access::notFound;
    }
    *found = {path, row.int64(0)};
    return Access::granted;
}

void FileStore::expireUrls() {
    // checkToken refuses times at or before now, so 0 ends every URL issued so far; those issued
    // later work as usual.
    _db.run("UPDATE file_urls SET expires_at = 0");
}

std::optional<QByteArray> FileStore::storedBytes(const QString& fileId) {
    const QString path = blobPath(fileId);
    QFile blob(path);
    if (path.isEmpty() || !blob.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = blob.readAll();
    // A part that never arrived leaves a hole, also at the end.
    const std::int64_t size = _db.scalar(0, "SELECT size FROM files WHERE file_id = ?", fileId);
    if (bytes.size() < size) {
        // If the last part of a 10-byte file in parts of 4 is missing, the blob may hold 8 bytes
        // and two zeros are added. Without a files row the size is 0 and nothing is padded.
        bytes.append(QByteArray(static_cast<qsizetype>(size) - bytes.size(), '\0'));
    }
    return bytes;
}

// Returns an empty path for an unknown id, which checkDownload and storedBytes test for before
// touching the disk.
QString FileStore::blobPath(const QString& fileId) {
    auto row = _db.query("SELECT blob FROM file_blobs WHERE file_id = ?", fileId);
    if (!row.step()) {
        return {};
    }
    // Blob names are file ids the simulator made itself (hex), never text from a request.
    return QDir(_settings.folder).filePath(row.text(0));
}

} // namespace gwsim
