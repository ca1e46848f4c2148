// The download half of FileService: one slot per account, URLs from the service, the host
// resolved here, the body streamed to a temporary file, decrypted and checked on a worker, and
// committed into the cache.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_download.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/file_service.h"
#include "app/core/files/host_resolver.h"
#include "app/net/client.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/crypto/worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <cstdio>

namespace tovik {
namespace {

// 601,200,000 ms is 601,200 seconds, or 167 hours: one hour short of seven days.
constexpr std::int64_t kUrlLifetimeMs = 601'200'000;
// With 3, the first and second mismatch in a row drop the cached URL, and from the third on it is
// kept.
constexpr int kMismatchesBeforeKeepingUrl = 3;
constexpr qint64 kCryptBuffer = 1 << 20;

const auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// `_alive` expires with the service. Members call this after each `co_await`, before they touch
// `this` again, because the service may have been destroyed while they were suspended.
void throwIfGone(const std::weak_ptr<int>& alive) {
    if (alive.expired()) {
        throw FileServiceGone();
    }
}

// Decrypts `encrypted` into `plain` and answers the MD5 of the plain bytes. Runs on a worker: only
// paths and key material go in, only the digest comes out.
QByteArray decryptFileToPlain(const QString& encrypted, const QString& plain, const QByteArray& key,
                              const QByteArray& iv) {
    QFile in(encrypted);
    if (!in.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + encrypted.toStdString());
    }
    QFile out(plain);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + plain.toStdString());
    }
    // The file must exist before its permissions can be set, and this happens before the first
    // decrypted byte is written.
    out.setPermissions(kOwnerOnly);
    // One cipher object serves the whole file: in counter mode the position in the key stream
    // carries over from piece to piece, so the pieces must be fed in order. The output is as long
    // as the input.
    crypto::CtrCipher cipher(key, iv);
    crypto::Md5Stream md5;
    QByteArray buffer(kCryptBuffer, Qt::Uninitialized);
    while (true) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            throw std::runtime_error("cannot read " + encrypted.toStdString());
        }
        if (got == 0) {
            break;
        }
        const QByteArray decrypted = cipher.transform(QByteArrayView(buffer.constData(), got));
        md5.add(decrypted);
        // A short write, as on a full disk, counts as a failure; otherwise a truncated file could
        // be left with a matching digest.
        if (out.write(decrypted) != decrypted.size()) {
            throw std::runtime_error("cannot write " + plain.toStdString());
        }
    }
    out.close();
    // `QFile` buffers its writes, so the last error may show only when `close` flushes. Checking
    // earlier would miss it.
    if (out.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot write " + plain.toStdString());
    }
    return md5.finish();
}

// Hashes a file that arrived unencrypted, reading at most 1 MiB at a time so that memory use does
// not grow with the file. Zero bytes read means the end, a negative count an error.
QByteArray md5OfFileNow(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    crypto::Md5Stream md5;
    QByteArray buffer(kCryptBuffer, Qt::Uninitialized);
    while (true) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0) {
                throw std::runtime_error("cannot read " + path.toStdString());
            }
            break;
        }
        md5.add(QByteArrayView(buffer.constData(), got));
    }
    return md5.finish();
}

// Ends a run early on purpose: a cache hit, a download nobody wants any more, a refused commit.
struct RunEnded {};

// Meant for cleanup, where the file may not have been created yet. A failed removal is ignored, so
// the error being handled is the one that gets reported.
void removeIfThere(const QString& path) {
    if (QFileInfo::exists(path)) {
        QFile::remove(path);
    }
}

} // namespace

// Shared by pointer between the run, its slot release and the gate's preempt callback, so a flag
// set by one is seen by the others.
struct FileService::DownloadRequest {
    QString fileId;
    QByteArray checksum;
    QByteArray iv;
    QByteArray key;
    QString fileName;
    db::FileLocationKind kind = db::FileLocationKind::full;
    // The value of `_generation` when the download was requested. The commit is refused if the
    // service has since moved to another.
    std::int64_t generation = 0;
    // Set by the gate's preempt callback; an error met afterwards counts as preemption.
    bool preempted = false;
    // True only between the grant of the slot and its release, which keeps the slot from being
    // given back twice.
    bool holdsSlot = false;
};

