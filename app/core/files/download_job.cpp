/*
 * Drives one download as a coroutine: start() detaches run(), which awaits transfer() and passes
 * whatever it throws to failed(). transfer() tries the disk, then takes a gate slot, opens the
 * response, receives and verifies the body and commits it. The status links the run to calls from
 * outside: cancel() settles it while the run is suspended, and the run learns of it through
 * stopped() or an aborted request. The service is held weakly and can vanish during an await,
 * hence throwIfGone() afterwards. A granted slot has to be given back however the run ends.
 */
#include "app/core/files/download_job.h"

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_io.h"
#include "app/core/files/file_service.h"
#include "app/core/http/http_client.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>

namespace tovik {

// The smaller limit wins: 5000 declared with a cap of 3000 gives 3000, and 5000 without a cap
// gives 5000. A declared 0 with a cap of 3000 gives 3000, since 0 must not become a bound that
// refuses every byte.
std::optional<std::int64_t> downloadBound(std::int64_t declaredSize,
                                          std::optional<std::int64_t> cap) {
    if (declaredSize <= 0) {
        return cap;
    }
    return cap ? std::min(declaredSize, *cap) : declaredSize;
}

// The generation is read now and handed to the commit later. run() calls shared_from_this(), so a
// shared_ptr has to own the job before start().
DownloadJob::DownloadJob(FileService& service, DownloadRequest request, std::int64_t priority)
    : _service(vexo::weak(&service))
    , _request(std::move(request))
    , _generation(service._generation)
    , _priority(priority) {}

DownloadJob::~DownloadJob() = default;

void DownloadJob::start() {
    if (std::exchange(_started, true)) {
        return;
    }
    vexo::detach(run());
}

// Calls beyond the number of holds are ignored. The last hold leaves the registry at once, though
// the run may still be suspended, so the file id is free for a new job.
void DownloadJob::cancel() {
    if (_refs == 0) {
        return;
    }
    if (--_refs > 0) {
        return;
    }
    // Keeps this download alive through the listeners and the removal from the service.
    const auto self = shared_from_this();
    if (!stopped()) {
        // Settled before the abort, so that an error the abort causes reaches failed() with the
        // status already cancelled and only gives back the slot, instead of being reported as a
        // failure.
        settle(FileDownloadStatus::cancelled, std::make_exception_ptr(FileDownloadCancelled()));
        if (_transferClient) {
            _transferClient->abort();
        }
    }
    unregister();
}

void DownloadJob::setPriority(std::int64_t priority) {
    if (priority == _priority) {
        return;
    }
    _priority = priority;
    if (_service) {
        _service->_downloadGate.setPriority(fileId(), priority);
    }
    notifyListeners();
}

void DownloadJob::throwIfGone() const {
    if (!_service) {
        throw FileServiceGone();
    }
}

// ---- the result ----

void DownloadJob::settle(FileDownloadStatus status, std::exception_ptr error) {
    // The first final status wins: a transfer that ends after a cancel changes nothing, and the
    // promise is completed only once.
    if (stopped()) {
        return;
    }
    _status = status;
    _error = std::move(error);
    _outcome = outcomeOf(_error);
    _result.complete(*_outcome);
    notifyListeners();
}

void DownloadJob::complete(std::int64_t size) {
    if (stopped()) {
        return;
    }
    // Written directly, not through setReceived() and setTotal(), so that listeners hear one
    // change that already carries the final status.
    _received = size;
    if (!_total) {
        _total = size;
    }
    settle(FileDownloadStatus::done, nullptr);
}

void DownloadJob::setReceived(std::int64_t received) {
    _received = received;
    notifyListeners();
}

void DownloadJob::setTotal(std::optional<std::int64_t> total) {
    _total = total;
    notifyListeners();
}

void DownloadJob::closeClient() {
    if (const auto client = std::exchange(_transferClient, nullptr)) {
        client->abort();
    }
}

void DownloadJob::unregister() {
    if (!_service) {
        return;
    }
    auto& downloads = _service->_downloads;
    // By now the id may belong to a newer job: cancel() removes this one early, and run() comes
    // here again as it winds down. Comparing the pointer keeps that second call from removing the
    // successor.
    if (const auto entry = downloads.find(fileId());
        entry != downloads.end() && entry->second.get() == this) {
        downloads.erase(entry);
    }
}

// ---- the run ----

QCoro::Task<void> DownloadJob::run() {
    const auto self = shared_from_this(); // the run winds down even when nobody holds it
    try {
        auto transferred = transfer();
        co_await std::move(transferred);
    } catch (...) {
        failed(std::current_exception());
    }
    unregister();
    closeClient();
}

QCoro::Task<void> DownloadJob::transfer() {
    const QString root = _service->getFileCacheDir();
    if (foundOnDisk()) {
        co_return;
    }
    _service->console(QStringLiteral("[download] CACHE-MISS fileId=%1").arg(fileId()));
    QDir().mkpath(files::fileCacheSubdir(root, fileId()));
    const QString target = files::cacheFilePath(root, fileId(), _request.fileName);

    auto slot = waitForSlot();
    if (!co_await std::move(slot)) {
        co_return;
    }
    auto opened = open();
    const std::unique_ptr<HttpResponseStream> response = co_await std::move(opened);
    // Made again, because the waits for the slot and the response leave time for the folder to be
    // removed.
    QDir().mkpath(files::fileCacheSubdir(root, fileId()));
    const QString tmp = target + QStringLiteral(".tmp");
    auto received = receive(*response, tmp);
    const auto size = co_await std::move(received);
    // No size means the job was stopped while receiving. The commit comes after receive() has run
    // verify(), so a body that fails its check never reaches the target, and complete() comes
    // after the commit, so listeners told of the end can find the file.
    if (size && _service->commitDownloadedFile(target, fileId(), _generation, _request.kind, tmp)) {
        complete(*size);
        vexo::detach(_service->evictCacheIfNeeded());
    }
    releaseSlot();
}

// A recorded location counts only while a regular file is there; a stale record is invalidated and
// the transfer goes on to the network. A hit completes the job without ever taking a slot.
bool DownloadJob::foundOnDisk() {
    const auto location = _service->resolveFileLocation(fileId());
    if (!location) {
        return false;
    }
    const QFileInfo cached(location->path);
    if (!cached.isFile()) {
        _service->invalidateLocation(fileId());
        return false;
    }
    _service->console(QStringLiteral("[download] CACHE-HIT fileId=%1 size=%2")
                          .arg(fileId(), QString::number(cached.size())));
    complete(cached.size());
    return true;
}

QCoro::Task<bool> DownloadJob::waitForSlot() {
    _service->console(QStringLiteral("[download] QUEUED fileId=%1 pri=%2")
                          .arg(fileId(), QString::number(_priority)));
    // Holds the job weakly, so the gate's callback does not keep it alive. It only raises the flag
    // and aborts; the status changes in failed(), once the abort surfaces as an error in the run.
    const auto onPreempt = [weak = weak_from_this()] {
        if (const auto held = weak.lock()) {
            held->_preempted = true;
            if (held->_transferClient) {
                held->_transferClient->abort();
            }
        }
    };
    auto granted = _service->_downloadGate.acquire(fileId(), _priority, onPreempt);
    co_await std::move(granted);
    throwIfGone();
    // Set before the test below, because releaseSlot() does nothing without it and a cancelled
    // waiter would keep the slot it was just granted.
    _holdsSlot = true;
    if (stopped()) {
        releaseSlot(); // cancelled while it waited
        co_return false;
    }
    _service->console(QStringLiteral("[download] GATE-ENTER fileId=%1 pri=%2")
                          .arg(fileId(), QString::number(_priority)));
    co_return true;
}

QCoro::Task<std::unique_ptr<HttpResponseStream>> DownloadJob::open() {
    auto urlLookup = _service->getFileUrl(fileId());
    const QUrl url(co_await std::move(urlLookup));
    throwIfGone();
    auto hostLookup = _service->resolveHost(url.host());
    const QString address = co_await std::move(hostLookup);
    throwIfGone();

    auto client = std::make_shared<QtHttpClient>(_service->_settings.http);
    // Kept in the member so that cancel(), the preempt callback and closeClient() can abort the
    // request while this coroutine is suspended.
    _transferClient = client;
    HttpStreamRequest get{"GET", url, {}, {}, _service->_settings.stallLimit};
    // Only a host name gets the resolved address; a literal IP address parses as a QHostAddress
    // and is used as it stands.
    if (QHostAddress(url.host()).isNull()) {
        get.connectAddress = address; // TLS still checks the certificate against the name
    }
    auto opened = client->openStream(get);
    std::unique_ptr<HttpResponseStream> response = co_await std::move(opened);
    throwIfGone();
    const int status = response->status();
    if (status == 403 || status == 404) {
        _service->evictFileUrl(fileId());
        // A fresh address whose file is not there: the file is gone, and asking again for
        // another address would not bring it back. A refused address (403) has only expired.
        if (status == 404) {
            throw FileNoLongerAvailable(fileId());
        }
        throw FileUrlExpiredException(fileId());
    }
    if (status < 200 || status > 299) {
        throw FileFailure(FileError::badStatus, QString::number(status));
    }
    const auto length = response->contentLength();
    // A missing length counts as 0 and passes here; receive() then applies the bound to the bytes
    // that really arrive.
    throwIfPastBound(length.value_or(0));
    setTotal(length && *length > 0 ? length : std::nullopt);
    _service->console(
        QStringLiteral("[download] start fileId=%1 contentLength=%2 encrypted=%3 expected=%4")
            .arg(fileId(), QString::number(length.value_or(-1)),
                 _request.key.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
                 _request.checksum.isEmpty() ? QStringLiteral("(none)")
                                             : files::hex(_request.checksum)));
    co_return response;
}

// Returns the number of bytes received, or nothing if the job was stopped. A plain body goes
// straight to tmp; an encrypted one goes to a ".enc" file beside it, from which verify() has the
// plain file written to tmp. Either way tmp is what gets committed.
QCoro::Task<std::optional<std::int64_t>> DownloadJob::receive(HttpResponseStream& response,
                                                              QString tmp) {
    const bool encrypted = !_request.key.isEmpty();
    const QString written = encrypted ? tmp + QStringLiteral(".enc") : tmp;
    std::int64_t sum = 0;
    {
        QFile out(written);
        try {
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw FileFailure(FileError::unwritable, written);
            }
            out.setPermissions(files::kOwnerOnly);
            while (true) {
                auto reading = response.read();
                const std::optional<QByteArray> piece = co_await std::move(reading);
                throwIfGone();
                if (!piece) {
                    break;
                }
                if (stopped()) {
                    out.close();
                    QFile::remove(written);
                    co_return std::nullopt;
                }
                // Tested before the write: with a bound of 1000 and 900 bytes written, a piece of
                // 100 passes and one of 101 throws.
                throwIfPastBound(sum + piece->size());
                if (out.write(*piece) != piece->size()) {
                    throw FileFailure(FileError::unwritable, written);
                }
                sum += piece->size();
                if (!stopped()) {
                    setReceived(sum);
                }
            }
            out.close();
            // QFile buffers its writes, so a full disk may show only when close() flushes; the
            // error is therefore read after closing.
            if (out.error() != QFileDevice::NoError) {
                throw FileFailure(FileError::unwritable, written);
            }
        } catch (...) {
            // Closed first, since some platforms refuse to remove an open file.
            out.close();
            files::removeIfThere(written);
            throw;
        }
    }
    if (encrypted && stopped()) {
        QFile::remove(written);
        co_return std::nullopt;
    }
    auto verified = verify(tmp, sum);
    co_await std::move(verified);
    co_return sum;
}

