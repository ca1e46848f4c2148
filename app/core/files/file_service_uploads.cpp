// The uploads as FileService keeps them: the registry of running upload jobs (one per upload),
// the registration of sources, cancellation and the start-up sweep of the uploads folder.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/file_io.h"
#include "app/core/files/file_service.h"
#include "app/core/files/upload_job.h"
#include "app/core/platform/data_roots.h"
#include "app/core/platform/private_temp_root.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/error_report.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace tovik {
namespace {

// The view carries its own length and need not end in a zero byte, so the size is passed along
// with the data.
QString fileTypeName(proto::FileType type) {
    const std::string_view name = proto::enumName(type);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The fields not set here keep their defaults. isTemporaryCopy matters long after registration:
// cancelUpload and the start-up sweep read it to decide whether the file at localPath may be
// deleted along with the row.
PendingUpload initialRow(QString uploadId, QString localPath, std::optional<QByteArray> bookmark,
                         QString fileType, std::int64_t size, QByteArray key, QByteArray iv,
                         QString name, bool isTemporaryCopy) {
    PendingUpload row;
    row.uploadId = std::move(uploadId);
    row.localPath = std::move(localPath);
    row.bookmark = std::move(bookmark);
    row.fileType = std::move(fileType);
    row.fileSize = size;
    row.key = std::move(key);
    row.iv = std::move(iv);
    row.name = std::move(name);
    row.isTemporaryCopy = isTemporaryCopy;
    return row;
}

} // namespace

std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
FileService::watchUpload(const QString& uploadId) {
    // Indexing adds an empty pointer for an unknown id, which is filled at once. A caller may
    // therefore watch an upload before it is registered, and later callers share the same emitter
    // until cancelUpload disposes of it.
    auto& emitter = _uploadProgress[uploadId];
    if (!emitter) {
        emitter = std::make_shared<vexo::ValueEmitter<UploadProgress>>(
            UploadProgress{UploadPhase::needsUploadFiles, 0, 0});
    }
    return emitter;
}

// ---- the registry of running jobs ----

QCoro::Task<UploadResult> FileService::retryUpload(QString uploadId) {
    // A second request joins the running job instead of starting another one that would work on
    // the same files.
    if (const auto running = _uploadJobs.find(uploadId); running != _uploadJobs.end()) {
        // The copy keeps the job alive across the wait: uploadJobEnded may erase the registry
        // entry meanwhile, which would leave the iterator dangling.
        const std::shared_ptr<UploadJob> joined = running->second;
        co_return co_await joined->result();
    }
    auto started = startUploadJob(uploadId);
    co_return co_await std::move(started);
}

// A plain function, not a coroutine: the job is registered and started by the time it returns.
// Registration comes before start(), so uploadJobEnded finds the entry even for a job that ends at
// once. An older job under the same id is replaced without being cancelled.
QCoro::Task<UploadResult> FileService::startUploadJob(const QString& uploadId) {
    auto job = std::make_shared<UploadJob>(*this, uploadId);
    _uploadJobs.insert_or_assign(uploadId, job);
    job->start();
    return job->result();
}

// The address is compared as well as the id: a job that insert_or_assign has replaced must not
// remove its successor. The registry may hold the last reference, so the job must not be used
// after the erase.
void FileService::uploadJobEnded(const UploadJob& job) {
    if (const auto entry = _uploadJobs.find(job.uploadId());
        entry != _uploadJobs.end() && entry->second.get() == &job) {
        _uploadJobs.erase(entry);
    }
}

void FileService::deleteStaging(const QString& uploadId) {
    const QString staging = stagingPathFor(uploadId);
    if (QFileInfo::exists(staging)) {
        QFile::remove(staging);
    }
}

// ---- registration ----

QCoro::Task<QString> FileService::stageEphemeralSource(QString uploadId, QString source,
                                                       bool isTemporaryCopy) {
    // The target follows from the upload id, so staging the same upload again lands on the same
    // path.
    const QString target = ownedSourcePathFor(uploadId);
    // Only the program's own files are moved; anything else is copied and left where it was.
    if (isTemporaryCopy && isOwnedPath(source)) {
        // QFile::rename does not overwrite, so a file left at the target by an earlier attempt
        // would make the move fail.
        QFile::remove(target);
        if (!QFile::rename(source, target)) {
            throw FileFailure(FileError::cannotMove, target);
        }
        // The moved file may have been the last one in its drop folder.
        reapDropTempDir(source);
    } else {
        auto copied = files::copyFile(source, target);
        co_await std::move(copied);
    }
    co_return target;
}

// Removes the folder a dropped file was moved out of, once it is empty. For
// "/t/vexo_drops/7/a.png" that is "/t/vexo_drops/7"; a path without "/vexo_drops/" in it is left
// alone.
void FileService::reapDropTempDir(const QString& path) {
    static const QString drops = QStringLiteral("/vexo_drops/");
    if (!path.contains(drops)) {
        return;
    }
    const QString parent = QFileInfo(path).absolutePath();
    // The added slash lets the drops folder itself match: the parent of "/t/vexo_drops/a.png" is
    // "/t/vexo_drops", which passes only as "/t/vexo_drops/".
    if (!(parent + u'/').contains(drops)) {
        return;
    }
    const QDir folder(parent);
    if (folder.exists() && folder.isEmpty()) {
        QDir().rmdir(parent);
    }
}

// Writes the row of an upload but starts no job; retryUpload can start one later from the id. A
// source that may vanish is first staged under the upload's own path, so the row never depends on
// it.
QCoro::Task<void> FileService::persistUploadRow(UploadRegistration registration) {
    const auto self = vexo::weak(this);
    const QFileInfo source(registration.source);
    if (!source.isFile()) {
        throw FileFailure(FileError::unreadable, registration.source);
    }
    // The size is read before staging, which may move the file away from this path.
    const std::int64_t size = source.size();
    const bool ephemeral = registration.isTemporaryCopy.value_or(false) ||
                           isEphemeralUploadSource(registration.source);
    QString path = registration.source;
    // A synth staging path is stored as it is, without another move or copy.
    if (ephemeral && !isSynthStagingPath(path)) {
        auto staged = stageEphemeralSource(registration.uploadId, registration.source,
                                           registration.isTemporaryCopy.value_or(false));
        path = co_await std::move(staged);
        // The service may have been destroyed while the file was copied, so this check has to come
        // before the next use of a member.
        throwIfGone(self);
    }
    // Cancellation can arrive during the staging. No row exists yet, so removing the owned file is
    // enough, and the call ends normally without a row.
    if (registration.isCancelled && registration.isCancelled()) {
        if (ephemeral && isOwnedPath(path)) {
            QFile::remove(path);
        }
        co_return;
    }
    // An ephemeral source gets no bookmark and is marked as a temporary copy, which lets
    // cancellation and the sweep delete it. Other sources keep their path and bookmark.
    _db.upsertPendingUpload(initialRow(registration.uploadId, path,
                                       ephemeral ? std::nullopt : registration.bookmark,
                                       fileTypeName(registration.fileType), size, registration.key,
                                       registration.iv, registration.name, ephemeral));
}

// Puts the bytes in a file at the upload's own path, so that from there on they are driven like
// any other upload, and waits for the result. The returned key and iv are the ones stored in the
// row.
QCoro::Task<UploadBytesResult> FileService::uploadBytes(QByteArray bytes, proto::FileType fileType,
                                                        QString name, QString uploadId,
                                                        std::function<bool()> isCancelled) {
    const QString path = ownedSourcePathFor(uploadId);
    {
        // The inner block closes the file, and so flushes it, before the job or the removal below
        // touches the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            throw FileFailure(FileError::unwritable, uploadId);
        }
        file.setPermissions(files::kOwnerOnly);
    }
    // The callback is asked only here, before there is a row or a job; from then on cancelUpload
    // is the way to stop the upload.
    if (isCancelled && isCancelled()) {
        QFile::remove(path);
        throw UploadCancelled();
    }
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray iv = crypto::randomBytes(16);
    auto driven = enqueueDrive(fileType, iv, key, path, name, bytes.size(), uploadId);
    const UploadResult result = co_await std::move(driven);
    co_return UploadBytesResult{result.checksum, result.fileId, iv, key};
}

