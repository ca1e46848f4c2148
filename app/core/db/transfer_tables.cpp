/*
 * Keeps queued messages, pending uploads, file locations and issued file URLs in the account's
 * SQLite tables. For messages and uploads, a writer binds values in the order of a shared column
 * list, and a reader selects the same list and rebuilds the struct by column name, so both sides
 * must change together. Absent optional values travel as NULL, times as epoch milliseconds, and a
 * message's video edits as one JSON text. A stored type or edit that cannot be decoded raises
 * FormatException, which reaches the caller except in the scan of other accounts' databases, where
 * it is caught.
 */
#include "app/core/db/id_lists.h"
#include "app/core/db/local_db.h"
#include "shared/net/format_exception.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tovik::db {
namespace {

// The INSERT binds its 13 values by position in this order, while the SELECTs read them back by
// name. Adding or moving a column here means changing the placeholders and the value list in
// upsertPendingMessage too.
const QString kPendingMessageColumns = QStringLiteral(
    "dialog_id, client_message_id, message_type, content, upload_id, created_at, state,"
    " enqueue_seq, poster, source_path, source_is_temporary_copy, source_bookmark,"
    " source_video_edit");

// These 14 names set the order of the values bound in upsertPendingUpload; pendingUploadFromRow
// looks them up by name.
const QString kPendingUploadColumns = QStringLiteral(
    "upload_id, local_path, file_type, file_size, file_id, urls_issued_at, missing_chunks,"
    " upload_done, key, iv, bookmark, name, checksum, is_temporary_copy");

// Used for reading alone: the two writers of file_locations spell out their own columns, because
// each fills a different set. file_id is here for getAllFileLocationRows, which needs it as the
// map key.
const QString kFileLocationColumns =
    QStringLiteral("file_id, cache_basename, local_path, bookmark, kind");

// An empty optional binds as NULL rather than as a default value, so the readers can tell "not
// set" from an empty text or blob.
template <typename T> SqlValue orNull(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

// Pairs with optionalTime. The instant is kept to the millisecond but the time zone is not: a time
// given in UTC comes back as the same instant in local time.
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

// NULL and empty text must stay apart here: NULL yields no set at all, while empty text yields a
// set with no members. Building a std::set also sorts the numbers and drops duplicates.
std::optional<std::set<std::int64_t>> chunksFromString(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    const auto numbers = parseDecimals(*text, "missing_chunks");
    return std::set<std::int64_t>(numbers.begin(), numbers.end());
}

// Checks the range before the cast, so a number outside 0 to `video` never becomes an enum value
// that later code cannot handle. A message without a known type cannot be rebuilt, hence the
// exception instead of a default.
PendingMessageType pendingTypeOf(std::int64_t index) {
    if (index < 0 || index > static_cast<std::int64_t>(PendingMessageType::video)) {
        throw proto::FormatException(
            QStringLiteral("message_type %1 is no kind of queued message").arg(index));
    }
    return static_cast<PendingMessageType>(index);
}

// More lenient than pendingTypeOf: a NULL, negative or too large ordinal becomes "no state", and
// the rest of the message still loads. The numbers stored are the enum's own, so reordering
// PendingSendState would change the meaning of existing rows.
std::optional<PendingSendState> sendStateOf(std::optional<std::int64_t> ordinal) {
    if (!ordinal || *ordinal < 0 ||
        *ordinal > static_cast<std::int64_t>(PendingSendState::WaitingForNetwork)) {
        return std::nullopt;
    }
    return static_cast<PendingSendState>(*ordinal);
}

// ---- a video's edits as its row keeps them ----

QJsonObject sizedJson(int width, int height) {
    return {{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

// Trims, crop and overlay are written only when set, and videoEditFromJson takes a missing key as
// "not set"; `muted` is written in either case. A muted video trimmed to start at 1.5 seconds,
// with nothing else edited, becomes {"muted":true,"trimStartMs":1500}.
QString videoEditToJson(const vexo::VideoEditValues& edit) {
    QJsonObject json;
    if (edit.trimStart) {
        json.insert(QStringLiteral("trimStartMs"), static_cast<qint64>(edit.trimStart->count()));
    }
    if (edit.trimEnd) {
        json.insert(QStringLiteral("trimEndMs"), static_cast<qint64>(edit.trimEnd->count()));
    }
    json.insert(QStringLiteral("muted"), edit.muted);
    if (edit.crop) {
        QJsonObject crop = sizedJson(edit.crop->outputWidth, edit.crop->outputHeight);
        QJsonArray transform;
        // The matrix is stored as a flat array in its own element order, and the reader fills it
        // by index, so this order is part of the stored format.
        for (const double value : edit.crop->transform) {
            transform.append(value);
        }
        crop.insert(QStringLiteral("transform"), transform);
        json.insert(QStringLiteral("crop"), crop);
    }
    if (edit.overlay) {
        QJsonObject overlay = sizedJson(edit.overlay->width, edit.overlay->height);
        overlay.insert(QStringLiteral("path"), edit.overlay->path);
        json.insert(QStringLiteral("overlay"), overlay);
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// Marked noreturn so that the checks below can call it and carry on without a return of their own.
// The prefix names the column at fault in the message.
[[noreturn]] void badVideoEdit(const char* what) {
    throw proto::FormatException(QStringLiteral("source_video_edit: %1").arg(QLatin1String(what)));
}

// A missing key means that end is not trimmed. A key that is present must hold a number; even a
// JSON null is refused, as it is not a double.
std::optional<vexo::VideoEditValues::Millis> millisOf(const QJsonObject& json, const QString& key) {
    if (!json.contains(key)) {
        return std::nullopt;
    }
    const QJsonValue value = json.value(key);
    if (!value.isDouble()) {
        badVideoEdit("a trim that is not a number");
    }
    return vexo::VideoEditValues::Millis(value.toInteger());
}

// Unlike a trim, a size is required: a missing key gives an undefined value, which fails the same
// test as a wrong type and throws.
int sideOf(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isDouble()) {
        badVideoEdit("a size that is not a number");
    }
    return value.toInt();
}

vexo::VideoEditValues videoEditFromJson(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Both tests are needed: a text such as [1,2] parses without error but is an array, not an
    // object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        badVideoEdit("not a JSON object");
    }
    const QJsonObject json = document.object();
    vexo::VideoEditValues edit;
    edit.trimStart = millisOf(json, QStringLiteral("trimStartMs"));
    edit.trimEnd = millisOf(json, QStringLiteral("trimEndMs"));
    // A missing or non-boolean value reads as false, so the sound is kept.
    edit.muted = json.value(QStringLiteral("muted")).toBool();
    if (json.contains(QStringLiteral("crop"))) {
        const QJsonObject crop = json.value(QStringLiteral("crop")).toObject();
        const QJsonArray transform = crop.value(QStringLiteral("transform")).toArray();
        vexo::VideoCropGeometry geometry;
        // The size is checked before the loop because `geometry.transform` has a fixed length and
        // is filled index by index. A missing or mistyped "transform" turns into an empty array,
        // so it is caught here as well.
        if (transform.size() != static_cast<qsizetype>(geometry.transform.size())) {
            badVideoEdit("a crop without its nine numbers");
        }
        for (std::size_t i = 0; i < geometry.transform.size(); ++i) {
            const QJsonValue value = transform.at(static_cast<qsizetype>(i));
            if (!value.isDouble()) {
                badVideoEdit("a crop that is not numbers");
            }
            geometry.transform[i] = value.toDouble();
        }
        geometry.outputWidth = sideOf(crop, QStringLiteral("width"));
        geometry.outputHeight = sideOf(crop, QStringLiteral("height"));
        edit.crop = geometry;
    }
    if (json.contains(QStringLiteral("overlay"))) {
        const QJsonObject overlay = json.value(QStringLiteral("overlay")).toObject();
        const QJsonValue path = overlay.value(QStringLiteral("path"));
        if (!path.isString()) {
            badVideoEdit("a drawing without its file");
        }
        edit.overlay =
            vexo::VideoDrawOverlay{path.toString(), sideOf(overlay, QStringLiteral("width")),
                                   sideOf(overlay, QStringLiteral("height"))};
    }
    return edit;
}

// source_path decides whether there is a source at all. When it is NULL the other three source
// columns are not looked at, which matches upsertPendingMessage writing false and NULLs there. The
// JSON is parsed last, so a bad edit throws and no half-read source is returned.
std::optional<PendingSource> pendingSourceFromRow(const SqlRow& row) {
    const auto path = row.optionalText(QStringLiteral("source_path"));
    if (!path) {
        return std::nullopt;
    }
    PendingSource source;
    source.path = *path;
    source.isTemporaryCopy = row.boolean(QStringLiteral("source_is_temporary_copy"));
    source.bookmark = row.optionalBlob(QStringLiteral("source_bookmark"));
    if (const auto edit = row.optionalText(QStringLiteral("source_video_edit"))) {
        source.videoEdit = videoEditFromJson(*edit);
    }
    return source;
}

// Inverse of upsertPendingMessage. An unknown type or an unreadable video edit throws out of here,
// so a caller reading many rows gets the exception and not a shortened list.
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
    message.source = pendingSourceFromRow(row);
    return message;
}

// Inverse of upsertPendingUpload. `missingChunks` has three cases to keep: absent, empty, and a
// set of chunk numbers.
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

// Treats empty text like NULL. putCacheFileLocation stores '' as the local path, and this turns it
// into "no path" for the reader.
std::optional<QString> nonEmptyText(const SqlRow& row, const QString& column) {
    auto text = row.optionalText(column);
    return text && !text->isEmpty() ? text : std::nullopt;
}

// The braces fill FileLocationRow by position, so the order here must follow the order of its
// fields. The row does not carry the file id.
FileLocationRow fileLocationFromRow(const SqlRow& row) {
    return {nonEmptyText(row, QStringLiteral("cache_basename")),
            nonEmptyText(row, QStringLiteral("local_path")),
            row.optionalBlob(QStringLiteral("bookmark")),
            FileLocationKinds::fromWire(row.optionalText(QStringLiteral("kind")))};
}

} // namespace

// Anything but "thumb" counts as `full`: NULL, an unknown word and "full" itself. An empty
// optional compares unequal to a string, so it needs no test of its own.
FileLocationKind FileLocationKinds::fromWire(const std::optional<QString>& name) {
    return name == QStringLiteral("thumb") ? FileLocationKind::thumb : FileLocationKind::full;
}

QString FileLocationKinds::wireName(FileLocationKind kind) {
    return kind == FileLocationKind::thumb ? QStringLiteral("thumb") : QStringLiteral("full");
}

// Both values go into one arg() call on purpose: it fills the markers in a single pass. With two
// chained calls, a "%2F" inside the url would be taken for the marker %2 and overwritten by the
// time.
QString CachedFileUrl::toString() const {
    return QStringLiteral("CachedFileUrl(url: %1, issuedAt: %2)")
        .arg(url, issuedAt.toString(Qt::ISODateWithMs));
}

// Replaces the whole row, so the message passed in must be complete: a field left unset overwrites
// what was stored. A message without a source stores NULL for path, bookmark and edit, and false
// for the temporary copy flag.
void LocalDb::upsertPendingMessage(const PendingMessage& message) {
    const std::optional<PendingSource>& source = message.source;
    _db.execute(
        QStringLiteral("INSERT OR REPLACE INTO pending_messages (%1)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(kPendingMessageColumns),
        {message.dialogId, message.clientMessageId, static_cast<std::int64_t>(message.type),
         message.content, orNull(message.uploadId), message.createdAt,
         message.state ? SqlValue(static_cast<std::int64_t>(*message.state)) : SqlValue(),
         message.enqueueSeq, orNull(message.poster), source ? SqlValue(source->path) : SqlValue(),
         sqlBool(source && source->isTemporaryCopy), source ? orNull(source->bookmark) : SqlValue(),
         source && source->videoEdit ? SqlValue(videoEditToJson(*source->videoEdit)) : SqlValue()});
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

// Oldest first by creation time; a dialog with nothing queued gives an empty vector.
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

// Groups the rows by dialog in one pass. Messages stay oldest first within a queue, and the queues
// are ordered by their oldest message: rows A1, B2, A3 give A with 1 and 3, then B with 2.
std::vector<PendingDialogQueue> LocalDb::getAllPendingMessages() {
    std::vector<PendingDialogQueue> queues;
    std::map<QString, std::size_t> indexOf;
    for (const auto& row : _db.query(QStringLiteral("SELECT %1 FROM pending_messages"
                                                    " ORDER BY created_at")
                                         .arg(kPendingMessageColumns))) {
        auto message = pendingMessageFromRow(row);
        // The map holds positions in `queues`, not pointers, because push_back may move the
        // elements. For a new dialog the current size is the index the queue is about to get, so
        // the push below must follow at once.
        auto [at, added] = indexOf.try_emplace(message.dialogId, queues.size());
        if (added) {
            queues.push_back({message.dialogId, {}});
        }
        queues[at->second].messages.push_back(std::move(message));
    }
    return queues;
}

// Touches the state column alone, leaving content, sequence number and source as stored. If the
// message has been deleted meanwhile, nothing matches and no row is created, which an upsert would
// do.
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

// Collects the files that the queues of other accounts in the same data folder still name: each
// source and, where there is one, its overlay drawing. Returns an empty list when `_file` is not
// set, as there is then no folder to scan.
QStringList LocalDb::filesOfOtherAccountsQueues() const {
    QStringList files;
    if (!_file) {
        return files;
    }
    // The wildcard below also lets through names such as account_old.db; this pattern demands
    // digits alone and captures them for the comparison with this account's uid.
    static const QRegularExpression accountDb(QStringLiteral("^account_(\\d+)\\.db$"));
    const QDir root(_file->dataRoot);
    for (const QString& name : root.entryList({QStringLiteral("account_*.db")}, QDir::Files)) {
        const auto match = accountDb.match(name);
        if (!match.hasMatch() || match.captured(1).toLongLong() == _file->uid) {
            continue;
        }
        // The try sits inside the loop, so a database that cannot be opened or read ends its own
        // turn and the next one is still visited. Files gathered from it before the failure stay
        // in the list.
        try {
            auto other = SqliteConnection::open(root.filePath(name), OpenMode::ReadOnly);
            if (other.userVersion() != kAccountSchemaVersion) {
                continue; // older ones kept no sources; newer ones are not ours to read
            }
            for (const auto& row : other.query(QStringLiteral("SELECT %1 FROM pending_messages"
                                                              " WHERE source_path IS NOT NULL")
                                                   .arg(kPendingMessageColumns))) {
                // A second, inner try limits a bad video edit to its row: the source path is still
                // reported and the following rows are still read. The dereference relies on the
                // query's filter, since pendingSourceFromRow returns nothing only for a NULL path.
                try {
                    files += pendingSourceFromRow(row)->files();
                } catch (const proto::FormatException&) {
                    files += row.text(QStringLiteral("source_path")); // its drawing is unknown
                }
            }
        } catch (const std::exception&) {
        }
    }
    return files;
}

// Also replaces the whole row, so a change to one field, such as the missing chunks, has to be
// saved with all the others filled in.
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

// Writes a location outside the cache: the path is set and cache_basename is NULL, the reverse of
// putCacheFileLocation.
void LocalDb::putSourceFileLocation(const QString& fileId, const QString& localPath,
                                    const std::optional<QByteArray>& bookmark,
                                    const QDateTime& savedAt) {
    // Replacing the whole row resets the kind to its default, "full".
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO file_locations"
                               " (file_id, local_path, bookmark, saved_at, cache_basename)"
                               " VALUES (?, ?, ?, ?, NULL)"),
                {fileId, localPath, orNull(bookmark), savedAt.toMSecsSinceEpoch()});
}

// Writes '' and not NULL as the local path; fileLocationFromRow reads that as absent. Any bookmark
// from an earlier source location goes with the replaced row.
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

// The key is read straight from the row, because FileLocationRow has no field for the file id.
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

// Stores the time of issue beside the url, so that readers get both in a CachedFileUrl. Nothing in
// this table's queries drops a url by age.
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

namespace tovik {

// The source comes first, then the overlay's picture if the video edit has one.
// filesOfOtherAccountsQueues relies on this to name both files.
QStringList PendingSource::files() const {
    QStringList named{path};
    if (videoEdit && videoEdit->overlay) {
        named.push_back(videoEdit->overlay->path);
    }
    return named;
}

} // namespace tovik
