#pragma once

#include "app/core/db/file_records.h"
#include "app/core/files/file_errors.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace tovik {

class FileService;
class HttpClient;
class HttpResponseStream;

// In this order; only `downloading` changes, the others are final.
enum class FileDownloadStatus { downloading, done, cancelled, failed, preempted };

// What a download fetches, and where it puts it.
struct DownloadRequest {
    QString fileId;
    QByteArray checksum;
    QByteArray iv;
    QByteArray key;
    QString fileName;
    db::FileLocationKind kind = db::FileLocationKind::full;
    // The most bytes the body may hold (see `downloadBound`). A longer body, or a response that
    // announces one, fails the download with FileError::tooLarge before a byte past the bound is
    // written. Nothing: no bound.
    std::optional<std::int64_t> maxBytes;
};

// The most bytes a download may bring: the size the file's message declares (uploads are
// AES-CTR encrypted, which adds no byte to a file), and no more than `cap` when one is given
// (pictures, which are never read past the picture file limit). A declared size of 0 or less
// declares nothing: then `cap` alone bounds it, and without a cap nothing does.
std::optional<std::int64_t> downloadBound(std::int64_t declaredSize,
                                          std::optional<std::int64_t> cap = std::nullopt);

// One download of one file id, from the request until its result. It waits for the account's
// download slot, asks the service for the URL, streams the body to a temporary file, decrypts and
// checks it on a worker and commits it into the cache. It notifies its listeners on every change
// of its progress (received, total) and of its status. Requesters hold it by reference count:
// the last `cancel` stops it.
//
// Its result settles exactly once, when the status leaves `downloading`: `outcome()` then tells
// the code and detail, `error()` the failure as thrown.
class DownloadJob final : public vexo::Emitter, public std::enable_shared_from_this<DownloadJob> {
public:
    DownloadJob(FileService& service, DownloadRequest request, std::int64_t priority);
    ~DownloadJob() override;

    const QString& fileId() const { return _request.fileId; }
    std::int64_t priority() const { return _priority; }
    // Bytes received so far (for a file found on disk: its size).
    std::int64_t received() const { return _received; }
    // The expected size; nothing while the response gives no length.
    std::optional<std::int64_t> total() const { return _total; }
    FileDownloadStatus status() const { return _status; }
    // The failure, FileDownloadPreempted or FileDownloadCancelled; null otherwise.
    std::exception_ptr error() const { return _error; }
    // How the download ended; nothing while it runs.
    const std::optional<FileOutcome>& outcome() const { return _outcome; }
    // Settles with the outcome, never throws.
    QCoro::Task<FileOutcome> result() const { return _result.result(); }

    // Runs the transfer; a second call does nothing.
    void start();
    // Gives up one hold; the last one stops a running download, which settles as cancelled.
    void cancel();
    // A different priority is stored and handed to the download gate.
    void setPriority(std::int64_t priority);

private:
    friend class FileService;

    void acquire() { ++_refs; }

    // The run, step by step. A run may end early on purpose: a cache hit, a download nobody wants
    // any more, a refused commit.
    QCoro::Task<void> run();
    QCoro::Task<void> transfer();
    bool foundOnDisk();
    QCoro::Task<bool> waitForSlot();
    QCoro::Task<std::unique_ptr<HttpResponseStream>> open();
    QCoro::Task<std::optional<std::int64_t>> receive(HttpResponseStream& response, QString tmp);
    QCoro::Task<void> verify(QString tmp, std::int64_t size);
    // Fails the download with FileError::tooLarge when `bytes` passes the request's bound.
    void throwIfPastBound(std::int64_t bytes) const;
    void failed(std::exception_ptr error);
    void releaseSlot();

    // The one place that ends the download: it leaves `downloading` once and settles the result.
    void settle(FileDownloadStatus status, std::exception_ptr error);
    void setReceived(std::int64_t received);
    void setTotal(std::optional<std::int64_t> total);
    void complete(std::int64_t size);
    // Drops the connections of the running transfer at once and forgets its client.
    void closeClient();
    // Leaves the service's registry of running downloads.
    void unregister();

    // The guard of every continuation: the service's life.
    void throwIfGone() const;
    bool stopped() const { return _status != FileDownloadStatus::downloading; }

    vexo::Weak<FileService> _service;
    DownloadRequest _request;
    std::int64_t _generation;
    std::int64_t _priority;
    std::int64_t _received = 0;
    std::optional<std::int64_t> _total;
    FileDownloadStatus _status = FileDownloadStatus::downloading;
    std::exception_ptr _error;
    std::optional<FileOutcome> _outcome;
    vexo::Promise<FileOutcome> _result;
    int _refs = 0;
    bool _started = false;
    // Set by the gate's preempt callback; an error met afterwards counts as preemption.
    bool _preempted = false;
    bool _holdsSlot = false;
    std::shared_ptr<HttpClient> _transferClient;
};

} // namespace tovik
