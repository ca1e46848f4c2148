#pragma once

#include "app/core/db/file_records.h"
#include "app/core/db/pending_records.h"
#include "app/core/files/download_gate.h"
#include "app/core/files/upload_types.h"
#include "app/core/http/http_client.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/timers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace proto {
enum class FileType : std::int64_t;
}

namespace vexo {
class XCrypto;
}

namespace tovik {

class TovikClient;
class DownloadJob;
class FileController;
class HostResolver;
class UploadJob;
namespace db {
class LocalDb;
}

struct FileServiceSettings {
    // The client of the part PUTs, the downloads and the DNS-over-HTTPS look-up: plain http only
    // to loopback in the local environment, extra trusted roots in tests.
    HttpClientSettings http;
    // The DNS-over-HTTPS resolver asked when the system resolver cannot find a file host; it
    // answers GET https://<host>/resolve?name=...&type=A in JSON. Empty: none is asked.
    QString dohHost;
    // The system resolver: host -> address text; empty for QHostInfo. Tests put their own.
    std::function<QCoro::Task<QString>(QString host)> systemResolver;
    // Where the transfer console lines go; empty for standard error.
    std::function<void(const QString& line)> console;
    // Folders besides the uploads folder and the application cache root whose files belong to
    // the program, so that upload sources found there may be moved and deleted (the private
    // temporary root).
    QStringList ownedFolders;
    // Where the encrypted staging copies of uploads are written (a folder of the private
    // temporary root); empty: the uploads folder.
    QString stagingFolder;
    // The range encryption of staging copies; empty for one without a host (in process).
    vexo::XCrypto* crypto = nullptr;
    // A transfer that moves no byte for this long fails.
    std::chrono::milliseconds stallLimit{std::chrono::seconds(60)};
    // Refusals (403, 404) of a drive's parts that roll it back before the drive fails.
    int maxRollBacks = 3;
};

// The named arguments of `persistUploadRow`.
struct UploadRegistration {
    QString uploadId;
    QString source;
    proto::FileType fileType;
    QString name;
    QByteArray key;
    QByteArray iv;
    std::optional<QByteArray> bookmark;
    std::optional<bool> isTemporaryCopy;
    std::function<bool()> isCancelled;
};

// Everything of one account that moves files between the service and the disk. The transfers
// themselves are jobs (UploadJob, DownloadJob); the service keeps the registry of the running
// ones (one per file), the download slot, the upload rows and folders, the shared file cache with
// its URL cache and sweep, and the per-file state that views watch. It runs on the event loop;
// jobs note `_generation` when they start and record nothing when `clear` has raised it since.
class FileService : public vexo::HasWeak {
public:
    FileService(TovikClient& client, db::LocalDb& db, vexo::ValueEmitter<QString>& primaryHost,
                FileServiceSettings settings = {});
    ~FileService();
    FileService(const FileService&) = delete;
    FileService& operator=(const FileService&) = delete;

    // ---- locations and the cache ----
    std::optional<db::FileLocation> fileLocation(const QString& fileId);
    QCoro::Task<std::optional<QString>> cachedFilePath(QString fileId);
    // Forgets where the file lies (a cached copy that cannot be decoded) so it is fetched again.
    void invalidateLocation(const QString& fileId);
    static QString cacheRelativePath(const QString& fileId, const QString& fileName);
    // Loads the download URL cache and starts resolving the cache root.
    void hydrateFromDb();
    // Forgets the memory caches, starts a new generation and drops every transfer under way:
    // downloads are closed at once, upload drives stop at their next check; their rows stay.
    void clear();
    // After the account's database went: sweeps the temporary copies (picks, captures, drawings,
    // drops) of what no other account's queue reads, and deletes the staging folder; the file
    // cache stays.
    QCoro::Task<void> wipeCacheOnLogout();
    void dispose();

    // ---- uploads ----
    // Starts a drive of the registered upload, or joins the one running for it.
    QCoro::Task<UploadResult> retryUpload(QString uploadId);
    // The upload's progress, made on first use at (needsUploadFiles, 0, 0). Cancelling the upload
    // disposes it; a later call makes a new one.
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>> watchUpload(const QString& uploadId);
    // Registers a source for upload without starting it.
    QCoro::Task<void> persistUploadRow(UploadRegistration registration);
    // Writes `bytes` to the uploads folder, makes a key and IV and drives the upload to its end.
    QCoro::Task<UploadBytesResult> uploadBytes(QByteArray bytes, proto::FileType fileType,
                                               QString name, QString uploadId,
                                               std::function<bool()> isCancelled = {});
    // Cancels the upload and deletes everything it left behind; the service is not told.
    QCoro::Task<void> cancelUpload(QString uploadId);
    // The start-up sweep of upload rows and files that no queued message needs. Drives wait for
    // it, so that it never deletes a staging copy in use.
    QCoro::Task<void> hydratePendingUploads();

    // ---- downloads ----
    // A body longer than `maxBytes` (or announced longer) fails the download; see
    // `DownloadRequest::maxBytes`.
    std::shared_ptr<DownloadJob>
    downloadFile(QString fileId, QByteArray checksum, QByteArray iv, QByteArray key,
                 QString fileName, std::int64_t priority,
                 db::FileLocationKind kind = db::FileLocationKind::full,
                 std::optional<std::int64_t> maxBytes = std::nullopt);
    QCoro::Task<QString> getFileUrl(QString fileId);
    void evictFileUrl(const QString& fileId);

    // ---- the cache sweep ----
    // One sweep 15 s from now.
    void scheduleBootCacheEviction();
    // Deletes temporary download files older than 10 minutes in the folders of cached files.
    QCoro::Task<void> evictCacheIfNeeded();