QCoro::Task<void> DownloadJob::verify(QString tmp, std::int64_t size) {
    const bool encrypted = !_request.key.isEmpty();
    // A 16-byte checksum is checked whether or not the file was encrypted; an encrypted file is
    // always checked, so one without a usable checksum never passes.
    if (!encrypted && _request.checksum.size() != 16) {
        co_return;
    }
    const QString written = encrypted ? tmp + QStringLiteral(".enc") : tmp;
    const auto dropFiles = [&] {
        files::removeIfThere(tmp);
        if (encrypted) {
            files::removeIfThere(written);
        }
    };
    QByteArray actual;
    try {
        // Captured by value, so the worker shares no state with the job, which may be cancelled or
        // lose its service meanwhile.
        auto work = [written, tmp, encrypted, key = _request.key, iv = _request.iv] {
            return encrypted ? files::decryptFileToPlain(written, tmp, key, iv)
                             : files::md5OfFileNow(tmp);
        };
        auto digest = vexo::onWorker(std::move(work));
        actual = co_await std::move(digest);
        throwIfGone();
    } catch (...) {
        dropFiles();
        throw;
    }
    _service->console(
        QStringLiteral("[download] checksum fileId=%1 plainLen=%2 expected=%3 actual=%4")
            .arg(fileId(), QString::number(size), files::hex(_request.checksum),
                 files::hex(actual)));
    if (!crypto::constantTimeBytesEqual(_request.checksum, actual)) {
        _service->_log.e("checksum mismatch", {{"fileId", fileId()},
                                               {"expectedLen", _request.checksum.size()},
                                               {"actualLen", actual.size()}});
        dropFiles();
        throw ChecksumMismatchException(fileId());
    }
    if (encrypted) {
        QFile::remove(written);
    }
}