// Gives back a download with one reference taken for the caller. While one is running for the same
// file id, the caller joins it, and the key, checksum, name and kind of the first request stay in
// force; only the priority can change.
std::shared_ptr<FileDownload> FileService::downloadFile(QString fileId, QByteArray checksum,
                                                        QByteArray iv, QByteArray key,
                                                        QString fileName, std::int64_t priority,
                                                        db::FileLocationKind kind) {
    // A download that has already ended (its run is still winding down) is never joined: asking
    // again from its own final notification would get it back, again and again.
    if (const auto running = _downloads.find(fileId);
        running != _downloads.end() &&
        running->second->status() == FileDownloadStatus::downloading) {
        const auto download = running->second;
        download->acquire();
        // A join can raise the priority but not lower it: a download at 5 goes to 8 when asked for
        // at 8, and stays at 5 when asked for at 3.
        if (priority > download->priority()) {
            download->raisePriority(priority);
        }
        return download;
    }
    auto download = std::make_shared<FileDownload>(*this, fileId, priority);
    download->acquire();
    const std::weak_ptr<int> alive = _alive;
    // The callback is stored in the download itself, so it holds only a weak pointer; a shared one
    // would form a cycle and keep the download alive.
    download->_onDispose = [this, alive, weak = std::weak_ptr<FileDownload>(download), fileId] {
        if (alive.expired()) {
            return;
        }
        const auto entry = _downloads.find(fileId);
        // The map may already hold a newer download under this id, so the entry is erased only if
        // it is still this one.
        if (entry != _downloads.end() && entry->second == weak.lock()) {
            _downloads.erase(entry);
        }
    };
    _downloads[fileId] = download;
    // Once the caller's step is over, the file's controller attaches to the new download.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, fileId] {
            // This runs later from the event loop, when the service may be gone.
            if (!alive.expired()) {
                notifyFileLocation(fileId);
            }
        },
        Qt::QueuedConnection);
    auto request = std::make_shared<DownloadRequest>(
        DownloadRequest{fileId, std::move(checksum), std::move(iv), std::move(key),
                        std::move(fileName), kind, _generation, false, false});
    // The entry must be in the map by now. A QCoro task starts running at once, so a cache hit
    // finishes, and removes its entry, before this call returns. The caller can therefore receive
    // a download that is already done.
    vexo::detach(runDownload(download, request));
    return download;
}

