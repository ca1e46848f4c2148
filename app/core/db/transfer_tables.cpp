#include "app/core/db/id_lists.h"
#include "app/core/db/local_db.h"
#include "shared/net/format_exception.h"

namespace tovik::db {
namespace {

const QString kPendingMessageColumns = QStringLiteral(
    "dialog_id, client_message_id, message_type, content, upload_id, created_at, state,"
    " enqueue_seq, poster");

const QString kPendingUploadColumns = QStringLiteral(
    "upload_id, local_path, file_type, file_size, file_id, urls_issued_at, missing_chunks,"
    " upload_done, key, iv, bookmark, name, checksum, is_temporary_copy");

const QString kFileLocationColumns =
    QStringLiteral("file_id, cache_basename, local_path, bookmark, kind");

template <typename T> SqlValue orNull(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

SqlValue millisOrNull(const std::optional<QDateTime>& time) {
    return time ? SqlValue(time->toMSecsSinceEpoch()) : SqlValue();
}

std::optional<QDateTime> optionalTime(const SqlRow& row, const QString& column) {
    const auto millis = row.optionalInteger(column);
    return millis ? std::optional(QDateTime::fromMSecsSinceEpoch(*millis)) : std::nullopt;
}

// An absent set is NULL; an empty set is the empty text; others are their members ascending.
SqlValue chunksToString(const std::optional<std::set<std::int64_t>>& chunks) {
    return chunks ? SqlValue(joinDecimals(*chunks)) : SqlValue();
}

std::optional<std::set<std::int64_t>> chunksFromString(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    const auto numbers = parseDecimals(*text, "missing_chunks");
    return std::set<std::int64_t>(numbers.begin(), numbers.end());
}

PendingMessageType pendingTypeOf(std::int64_t index) {
    if (index < 0 || index > static_cast<std::int64_t>(PendingMessageType::video)) {
        throw proto::FormatException(
            QStringLiteral("message_type %1 is no kind of queued message").arg(index));
    }
    return static_cast<PendingMessageType>(index);
}

std::optional<PendingSendState> sendStateOf(std::optional<std::int64_t> ordinal) {
    if (!ordinal || *ordinal < 0 ||
        *ordinal > static_cast<std::int64_t>(PendingSendState::WaitingForNetwork)) {
        return std::nullopt;
    }
    return static_cast<PendingSendState>(*ordinal);
}

PendingMessage pendingMessageFromRow(const SqlRow& row) {
    PendingMessage message;
    message.dialogId = row.text(QStringLiteral("dialog_id"));
    message.clientMessageId = row.text(QStringLiteral("client_message_id"));
    message.type = pendingTypeOf(row.integer(QStringLiteral("message_type")));
    message.content = row.blob(QStringLiteral("content"));
    message.uploadId = row.optionalText(QStringLiteral("upload_id"));
    message.createdAt = row.integer(QStringLiteral("created_at"));
    message.state = sendStateOf(row.optionalInteger(QStringLiteral("state")));
    message.enqueueSeq = row.integer(QStringLiteral("enqueue_seq"));
    message.poster = row.optionalBlob(QStringLiteral("poster"));
    return message;
}

PendingUpload pendingUploadFromRow(const SqlRow& row) {
    PendingUpload upload;
    upload.uploadId = row.text(QStringLiteral("upload_id"));
    upload.localPath = row.text(QStringLiteral("local_path"));
    upload.fileType = row.text(QStringLiteral("file_type"));
    upload.fileSize = row.integer(QStringLiteral("file_size"));
    upload.fileId = row.optionalText(QStringLiteral("file_id"));
    upload.urlsIssuedAt = optionalTime(row, QStringLiteral("urls_issued_at"));
    upload.missingChunks = chunksFromString(row.optionalText(QStringLiteral("missing_chunks")));
    upload.uploadDone = row.boolean(QStringLiteral("upload_done"));
    upload.key = row.blob(QStringLiteral("key"));
    upload.iv = row.blob(QStringLiteral("iv"));
    upload.bookmark = row.optionalBlob(QStringLiteral("bookmark"));
    upload.name = row.text(QStringLiteral("name"));
    upload.checksum = row.optionalBlob(QStringLiteral("checksum"));
    upload.isTemporaryCopy = row.boolean(QStringLiteral("is_temporary_copy"));
    return upload;
}

std::optional<QString> nonEmptyText(const SqlRow& row, const QString& column) {
    auto text = row.optionalText(column);
    return text && !text->isEmpty() ? text : std::nullopt;
}

FileLocationRow fileLocationFromRow(const SqlRow& row) {
    return {nonEmptyText(row, QStringLiteral("cache_basename")),
            nonEmptyText(row, QStringLiteral("local_path")),
            row.optionalBlob(QStringLiteral("bookmark")),
            FileLocationKinds::fromWire(row.optionalText(QStringLiteral("kind")))};
}

} // namespace

FileLocationKind FileLocationKinds::fromWire(const std::optional<QString>& name) {
    return name == QStringLiteral("thumb") ? FileLocationKind::thumb : FileLocationKind::full;
}

QString FileLocationKinds::wireName(FileLocationKind kind) {
    return kind == FileLocationKind::thumb ? QStringLiteral("thumb") : QStringLiteral("full");
}

QString CachedFileUrl::toString() const {
    return QStringLiteral("CachedFileUrl(url: %1, issuedAt: %2)")
        .arg(url, issuedAt.toString(Qt::ISODateWithMs));
}

void LocalDb::upsertPendingMessage(const PendingMessage& message) {
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO pending_messages (%1)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(kPendingMessageColumns),
                {message.dialogId, message.clientMessageId, static_cast<std::int64_t>(message.type),
                 message.content, orNull(message.uploadId), message.createdAt,
                 message.state ? SqlValue(static_cast<std::int64_t>(*message.state)) : SqlValue(),
                 message.enqueueSeq, orNull(message.poster)});
}

std::optional<PendingMessage> LocalDb::getPendingMessage(const QString& dialogId,
                                                         const QString& clientMessageId) {
    const auto rows = _db.query(QStringLiteral("SELECT %1 FROM pending_messages"
                                               " WHERE dialog_id = ? AND client_message_id = ?")
                                    .arg(kPendingMessageColumns),
                                {dialogId, clientMessageId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return pendingMessageFromRow(rows.front());
}

std::vector<PendingMessage> LocalDb::getPendingMessages(const QString& dialogId) {
    std::vector<PendingMessage> messages;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT %1 FROM pending_messages WHERE dialog_id = ?"
                                  " ORDER BY created_at")
                       .arg(kPendingMessageColumns),
                   {dialogId})) {
        messages.push_back(pendingMessageFromRow(row));
    }
    return messages;
}