QCoro::Task<UploadResult> FileService::enqueueDrive(proto::FileType fileType, QByteArray iv,
                                                    QByteArray key, QString localPath, QString name,
                                                    std::int64_t size, QString uploadId) {
    // The job receives only the service and the id, so the row with the key, path and size has to
    // be stored before it starts. The final true marks the file as a temporary copy that may be
    // deleted with the row.
    _db.upsertPendingUpload(initialRow(uploadId, localPath, std::nullopt, fileTypeName(fileType),
                                       size, key, iv, name, true));
    return startUploadJob(uploadId);
}

// ---- cancellation ----

QCoro::Task<void> FileService::cancelUpload(QString uploadId) {
    const auto self = vexo::weak(this);
    if (const auto running = _uploadJobs.find(uploadId); running != _uploadJobs.end()) {
        // Held across the wait, because the registry entry may be erased as the job ends.
        const std::shared_ptr<UploadJob> job = running->second;
        job->cancel();
        // Waiting lets the job finish before its file and row are removed under it. Its outcome
        // does not matter here, so a failure is swallowed; the check for a destroyed service stays
        // outside the try so that it still reaches the caller.
        try {
            co_await job->result();
        } catch (...) {
        }
        throwIfGone(self);
    }
    // The row is read only after the wait, since the job may have changed it until then, for
    // instance by setting fileId.
    if (const auto row = _db.getPendingUpload(uploadId)) {
        // Both conditions are needed: the file must be a temporary copy or an ephemeral source,
        // and must also lie in an owned place. A file the user picked from elsewhere stays.
        if ((row->isTemporaryCopy || isEphemeralUploadSource(row->localPath)) &&
            isOwnedPath(row->localPath)) {
            QFile::remove(row->localPath);
        }
        if (row->fileId) {
            deleteCachedFile(*row->fileId);
        }
        _db.deletePendingUpload(uploadId);
    }
    // Done even without a row, as a staging copy can be left behind on its own.
    deleteStaging(uploadId);
    if (const auto emitter = _uploadProgress.find(uploadId); emitter != _uploadProgress.end()) {
        // Watchers share the emitter, so erasing the entry alone would not tell them that it has
        // ended.
        emitter->second->dispose();
        _uploadProgress.erase(emitter);
    }
}