// Takes one download from the cache check through the gate, URL, host, transfer and decryption to
// the commit. The outcome is reported through the state of `download`, not by an exception, since
// the task is detached. Early ends throw `RunEnded` to reach the common cleanup at the bottom.
QCoro::Task<void> FileService::runDownload(std::shared_ptr<FileDownload> download,
                                           std::shared_ptr<DownloadRequest> request) {
    // Taken before the first suspension, while `this` is certain to be valid.
    const std::weak_ptr<int> alive = _alive;
    const QString fileId = request->fileId;
    // Can be called on any path: it does nothing when no slot is held or the service is gone. The
    // flag is cleared before `release`, so a nested call cannot release again.
    const auto releaseSlot = [this, alive, request] {
        if (request->holdsSlot && !alive.expired()) {
            request->holdsSlot = false;
            _downloadGate.release(request->fileId);
        }
    };
    try {
        const QString root = getFileCacheDir();
        // A cache hit ends the run before the gate, so it neither waits for a slot nor uses one.
        if (const auto location = resolveFileLocation(fileId)) {
            const QFileInfo cached(location->path);
            if (cached.isFile()) {
                console(QStringLiteral("[download] CACHE-HIT fileId=%1 size=%2 path=%3")
                            .arg(fileId, QString::number(cached.size()), location->path));
                download->complete(cached.size());
                throw RunEnded{};
            }
            // The row names a file that is no longer on disk. It is dropped and listeners are
            // told, then the run goes on as a cache miss.
            _db.deleteFileLocation(fileId);
            notifyFileLocation(fileId);
        }
        console(QStringLiteral("[download] CACHE-MISS fileId=%1").arg(fileId));
        QDir().mkpath(files::fileCacheSubdir(root, fileId));
        const QString target = files::cacheFilePath(root, fileId, request->fileName);

        console(QStringLiteral("[download] QUEUED fileId=%1 pri=%2")
                    .arg(fileId, QString::number(download->priority())));
        const auto onPreempt = [request, weak = std::weak_ptr<FileDownload>(download)] {
            // The flag is set before the abort, because the abort makes the transfer fail and the
            // error handling below reads the flag to tell preemption from failure.
            request->preempted = true;
            if (const auto held = weak.lock(); held && held->_transferClient) {
                held->_transferClient->abort();
            }
        };
        auto granted = _downloadGate.acquire(fileId, download->priority(), onPreempt);
        co_await std::move(granted);
        throwIfGone(alive);
        // Noted before the status check, because a slot granted to a download cancelled in the
        // queue still has to be given back.
        request->holdsSlot = true;
        if (download->status() != FileDownloadStatus::downloading) {
            releaseSlot(); // cancelled while it waited
            throw RunEnded{};
        }

        console(QStringLiteral("[download] GATE-ENTER fileId=%1 pri=%2")
                    .arg(fileId, QString::number(download->priority())));
        // The URL is requested only once the slot is held, so a download waiting in the queue does
        // not use up the lifetime of its URL.
        auto urlLookup = getFileUrl(fileId);
        const QString urlText = co_await std::move(urlLookup);
        const QUrl url(urlText);
        throwIfGone(alive);
        auto hostLookup = resolveHost(url.host());
        const QString address = co_await std::move(hostLookup);
        throwIfGone(alive);

        auto client = std::make_shared<QtHttpClient>(_settings.http);
        // Stored on the download so that the preempt callback can abort the transfer and
        // `closeClient` can reach it.
        download->_transferClient = client;
        HttpStreamRequest get{"GET", url, {}, {}, _settings.stallLimit};
        // `QHostAddress` is null when the host is a name rather than a literal IP address, and
        // only a name needs the resolved address.
        if (QHostAddress(url.host()).isNull()) {
            get.connectAddress = address; // TLS still checks the certificate against the name
        }
        auto opened = client->openStream(get);
        const std::unique_ptr<HttpResponseStream> response = co_await std::move(opened);
        throwIfGone(alive);
        const int status = response->status();
        // Both statuses are taken to mean that the URL has expired. It is dropped so that the next
        // request fetches a new one; this run still fails and does not retry.
        if (status == 403 || status == 404) {
            evictFileUrl(fileId);
            throw FileUrlExpiredException(fileId);
        }
        // Other statuses outside 200 to 299 also fail the run, but the cached URL stays.
        if (status < 200 || status > 299) {
            throw std::runtime_error(QStringLiteral("Failed to download file %1: %2")
                                         .arg(fileId, QString::number(status))
                                         .toStdString());
        }
        const auto length = response->contentLength();
        // A length of zero is treated like a missing one: the total stays unknown.
        download->setTotal(length && *length > 0 ? length : std::nullopt);
        console(QStringLiteral("[download] start fileId=%1 contentLength=%2 encrypted=%3 "
                               "expected=%4")
                    .arg(fileId, QString::number(length.value_or(-1)),
                         request->key.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
                         request->checksum.isEmpty() ? QStringLiteral("(none)")
                                                     : files::hex(request->checksum)));

        // Made again because the folder may have been removed during the waits since the first
        // `mkpath`.
        QDir().mkpath(files::fileCacheSubdir(root, fileId));
        // The temporary file sits beside its target, so the commit can rename it: a rename does
        // not work across file systems.
        const QString tmp = target + QStringLiteral(".tmp");
        auto drained = drainAndDecrypt(download, request, *response, tmp);
        const auto size = co_await std::move(drained);
        throwIfGone(alive);
        // No size means the download was stopped and its temporary file has been removed.
        if (!size) {
            releaseSlot();
            throw RunEnded{};
        }
        if (!commitDownloadedFile(target, fileId, request->generation, request->kind, tmp)) {
            releaseSlot();
            throw RunEnded{};
        }
        // Reported only after the commit, because a listener may look up the file's location as
        // soon as it sees `done`.
        download->complete(*size);
        vexo::detach(evictCacheIfNeeded());
        releaseSlot();
    } catch (const RunEnded&) {
    } catch (const FileServiceGone&) {
        // The service no longer exists, so only the download, which this coroutine holds, may be
        // touched. Returning here skips the map cleanup below.
        download->fail(std::current_exception());
        download->closeClient();
        co_return;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A transfer error can arrive before any `throwIfGone` has run, so the same check is
        // needed for other exceptions.
        if (alive.expired()) {
            download->fail(error);
            download->closeClient();
            co_return;
        }
        // The order matters: a cancelled download already has its final state and keeps it, and an
        // error after a preemption counts as preemption, not failure.
        if (download->status() == FileDownloadStatus::cancelled) {
            releaseSlot();
        } else if (request->preempted) {
            console(QStringLiteral("[download] PREEMPTED fileId=%1").arg(fileId));
            download->preempt();
            releaseSlot();
        } else {
            try {
                // Rethrown only to sort it by type. Any other error passes through the empty
                // handler, and both kinds go on to `fail`.
                std::rethrow_exception(error);
            } catch (const ChecksumMismatchException&) {
                const int consecutive = ++_checksumMismatches[fileId];
                _log.w("checksum mismatch on download",
                       {{"fileId", fileId}, {"consecutive", consecutive}});
                // After each of the first two mismatches the next try gets a new URL. By the
                // third, new URLs have not helped, so the current one is kept.
                if (consecutive < kMismatchesBeforeKeepingUrl) {
                    evictFileUrl(fileId);
                }
            } catch (...) {
            }
            download->fail(error);
            releaseSlot();
        }
    }
    if (!alive.expired()) {
        const auto entry = _downloads.find(fileId);
        // A listener told of the end may already have asked again and put a new download under
        // this id, so the entry is compared before it is erased.
        if (entry != _downloads.end() && entry->second == download) {
            _downloads.erase(entry);
        }
    }
    download->closeClient();
}