std::vector<PendingDialogQueue> LocalDb::getAllPendingMessages() {
    std::vector<PendingDialogQueue> queues;
    std::map<QString, std::size_t> indexOf;
    for (const auto& row : _db.query(QStringLiteral("SELECT %1 FROM pending_messages"
                                                    " ORDER BY created_at")
                                         .arg(kPendingMessageColumns))) {
        auto message = pendingMessageFromRow(row);
        auto [at, added] = indexOf.try_emplace(message.dialogId, queues.size());
        if (added) {
            queues.push_back({message.dialogId, {}});
        }
        queues[at->second].messages.push_back(std::move(message));
    }
    return queues;
}

void LocalDb::updatePendingMessageState(const QString& dialogId, const QString& clientMessageId,
                                        PendingSendState state) {
    _db.execute(QStringLiteral("UPDATE pending_messages SET state = ?"
                               " WHERE dialog_id = ? AND client_message_id = ?"),
                {static_cast<std::int64_t>(state), dialogId, clientMessageId});
}

void LocalDb::deletePendingMessage(const QString& dialogId, const QString& clientMessageId) {
    _db.execute(QStringLiteral("DELETE FROM pending_messages"
                               " WHERE dialog_id = ? AND client_message_id = ?"),
                {dialogId, clientMessageId});
}