    // ---- per-file state ----
    std::shared_ptr<FileController> fileController(const QString& fileId);
    // The file's location once it is on disk, downloading it when it is not.
    QCoro::Task<db::FileLocation> ensureFile(QString fileId, QByteArray checksum, QByteArray iv,
                                             QByteArray key, QString fileName,
                                             std::int64_t priority,
                                             db::FileLocationKind kind = db::FileLocationKind::full,
                                             std::optional<std::int64_t> maxBytes = std::nullopt);

    // The path of an upload's staging copy, and of a source the service keeps itself.
    QString stagingPathFor(const QString& uploadId) const;
    QString ownedSourcePathFor(const QString& uploadId) const;
    const QString& uploadsFolder() const { return _uploads; }
    const QString& stagingFolder() const { return _staging; }
    std::int64_t generation() const { return _generation; }

private:
    // Throws FileServiceGone once the service behind `service` died (after an await).
    static void throwIfGone(const vexo::Weak<FileService>& service);

    friend class DownloadJob;
    friend class UploadJob;
    friend class FileController;
    struct EnsureRequest;

    // locations and the cache
    std::optional<db::FileLocation> resolveFileLocation(const QString& fileId);
    void notifyFileLocation(const QString& fileId);
    QString getFileCacheDir();
    void warmCacheDir();
    void deleteCachedFile(const QString& fileId);
    static void deleteDirSafe(const QString& path);
    void onHostSuffixChanged();
    void console(const QString& line) const;
    bool isOwnedPath(const QString& path) const;
    QString cachePathForUpload(const QString& fileId, const QString& name);

    // the registry of upload jobs, registration and the uploads folder
    QCoro::Task<UploadResult> startUploadJob(const QString& uploadId);
    // A job hands itself back here once its result is settled.
    void uploadJobEnded(const UploadJob& job);
    void deleteStaging(const QString& uploadId);
    bool isEphemeralUploadSource(const QString& path) const;
    bool isSynthStagingPath(const QString& path) const;
    QCoro::Task<QString> stageEphemeralSource(QString uploadId, QString source,
                                              bool isTemporaryCopy);
    static void reapDropTempDir(const QString& path);
    QCoro::Task<UploadResult> enqueueDrive(proto::FileType fileType, QByteArray iv, QByteArray key,
                                           QString localPath, QString name, std::int64_t size,
                                           QString uploadId);
    // The steps of the start-up sweep. What queued sends still read: the files their upload rows
    // name, and their sources (the files and drawings a send is made from again), those of the
    // device's other accounts included, whose temporary folders are the same.
    struct QueuedFiles {
        std::set<QString> uploadIds;
        std::set<QString> sources;
        std::set<QString> all;
    };
    QueuedFiles filesOfQueuedSends(const std::vector<PendingUpload>& rows);
    // The sources of what the device's other accounts have queued.
    QueuedFiles otherAccountsSources() const;
    void sweepUploadFolders(const std::vector<PendingUpload>& rows,
                            const std::set<QString>& running, const QueuedFiles& queued);
    void dropUnqueuedUploads(const std::vector<PendingUpload>& rows,
                             const std::set<QString>& running, const QueuedFiles& queued);
    // The picker's copies, the camera's captures, the compose page's photos and drawings and the
    // drops that no queued send reads: what a closed page or an ended program left behind.
    static void sweepTemporaryCopies(const QueuedFiles& queued);

    // the URL cache of downloads
    QCoro::Task<QString> resolveHost(QString host);
    // A wrong checksum drops the URL, unless it keeps happening with fresh ones.
    void noteChecksumMismatch(const QString& fileId);
    bool commitDownloadedFile(const QString& target, const QString& fileId, std::int64_t generation,
                              db::FileLocationKind kind, const QString& tmpPath);
    void watchEnsure(std::shared_ptr<DownloadJob> download, std::shared_ptr<EnsureRequest> request,
                     vexo::Promise<db::FileLocation> completer);

    // cache sweep
    bool sweepIfOrphanTmp(const QString& path, const QDateTime& sweepStart,
                          const QString& cacheBasename) const;

    TovikClient& _client;
    db::LocalDb& _db;
    vexo::ValueEmitter<QString>& _primaryHost;
    FileServiceSettings _settings;
    QString _uploads;
    QString _staging;
    std::shared_ptr<HttpClient> _http;
    std::unique_ptr<vexo::XCrypto> _ownCrypto;
    vexo::XCrypto* _crypto;
    std::unique_ptr<HostResolver> _resolver;
    vexo::Logger _log{QStringLiteral("files")};
    std::map<QString, db::CachedFileUrl> _urlCache;
    std::map<QString, QString> _hostCache;
    // The running jobs, one per file.
    std::map<QString, std::shared_ptr<DownloadJob>> _downloads;
    std::map<QString, int> _checksumMismatches;
    std::int64_t _generation = 0;
    DownloadGate _downloadGate;
    std::map<QString, std::shared_ptr<vexo::ValueEmitter<UploadProgress>>> _uploadProgress;
    std::map<QString, std::shared_ptr<UploadJob>> _uploadJobs;
    std::optional<QString> _cacheDir;
    std::optional<vexo::Promise<void>> _cacheDirReady;
    std::map<QString, std::shared_ptr<FileController>> _controllers;
    bool _evicting = false;
    vexo::TimerPtr _bootEvictionTimer;
    // Drives start only once the start-up sweep has let go of the uploads folder.
    vexo::Promise<void> _uploadSweepDone;
    bool _uploadSweepStarted = false;
    vexo::Unsubscribe _unsubscribeHost;
};

} // namespace tovik