void DownloadJob::throwIfPastBound(std::int64_t bytes) const {
    if (_request.maxBytes && bytes > *_request.maxBytes) {
        _service->console(
            QStringLiteral("[download] TOO-LARGE fileId=%1 bytes=%2 bound=%3")
                .arg(fileId(), QString::number(bytes), QString::number(*_request.maxBytes)));
        throw FileFailure(FileError::tooLarge, fileId());
    }
}

// The order of the tests decides the reported status. Without a service there is no gate to
// release, and a cancelled job has already settled. Preemption comes before the general case
// because its abort also arrives as an ordinary transfer error.
void DownloadJob::failed(std::exception_ptr error) {
    if (!_service) {
        settle(FileDownloadStatus::failed, error);
        return;
    }
    if (_status == FileDownloadStatus::cancelled) {
        releaseSlot();
        return;
    }
    if (_preempted) {
        _service->console(QStringLiteral("[download] PREEMPTED fileId=%1").arg(fileId()));
        settle(FileDownloadStatus::preempted, std::make_exception_ptr(FileDownloadPreempted()));
        releaseSlot();
        return;
    }
    if (outcomeOf(error).code == FileError::checksumMismatch) {
        _service->noteChecksumMismatch(fileId());
    }
    settle(FileDownloadStatus::failed, error);
    releaseSlot();
}

void DownloadJob::releaseSlot() {
    // The flag makes a repeated call harmless. The gate knows the file id, not the job, so a
    // second release could hit a newer job for the same file.
    if (_holdsSlot && _service) {
        _holdsSlot = false;
        _service->_downloadGate.release(fileId());
    }
}

} // namespace tovik