// Streams the body to disk, then decrypts or hashes it on a worker. On success only `tmpPath` is
// left and the answer is the number of bytes received, which is also the plain size, as decryption
// keeps the length. It answers nothing if the download was stopped; failures throw after the files
// are removed.
QCoro::Task<std::optional<std::int64_t>>
FileService::drainAndDecrypt(std::shared_ptr<FileDownload> download,
                             std::shared_ptr<DownloadRequest> request, HttpResponseStream& response,
                             QString tmpPath) {
    const std::weak_ptr<int> alive = _alive;
    const auto stopped = [download] {
        return download->status() != FileDownloadStatus::downloading;
    };
    const bool encrypted = !request->key.isEmpty();
    // A 16-byte checksum is checked whether or not the file was encrypted; an encrypted file is
    // always checked, so one without a usable checksum never passes.
    const bool verify = encrypted || request->checksum.size() == 16;
    // Decryption reads one file while it writes another, so the encrypted body needs a name of its
    // own.
    const QString written = encrypted ? tmpPath + QStringLiteral(".enc") : tmpPath;

    std::int64_t sum = 0;
    {
        QFile out(written);
        try {
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw std::runtime_error("cannot write " + written.toStdString());
            }
            out.setPermissions(kOwnerOnly);
            while (true) {
                auto reading = response.read();
                const std::optional<QByteArray> piece = co_await std::move(reading);
                // Inside the `try`, so the partial file is removed even when the service has gone.
                throwIfGone(alive);
                if (!piece) {
                    break;
                }
                // A stop is noticed when the next piece arrives; that piece is discarded along
                // with the file.
                if (stopped()) {
                    out.close();
                    QFile::remove(written);
                    co_return std::nullopt;
                }
                if (out.write(*piece) != piece->size()) {
                    throw std::runtime_error("cannot write " + written.toStdString());
                }
                sum += piece->size();
                if (!stopped()) {
                    download->setReceived(sum);
                }
            }
            out.close();
            if (out.error() != QFileDevice::NoError) {
                throw std::runtime_error("cannot write " + written.toStdString());
            }
        } catch (...) {
            out.close();
            removeIfThere(written);
            throw;
        }
    }
    // A download stopped around its last piece is not worth decrypting.
    if (encrypted && stopped()) {
        QFile::remove(written);
        co_return std::nullopt;
    }

    QByteArray actual;
    if (verify) {
        try {
            // The job runs on another thread, so it captures copies and touches neither the
            // service nor the request.
            auto work = [written, tmpPath, encrypted, key = request->key, iv = request->iv] {
                return encrypted ? decryptFileToPlain(written, tmpPath, key, iv)
                                 : md5OfFileNow(tmpPath);
            };
            auto digest = vexo::onWorker(std::move(work));
            actual = co_await std::move(digest);
            throwIfGone(alive);
        } catch (...) {
            removeIfThere(tmpPath);
            if (encrypted) {
                removeIfThere(written);
            }
            throw;
        }
        console(QStringLiteral("[download] checksum fileId=%1 plainLen=%2 expected=%3 actual=%4")
                    .arg(request->fileId, QString::number(sum), files::hex(request->checksum),
                         files::hex(actual)));
        // A checksum of another length counts as a mismatch too. The temporary files are deleted
        // before the throw, so bytes that failed the check cannot reach the commit.
        if (!crypto::constantTimeBytesEqual(request->checksum, actual)) {
            QFile::remove(tmpPath);
            _log.e("checksum mismatch", {{"fileId", request->fileId},
                                         {"expectedLen", request->checksum.size()},
                                         {"actualLen", actual.size()}});
            if (encrypted) {
                removeIfThere(written);
            }
            throw ChecksumMismatchException(request->fileId);
        }
        if (encrypted) {
            QFile::remove(written);
        }
    }
    co_return sum;
}