// ---- the start-up sweep ----

QCoro::Task<void> FileService::hydratePendingUploads() {
    // The body never suspends, so no job can start or end on this thread between the snapshot of
    // running jobs and the deletions that rely on it.
    _uploadSweepStarted = true;
    std::optional<QueuedFiles> queued;
    try {
        const std::vector<PendingUpload> rows = _db.getAllPendingUploads();
        // Set only once both the rows and the message queues have been read. If a later step
        // throws, the temporary copies can still be swept with this complete list.
        queued = filesOfQueuedSends(rows);
        // Drives that started before the sweep keep their files and rows.
        std::set<QString> running;
        for (const auto& [id, job] : _uploadJobs) {
            running.insert(id);
        }
        // This step spares the uploads-folder files of all rows; the next one deletes the files of
        // rows that no message or job needs, together with those rows.
        sweepUploadFolders(rows, running, *queued);
        dropUnqueuedUploads(rows, running, *queued);
    } catch (...) {
        console(QStringLiteral("[files] hydratePendingUploads skipped: %1")
                    .arg(vexo::errorText(std::current_exception())));
    }
    // Without the queue's rows nothing tells what a send still reads: the folders stay as they
    // are until the next sweep.
    if (queued) {
        sweepTemporaryCopies(*queued);
    }
    // Completed after a skipped sweep too, so that a waiter is not held up forever.
    _uploadSweepDone.complete();
    co_return;
}

// Collects what must survive the sweep. The sources are files that queued messages read, while the
// full set also holds the path of every row. They are kept apart because a row's own path must not
// count as a reason to keep its file in dropUnqueuedUploads.
FileService::QueuedFiles FileService::filesOfQueuedSends(const std::vector<PendingUpload>& rows) {
    QueuedFiles queued;
    for (const auto& row : rows) {
        // Paths are compared as strings, so they are normalised first: "/a//b/../c.png" becomes
        // "/a/c.png".
        queued.all.insert(QDir::cleanPath(row.localPath));
    }
    for (const auto& queue : _db.getAllPendingMessages()) {
        for (const auto& message : queue.messages) {
            if (message.uploadId) {
                queued.uploadIds.insert(*message.uploadId);
            }
            if (message.source) {
                for (const QString& file : message.source->files()) {
                    queued.sources.insert(QDir::cleanPath(file));
                }
            }
        }
    }
    // Queues of other accounts count as well, since a file they still have to send may lie in a
    // folder swept here.
    const QueuedFiles others = otherAccountsSources();
    queued.sources.insert(others.sources.begin(), others.sources.end());
    queued.all.insert(queued.sources.begin(), queued.sources.end());
    return queued;
}

// Only the files matter to the caller, so uploadIds stays empty.
FileService::QueuedFiles FileService::otherAccountsSources() const {
    QueuedFiles queued;
    for (const QString& file : _db.filesOfOtherAccountsQueues()) {
        queued.sources.insert(QDir::cleanPath(file));
    }
    queued.all = queued.sources;
    return queued;
}

