#include "app/core/files/file_service.h"

#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_controller.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/host_resolver.h"
#include "app/core/files/upload_job.h"
#include "app/core/platform/data_roots.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace tovik {

FileService::FileService(TovikClient& client, db::LocalDb& db,
                         vexo::ValueEmitter<QString>& primaryHost, FileServiceSettings settings)
    : _client(client)
    , _db(db)
    , _primaryHost(primaryHost)
    , _settings(std::move(settings))
    , _uploads(db.uploads())
    , _staging(_settings.stagingFolder.isEmpty() ? _uploads : _settings.stagingFolder)
    , _http(std::make_shared<QtHttpClient>(_settings.http)) {
    // The resolver's look-ups may answer after the service is gone (signed out meanwhile).
    const auto print = [self = vexo::weak(this)](const QString& line) {
        if (self) {
            self->console(line);
        }
    };
    if (_settings.crypto) {
        _crypto = _settings.crypto;
    } else {
        _ownCrypto = std::make_unique<vexo::XCrypto>(vexo::defaultMessenger(), print);
        _crypto = _ownCrypto.get();
    }
    _resolver =
        std::make_unique<HostResolver>(*_http, _settings.dohHost, _settings.systemResolver, print);
    _unsubscribeHost = vexo::subscribe(_primaryHost, [this] { onHostSuffixChanged(); });
}

FileService::~FileService() {
    dispose();
    // Continuations still pending see the service gone from here on, while its members go.
    dropWeak();
    for (auto& [id, controller] : _controllers) {
        controller->detach();
    }
    // A transfer under way would wait for its host as long as the host keeps silent; closed, its
    // run ends at its next step and lets go of its job.
    for (const auto& [fileId, download] : std::exchange(_downloads, {})) {
        download->closeClient();
    }
}