// Moves the temporary file into place and records it. Answers false if the generation has changed,
// and throws if the move fails; either way the temporary file is removed.
bool FileService::commitDownloadedFile(const QString& target, const QString& fileId,
                                       std::int64_t generation, db::FileLocationKind kind,
                                       const QString& tmpPath) {
    // A download requested in generation 4 is refused here once `_generation` is 5.
    if (generation != _generation) {
        QFile::remove(tmpPath);
        return false;
    }
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(tmpPath).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmpPath);
        throw std::runtime_error("cannot move the download into " + target.toStdString());
    }
    if (generation != _generation) {
        QFile::remove(target);
        return false;
    }
    // The row is written after the move, so it does not name a file that is not there yet, and
    // before the notification, so listeners find it. Only the base name is stored, which is what
    // the sweep compares with.
    _db.putCacheFileLocation(fileId, QFileInfo(target).fileName(), vexo::clock().now(), kind);
    notifyFileLocation(fileId);
    // The count is of mismatches in a row, so a good download starts it again from zero.
    _checksumMismatches.erase(fileId);
    return true;
}

// Answers from memory while the URL is young enough, otherwise asks the service and stores the
// answer in memory and in the database.
QCoro::Task<QString> FileService::getFileUrl(QString fileId) {
    const std::weak_ptr<int> alive = _alive;
    if (const auto cached = _urlCache.find(fileId); cached != _urlCache.end()) {
        // The limit is exclusive: a URL 166 hours old is used, one exactly 167 hours old is
        // requested anew.
        if (cached->second.issuedAt.msecsTo(vexo::clock().now()) < kUrlLifetimeMs) {
            // A copy: QCoro 0.8 moves from any non-const lvalue handed to co_return.
            co_return QString(cached->second.url);
        }
    }
    proto::DownloadFilesReq request;
    request.setFileIds({fileId});
    auto asked = _client.downloadFiles(request);
    const proto::DownloadFilesResp response = co_await std::move(asked);
    throwIfGone(alive);
    if (response.resps().empty()) {
        throw std::runtime_error(
            QStringLiteral("Failed to get download URL for %1").arg(fileId).toStdString());
    }
    const auto& answer = response.resps().front();
    // Thrown before anything is stored, so no URL is cached for a deleted file.
    if (answer.deleted()) {
        _log.w("getFileUrl deleted", {{"fileId", fileId}});
        throw FileNoLongerAvailable(fileId);
    }
    const QString url = answer.url();
    const QDateTime now = vexo::clock().now();
    // Memory and database get the same time, so both copies expire together.
    _urlCache[fileId] = db::CachedFileUrl{url, now};
    _db.putFileUrl(fileId, url, now);
    co_return url;
}

// Both copies must go, or the refused URL would stay on record in the other.
void FileService::evictFileUrl(const QString& fileId) {
    _urlCache.erase(fileId);
    _db.deleteFileUrl(fileId);
}

// Remembers addresses by host name, so downloads from one host share a lookup. Entries have no age
// limit here, unlike URLs. A failed lookup throws before the store, so it is tried again next
// time.
QCoro::Task<QString> FileService::resolveHost(QString host) {
    const std::weak_ptr<int> alive = _alive;
    if (const auto known = _hostCache.find(host); known != _hostCache.end()) {
        co_return QString(known->second);
    }
    auto lookup = _resolver->resolve(host);
    const QString address = co_await std::move(lookup);
    throwIfGone(alive);
    _hostCache[host] = address;
    co_return address;
}

} // namespace tovik
