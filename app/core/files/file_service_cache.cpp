// The sweep of the file cache, and the per-file controllers and `ensureFile` that views use.

#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_controller.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tovik {

// What `ensureFile` asks for, kept to ask again after a preemption.
struct FileService::EnsureRequest {
    // The request is shared by pointer between the watcher and its handler, so the same values
    // survive however many preemptions a single `ensureFile` call goes through.
    QString fileId;
    QByteArray checksum;
    QByteArray iv;
    QByteArray key;
    QString fileName;
    std::int64_t priority = 0;
    db::FileLocationKind kind = db::FileLocationKind::full;
    std::optional<std::int64_t> maxBytes;
};

namespace {

constexpr auto kBootSweepDelay = std::chrono::seconds(15);
constexpr qint64 kOrphanAgeSeconds = 600;

} // namespace

// ---- the sweep ----

void FileService::scheduleBootCacheEviction() {
    // The callback uses a bare `this`, so the timer handle lives in a member and must not outlast
    // the service.
    _bootEvictionTimer = vexo::timers().oneShot(kBootSweepDelay, [this] {
        _bootEvictionTimer.reset(); // allowed from inside its own callback
        vexo::detach(evictCacheIfNeeded());
    });
}

// Walks the cache root, one folder per encoded file id, and hands each plain file to
// `sweepIfOrphanTmp`. The body has no suspension point, so the calling thread is busy until the
// last folder is done.
QCoro::Task<void> FileService::evictCacheIfNeeded() {
    if (_evicting) {
        co_return; // dropped, not queued
    }
    _evicting = true;
    try {
        const QString root = getFileCacheDir();
        std::map<QString, QString> basenameByFolder;
        // Rows without a cache basename add nothing here, so their folders are skipped below. The
        // key is the encoded id because it is compared with folder names on disk.
        for (const auto& [fileId, row] : _db.getAllFileLocationRows()) {
            if (row.cacheBasename) {
                basenameByFolder[files::encodeFileId(fileId)] = *row.cacheBasename;
            }
        }
        // One instant serves the whole sweep, so a slow walk does not make later files look older
        // than earlier ones.
        const QDateTime sweepStart = vexo::clock().now();
        const QDir rootDir(root);
        for (const QFileInfo& folder :
             rootDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Following a link could lead the sweep to delete files outside the cache.
            if (folder.isSymLink()) {
                continue;
            }
            const auto noted = basenameByFolder.find(folder.fileName());
            // A folder with no recorded file is left alone. A first download is in that state
            // until its commit writes the row.
            if (noted == basenameByFolder.end()) {
                continue;
            }
            for (const QFileInfo& file :
                 QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
                if (file.isSymLink()) {
                    continue;
                }
                sweepIfOrphanTmp(file.absoluteFilePath(), sweepStart, noted->second);
            }
        }
    } catch (...) {
        // Nothing is rethrown: the callers detach this task, and control has to reach the reset
        // below, or every later sweep would be dropped.
        console(QStringLiteral("[cache] eviction failed: %1")
                    .arg(vexo::errorText(std::current_exception())));
    }
    _evicting = false;
}

// The result says whether the name is that of a temporary file, not whether it was deleted: one
// that is too young, or that could not be removed, also gives true.
bool FileService::sweepIfOrphanTmp(const QString& path, const QDateTime& sweepStart,
                                   const QString& cacheBasename) const {
    const QFileInfo file(path);
    // This test must come before the suffix test. A committed file may itself be called
    // `notes.tmp`, and would otherwise be deleted once it was ten minutes old.
    if (file.fileName() == cacheBasename) {
        return false; // the committed file, whatever its name
    }
    // These are the two names a download writes: for `a.pdf`, the plain `a.pdf.tmp` and the
    // encrypted `a.pdf.tmp.enc`.
    if (!path.endsWith(QStringLiteral(".tmp")) && !path.endsWith(QStringLiteral(".tmp.enc"))) {
        return false;
    }
    // Temporary files of a download still under way are younger than ten minutes.
    const QDateTime modified = file.lastModified();
    // A file modified exactly 600 seconds before the sweep goes, one at 599 stays. A modification
    // time in the future gives a negative age, so that file stays too.
    if (modified.isValid() && modified.secsTo(sweepStart) >= kOrphanAgeSeconds) {
        const qint64 size = file.size();
        if (QFile::remove(path)) {
            // The folder names the file id; the file's own name came from its sender.
            console(QStringLiteral("[cache] cleared an orphan temporary file of %1 (%2 bytes)")
                        .arg(file.dir().dirName(), QString::number(size)));
        }
    }
    return true;
}