void LocalDb::upsertPendingUpload(const PendingUpload& upload) {
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO pending_uploads (%1)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(kPendingUploadColumns),
                {upload.uploadId, upload.localPath, upload.fileType, upload.fileSize,
                 orNull(upload.fileId), millisOrNull(upload.urlsIssuedAt),
                 chunksToString(upload.missingChunks), sqlBool(upload.uploadDone), upload.key,
                 upload.iv, orNull(upload.bookmark), upload.name, orNull(upload.checksum),
                 sqlBool(upload.isTemporaryCopy)});
}

std::optional<PendingUpload> LocalDb::getPendingUpload(const QString& uploadId) {
    const auto rows = _db.query(QStringLiteral("SELECT %1 FROM pending_uploads WHERE upload_id = ?")
                                    .arg(kPendingUploadColumns),
                                {uploadId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return pendingUploadFromRow(rows.front());
}

std::vector<PendingUpload> LocalDb::getAllPendingUploads() {
    std::vector<PendingUpload> uploads;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT %1 FROM pending_uploads").arg(kPendingUploadColumns))) {
        uploads.push_back(pendingUploadFromRow(row));
    }
    return uploads;
}

void LocalDb::deletePendingUpload(const QString& uploadId) {
    _db.execute(QStringLiteral("DELETE FROM pending_uploads WHERE upload_id = ?"), {uploadId});
}

void LocalDb::putSourceFileLocation(const QString& fileId, const QString& localPath,
                                    const std::optional<QByteArray>& bookmark,
                                    const QDateTime& savedAt) {
    // Replacing the whole row resets the kind to its default, "full".
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO file_locations"
                               " (file_id, local_path, bookmark, saved_at, cache_basename)"
                               " VALUES (?, ?, ?, ?, NULL)"),
                {fileId, localPath, orNull(bookmark), savedAt.toMSecsSinceEpoch()});
}

void LocalDb::putCacheFileLocation(const QString& fileId, const QString& cacheBasename,
                                   const QDateTime& savedAt, FileLocationKind kind) {
    _db.execute(
        QStringLiteral("INSERT OR REPLACE INTO file_locations"
                       " (file_id, local_path, bookmark, saved_at, cache_basename, kind)"
                       " VALUES (?, '', NULL, ?, ?, ?)"),
        {fileId, savedAt.toMSecsSinceEpoch(), cacheBasename, FileLocationKinds::wireName(kind)});
}

std::optional<FileLocationRow> LocalDb::getFileLocationRow(const QString& fileId) {
    const auto rows = _db.query(
        QStringLiteral("SELECT %1 FROM file_locations WHERE file_id = ?").arg(kFileLocationColumns),
        {fileId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return fileLocationFromRow(rows.front());
}

std::map<QString, FileLocationRow> LocalDb::getAllFileLocationRows() {
    std::map<QString, FileLocationRow> locations;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT %1 FROM file_locations").arg(kFileLocationColumns))) {
        locations.emplace(row.text(QStringLiteral("file_id")), fileLocationFromRow(row));
    }
    return locations;
}

void LocalDb::deleteFileLocation(const QString& fileId) {
    _db.execute(QStringLiteral("DELETE FROM file_locations WHERE file_id = ?"), {fileId});
}

void LocalDb::putFileUrl(const QString& fileId, const QString& url, const QDateTime& issuedAt) {
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO file_url_cache (file_id, url, issued_at)"
                               " VALUES (?, ?, ?)"),
                {fileId, url, issuedAt.toMSecsSinceEpoch()});
}

std::map<QString, CachedFileUrl> LocalDb::getAllFileUrls() {
    std::map<QString, CachedFileUrl> urls;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT file_id, url, issued_at FROM file_url_cache"))) {
        urls.emplace(row.text(QStringLiteral("file_id")),
                     CachedFileUrl{
                         row.text(QStringLiteral("url")),
                         QDateTime::fromMSecsSinceEpoch(row.integer(QStringLiteral("issued_at")))});
    }
    return urls;
}

void LocalDb::deleteFileUrl(const QString& fileId) {
    _db.execute(QStringLiteral("DELETE FROM file_url_cache WHERE file_id = ?"), {fileId});
}

void LocalDb::clearFileUrlCache() {
    _db.exec(QStringLiteral("DELETE FROM file_url_cache"));
}

} // namespace tovik::db