void FileService::console(const QString& line) const {
    if (_settings.console) {
        _settings.console(line);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
}

// ---- locations ----

QString FileService::cacheRelativePath(const QString& fileId, const QString& fileName) {
    return files::cacheRelativePath(fileId, fileName);
}

std::optional<db::FileLocation> FileService::fileLocation(const QString& fileId) {
    return resolveFileLocation(fileId);
}

QCoro::Task<std::optional<QString>> FileService::cachedFilePath(QString fileId) {
    const auto location = resolveFileLocation(fileId);
    co_return location ? std::optional(location->path) : std::nullopt;
}

void FileService::invalidateLocation(const QString& fileId) {
    _db.deleteFileLocation(fileId);
    notifyFileLocation(fileId);
}

std::optional<db::FileLocation> FileService::resolveFileLocation(const QString& fileId) {
    const auto row = _db.getFileLocationRow(fileId);
    if (!row) {
        return std::nullopt;
    }
    QString path;
    if (!row->cacheBasename) {
        if (!row->localPath) {
            return std::nullopt;
        }
        if (row->bookmark) {
            return db::FileLocation{*row->localPath, row->bookmark};
        }
        path = *row->localPath;
    } else {
        // Until the warm-up knows the root, cached files read as absent; it recomputes every
        // controller once it does.
        if (!_cacheDir) {
            return std::nullopt;
        }
        path = *_cacheDir + u'/' + cacheRelativePath(fileId, *row->cacheBasename);
    }
    if (QFileInfo::exists(path)) {
        return db::FileLocation{path, row->bookmark};
    }
    console(QStringLiteral("[files] pruning stale file_location for %1").arg(fileId));
    _db.deleteFileLocation(fileId);
    notifyFileLocation(fileId);
    return std::nullopt;
}

void FileService::notifyFileLocation(const QString& fileId) {
    if (const auto found = _controllers.find(fileId); found != _controllers.end()) {
        const auto controller = found->second; // it may release itself from a listener
        controller->recompute();
    }
}

QString FileService::getFileCacheDir() {
    if (!_cacheDir) {
        _cacheDir = files::resolveFileCacheDir(true);
    } else if (!QDir(*_cacheDir).exists() && !QDir().mkpath(*_cacheDir)) {
        throw FileFailure(FileError::unwritable, *_cacheDir);
    }
    return *_cacheDir;
}

QString FileService::cachePathForUpload(const QString& fileId, const QString& name) {
    const QString root = getFileCacheDir();
    const QString folder = files::fileCacheSubdir(root, fileId);
    if (!QDir().mkpath(folder)) {
        throw FileFailure(FileError::unwritable, fileId);
    }
    return files::cacheFilePath(root, fileId, name.isEmpty() ? fileId : name);
}

void FileService::warmCacheDir() {
    if (_cacheDir) {
        return;
    }
    if (!_cacheDirReady) {
        _cacheDirReady.emplace();
    } else if (_cacheDirReady->isCompleted()) {
        return;
    }
    try {
        getFileCacheDir();
    } catch (...) {
        // Not tried again: later downloads resolve the root themselves.
        _cacheDirReady->fail(std::current_exception());
        return;
    }
    _cacheDirReady->complete();
    std::vector<std::shared_ptr<FileController>> controllers;
    for (const auto& [id, controller] : _controllers) {
        controllers.push_back(controller);
    }
    for (const auto& controller : controllers) {
        controller->recompute();
    }
}

void FileService::deleteCachedFile(const QString& fileId) {
    const auto row = _db.getFileLocationRow(fileId);
    if (!row || !row->cacheBasename) {
        return;
    }
    if (const auto location = resolveFileLocation(fileId)) {
        QFile::remove(location->path);
        const QString parent = QFileInfo(location->path).absolutePath();
        if (_cacheDir && QDir::cleanPath(parent) != QDir::cleanPath(*_cacheDir)) {
            QDir().rmdir(parent); // only when empty
        }
    }
    _db.deleteFileLocation(fileId);
    notifyFileLocation(fileId);
}

void FileService::deleteDirSafe(const QString& path) {
    QDir dir(path);
    if (dir.exists()) {
        dir.removeRecursively();
    }
}

void FileService::onHostSuffixChanged() {
    // URLs handed out under the old host are never used again.
    _urlCache.clear();
    _db.clearFileUrlCache();
    _hostCache.clear();
}

// ---- lifecycle ----

void FileService::hydrateFromDb() {
    for (auto& [fileId, url] : _db.getAllFileUrls()) {
        _urlCache[fileId] = url;
    }
    warmCacheDir();
}

void FileService::clear() {
    _urlCache.clear();
    _hostCache.clear();
    _checksumMismatches.clear();
    ++_generation;
    // Transfers under way fail; those still waiting run on but record nothing.
    const auto downloads = std::exchange(_downloads, {});
    for (const auto& [fileId, download] : downloads) {
        if (download->_transferClient) {
            download->_transferClient->abort();
        }
    }
    // Nothing of the account may go on sending once it has left; the rows stay, so that the
    // uploads resume when the account is back.
    for (const auto& [uploadId, job] : _uploadJobs) {
        job->cancel();
    }
}

QCoro::Task<void> FileService::wipeCacheOnLogout() {
    // The account's queue went with its database: the picker's copies, captures, drawings and
    // drops go, but for what the device's other accounts have queued.
    try {
        sweepTemporaryCopies(otherAccountsSources());
    } catch (...) {
    }
    // The uploads folder goes with the account's files; a staging folder of its own goes here.
    if (_staging != _uploads) {
        deleteDirSafe(_staging);
    }
    co_return;
}

void FileService::dispose() {
    _bootEvictionTimer.reset();
    if (_unsubscribeHost) {
        _unsubscribeHost();
        _unsubscribeHost = nullptr;
    }
    for (auto& [id, emitter] : std::exchange(_uploadProgress, {})) {
        emitter->dispose();
    }
}

// ---- owned folders ----

namespace {

bool isInside(const QString& path, QString folder) {
    if (folder.isEmpty()) {
        return false;
    }
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return QDir::cleanPath(path).startsWith(folder);
}

} // namespace

bool FileService::isSynthStagingPath(const QString& path) const {
    return path.startsWith(_uploads + u'/');
}

// Files that the program itself put there: the uploads folder, the application cache root and
// the private temporary root. Only such sources are moved or deleted; any other file is copied
// and left alone.
bool FileService::isEphemeralUploadSource(const QString& path) const {
    if (isSynthStagingPath(path) || isInside(path, _uploads)) {
        return true;
    }
    try {
        if (isInside(path, appCacheRoot())) {
            return true;
        }
    } catch (...) {
        return false;
    }
    for (const QString& folder : _settings.ownedFolders) {
        if (isInside(path, folder)) {
            return true;
        }
    }
    return false;
}

bool FileService::isOwnedPath(const QString& path) const {
    return isEphemeralUploadSource(path);
}

QString FileService::ownedSourcePathFor(const QString& uploadId) const {
    // Upload ids are the program's own, but they become file names: one that could leave the
    // uploads folder is a bug, not a path.
    if (uploadId.isEmpty() || uploadId.contains(u'/') || uploadId == u"." || uploadId == u"..") {
        throw FileFailure(FileError::badUploadId, uploadId);
    }
    return _uploads + u'/' + uploadId;
}

QString FileService::stagingPathFor(const QString& uploadId) const {
    ownedSourcePathFor(uploadId); // refuses an id that is no file name
    return _staging + u'/' + uploadId + QStringLiteral(".enc");
}

void FileService::throwIfGone(const vexo::Weak<FileService>& service) {
    if (!service) {
        throw FileServiceGone();
    }
}

} // namespace tovik