// ---- per-file state ----

std::shared_ptr<FileController> FileService::fileController(const QString& fileId) {
    // `slot` is a reference into the map, so filling it below also registers the new controller.
    auto& slot = _controllers[fileId];
    if (!slot) {
        slot = std::make_shared<FileController>(*this, fileId);
        slot->_state = slot->computeState();
    }
    const auto controller = slot;
    // Each call counts one more holder, whether the controller is new or was already there.
    controller->acquire();
    return controller;
}

// Starts or joins a download and waits on a promise that `watchEnsure` settles. A preemption is
// not reported to the caller: the wait simply goes on across the repeated request.
QCoro::Task<db::FileLocation> FileService::ensureFile(QString fileId, QByteArray checksum,
                                                      QByteArray iv, QByteArray key,
                                                      QString fileName, std::int64_t priority,
                                                      db::FileLocationKind kind,
                                                      std::optional<std::int64_t> maxBytes) {
    vexo::Promise<db::FileLocation> located;
    const auto request = std::make_shared<EnsureRequest>(
        EnsureRequest{fileId, checksum, iv, key, fileName, priority, kind, maxBytes});
    watchEnsure(downloadFile(fileId, checksum, iv, key, fileName, priority, kind, maxBytes),
                request, located);
    co_return co_await located.result();
}

void FileService::watchEnsure(std::shared_ptr<DownloadJob> download,
                              std::shared_ptr<EnsureRequest> request,
                              vexo::Promise<db::FileLocation> completer) {
    // The handler can outlive the service, so it has to test `self` before it uses any member
    // through `this`.
    const auto self = vexo::weak(this);
    // The handler needs a function that exists only once `subscribe` has returned. The shared
    // holder lets it be filled in afterwards for every copy of the handler.
    auto unsubscribe = std::make_shared<vexo::Unsubscribe>();
    // The handler holds the download until it stops listening; the reference that
    // `downloadFile` took is never given back, so other holders cannot stop it.
    auto handler = [this, self, download, request, completer, unsubscribe]() mutable {
        const auto stopListening = [unsubscribe] {
            // The holder is emptied before the call, so a second or nested stop does nothing.
            if (const auto stop = std::exchange(*unsubscribe, nullptr)) {
                stop();
            }
        };
        switch (download->status()) {
        case FileDownloadStatus::downloading:
            return;
        case FileDownloadStatus::done:
            if (!completer.isCompleted()) {
                // If the service is gone, or the file has no location despite the finished
                // download, the caller gets `noLocation`.
                const auto location = self ? resolveFileLocation(request->fileId) : std::nullopt;
                if (location) {
                    completer.complete(*location);
                } else {
                    completer.fail(std::make_exception_ptr(
                        FileFailure(FileError::noLocation, request->fileId)));
                }
            }
            stopListening();
            return;
        case FileDownloadStatus::cancelled:
        case FileDownloadStatus::failed:
            completer.fail(download->error() ? download->error()
                                             : std::make_exception_ptr(FileDownloadCancelled()));
            stopListening();
            return;
        case FileDownloadStatus::preempted:
            // Listening ends before the new request, so another notification from the old download
            // cannot queue the file twice.
            stopListening();
            if (!self) {
                completer.fail(std::make_exception_ptr(FileServiceGone()));
                return;
            }
            // Queue again at the same priority.
            watchEnsure(downloadFile(request->fileId, request->checksum, request->iv, request->key,
                                     request->fileName, request->priority, request->kind,
                                     request->maxBytes),
                        request, completer);
            return;
        }
    };
    *unsubscribe = vexo::subscribe(*download, handler);
    // The download may have ended before the subscription existed, and then no notification would
    // follow. This call picks up that state, and it comes after `*unsubscribe` is set so that the
    // handler can stop listening.
    handler();
}

} // namespace tovik
