// The downloads as FileService keeps them: the registry of running download jobs (one per file),
// the cache of download URLs and resolved hosts, and the commit of a finished file into the cache.

#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/file_service.h"
#include "app/core/files/host_resolver.h"
#include "app/net/client.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace tovik {
namespace {

constexpr std::int64_t kUrlLifetimeMs = 601'200'000;
constexpr int kMismatchesBeforeKeepingUrl = 3;

} // namespace

std::shared_ptr<DownloadJob> FileService::downloadFile(QString fileId, QByteArray checksum,
                                                       QByteArray iv, QByteArray key,
                                                       QString fileName, std::int64_t priority,
                                                       db::FileLocationKind kind,
                                                       std::optional<std::int64_t> maxBytes) {
    // A download that has already ended (its run is still winding down) is never joined: asking
    // again from its own final notification would get it back, again and again.
    if (const auto running = _downloads.find(fileId);
        running != _downloads.end() &&
        running->second->status() == FileDownloadStatus::downloading) {
        const auto download = running->second;
        download->acquire();
        if (priority > download->priority()) {
            download->setPriority(priority);
        }
        return download;
    }
    auto download = std::make_shared<DownloadJob>(
        *this,
        DownloadRequest{fileId, std::move(checksum), std::move(iv), std::move(key),
                        std::move(fileName), kind, maxBytes},
        priority);
    download->acquire();
    _downloads[fileId] = download;
    // Once the caller's step is over, the file's controller attaches to the new download.
    const auto self = vexo::weak(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, self, fileId] {
            if (self) {
                notifyFileLocation(fileId);
            }
        },
        Qt::QueuedConnection);
    download->start();
    return download;
}

void FileService::noteChecksumMismatch(const QString& fileId) {
    const int consecutive = ++_checksumMismatches[fileId];
    _log.w("checksum mismatch on download", {{"fileId", fileId}, {"consecutive", consecutive}});
    if (consecutive < kMismatchesBeforeKeepingUrl) {
        evictFileUrl(fileId);
    }
}

bool FileService::commitDownloadedFile(const QString& target, const QString& fileId,
                                       std::int64_t generation, db::FileLocationKind kind,
                                       const QString& tmpPath) {
    if (generation != _generation) {
        QFile::remove(tmpPath);
        return false;
    }
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(tmpPath).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmpPath);
        throw FileFailure(FileError::cannotMove, target);
    }
    if (generation != _generation) {
        QFile::remove(target);
        return false;
    }
    _db.putCacheFileLocation(fileId, QFileInfo(target).fileName(), vexo::clock().now(), kind);
    notifyFileLocation(fileId);
    _checksumMismatches.erase(fileId);
    return true;
}

QCoro::Task<QString> FileService::getFileUrl(QString fileId) {
    const auto self = vexo::weak(this);
    if (const auto cached = _urlCache.find(fileId); cached != _urlCache.end()) {
        if (cached->second.issuedAt.msecsTo(vexo::clock().now()) < kUrlLifetimeMs) {
            // A copy: QCoro 0.8 moves from any non-const lvalue handed to co_return.
            co_return QString(cached->second.url);
        }
    }
    proto::DownloadFilesReq request;
    request.setFileIds({fileId});
    auto asked = _client.downloadFiles(request);
    const proto::DownloadFilesResp response = co_await std::move(asked);
    throwIfGone(self);
    if (response.resps().empty()) {
        throw FileFailure(FileError::noDownloadUrl, fileId);
    }
    const auto& answer = response.resps().front();
    if (answer.deleted()) {
        _log.w("getFileUrl deleted", {{"fileId", fileId}});
        throw FileNoLongerAvailable(fileId);
    }
    const QString url = answer.url();
    const QDateTime now = vexo::clock().now();
    _urlCache[fileId] = db::CachedFileUrl{url, now};
    _db.putFileUrl(fileId, url, now);
    co_return url;
}

void FileService::evictFileUrl(const QString& fileId) {
    _urlCache.erase(fileId);
    _db.deleteFileUrl(fileId);
}

QCoro::Task<QString> FileService::resolveHost(QString host) {
    const auto self = vexo::weak(this);
    if (const auto known = _hostCache.find(host); known != _hostCache.end()) {
        co_return QString(known->second);
    }
    auto lookup = _resolver->resolve(host);
    const QString address = co_await std::move(lookup);
    throwIfGone(self);
    _hostCache[host] = address;
    co_return address;
}

} // namespace tovik