void FileService::sweepUploadFolders(const std::vector<PendingUpload>& rows,
                                     const std::set<QString>& running, const QueuedFiles& queued) {
    std::set<QString> kept = queued.sources;
    // The slash keeps a sibling out: with "/d/up" as the folder, "/d/up2/x" does not match
    // "/d/up/".
    const QString prefix = _uploads + u'/';
    for (const auto& row : rows) {
        if (row.localPath.startsWith(prefix)) {
            kept.insert(row.localPath);
        }
    }
    // A running job may have no row in the snapshot, so its source and staging copy are kept by
    // id.
    for (const QString& id : running) {
        kept.insert(ownedSourcePathFor(id));
        kept.insert(stagingPathFor(id));
    }
    QDirIterator listing(_uploads, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (listing.hasNext()) {
        const QString path = listing.next();
        if (!kept.contains(path)) {
            QFile::remove(path);
        }
    }
    // When staging falls back to the uploads folder, the loop above has already covered it.
    if (_staging != _uploads) {
        // Staging copies are made again by the next drive.
        QDirIterator staged(_staging,
                            QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        while (staged.hasNext()) {
            const QString path = staged.next();
            if (!kept.contains(path)) {
                QFile::remove(path);
            }
        }
    }
}

// Deletes each row that neither a queued message nor a running job names. Its file goes too only
// if it is a temporary copy or lies in the uploads folder, is owned, and is not the source of a
// queued message.
void FileService::dropUnqueuedUploads(const std::vector<PendingUpload>& rows,
                                      const std::set<QString>& running, const QueuedFiles& queued) {
    const QString prefix = _uploads + u'/';
    for (const auto& row : rows) {
        if (queued.uploadIds.contains(row.uploadId) || running.contains(row.uploadId)) {
            continue;
        }
        if ((row.isTemporaryCopy || row.localPath.startsWith(prefix)) &&
            isOwnedPath(row.localPath) &&
            !queued.sources.contains(QDir::cleanPath(row.localPath))) {
            QFile::remove(row.localPath);
        }
        // The row goes even when its file stays: a message may still read the file without needing
        // this upload.
        _db.deletePendingUpload(row.uploadId);
    }
}

namespace {

// Deletes the files directly in `folder` that `kept` does not name; links are deleted, never
// followed.
void sweepFiles(const QString& folder, const std::set<QString>& kept,
                QDirIterator::IteratorFlags walk = QDirIterator::NoIteratorFlags) {
    QDirIterator files(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       walk);
    while (files.hasNext()) {
        const QString path = files.next();
        // The kept paths must already be cleaned, as filesOfQueuedSends does, or a needed file
        // would not be recognised.
        if (!kept.contains(QDir::cleanPath(path))) {
            QFile::remove(path);
        }
    }
}

// The drops: loose files, and a folder per dropped picture or packed folder, swept with
// everything in it and removed once empty. The share host's own folders ("share-..."), which it
// sweeps itself while no share holds them, are left alone.
void sweepDrops(const QString& drops, const std::set<QString>& kept) {
    sweepFiles(drops, kept);
    const QDir root(drops);
    // Links to folders are left out, so the walk stays inside the drops.
    const auto folders = QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot;
    for (const QString& name : root.entryList(folders)) {
        if (name.startsWith(QLatin1String("share-"))) {
            continue;
        }
        const QString job = root.filePath(name);
        sweepFiles(job, kept, QDirIterator::Subdirectories);
        // The folders are gathered before any is removed, so the walk does not run over a changing
        // tree. For "/d/7" holding "a/b" the paths have 2, 3 and 4 slashes, and the sort puts
        // "/d/7/a/b" first and "/d/7" last.
        QStringList emptied{job};
        QDirIterator below(job, folders, QDirIterator::Subdirectories);
        while (below.hasNext()) {
            emptied.push_back(below.next());
        }
        // The deepest first, so that a folder emptied of its folders goes too.
        std::sort(emptied.begin(), emptied.end(),
                  [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
        for (const QString& path : std::as_const(emptied)) {
            QDir().rmdir(path); // only when empty
        }
    }
}

} // namespace

// The two parts have separate try blocks, so a refused temporary root does not undo or prevent the
// sweep of the picks. The kept set was gathered before rows were dropped, so a file named only by
// a dropped row can remain here until the next sweep.
void FileService::sweepTemporaryCopies(const QueuedFiles& queued) {
    try {
        const QString picks = QDir(appCacheRoot()).filePath(QStringLiteral("vexo_pick"));
        sweepFiles(picks, queued.all);
        QDir().rmdir(picks); // only when empty
    } catch (...) {
    }
    try {
        // The root checks each folder before it is listed: a link in its place is refused.
        const PrivateTempRoot root = PrivateTempRoot::open();
        sweepFiles(root.folder(PrivateTempRoot::kCompose), queued.all);
        sweepFiles(root.folder(PrivateTempRoot::kCamera), queued.all);
        sweepDrops(root.folder(PrivateTempRoot::kDrops), queued.all);
    } catch (...) {
    }
}

} // namespace tovik
