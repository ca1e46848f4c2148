/*
 * Holds the state of one download for others to drive and watch: progress and endings are reported
 * through its methods, which notify the listeners. The status leaves downloading once, and
 * complete(), fail() and preempt() do nothing after that. Holds are counted, and the last cancel()
 * ends a download that still runs.
 */
#include "app/core/files/file_download.h"

#include "app/core/files/file_errors.h"
#include "app/core/files/file_service.h"
#include "app/core/http/http_client.h"

namespace tovik {

// The raw service pointer is paired with a token of the service's life and may be used only while
// that token has not expired.
FileDownload::FileDownload(FileService& service, QString fileId, std::int64_t priority)
    : _service(&service)
    , _serviceAlive(service._alive)
    , _fileId(std::move(fileId))
    , _priority(priority) {}

FileDownload::~FileDownload() = default;

void FileDownload::cancel() {
    if (_refs == 0) {
        return;
    }
    if (--_refs > 0) {
        return;
    }
    // Keeps this download alive through the listeners and the removal from the service.
    const auto onDispose = _onDispose;
    if (_status == FileDownloadStatus::downloading) {
        // Set before the abort, so that an error the abort causes finds a final status and fail()
        // ignores it.
        _status = FileDownloadStatus::cancelled;
        _error = std::make_exception_ptr(FileDownloadCancelled());
        if (_transferClient) {
            _transferClient->abort();
        }
        notifyListeners();
    }
    // Also runs for a download that had already ended, since the last hold is gone either way.
    if (onDispose) {
        onDispose();
    }
}

void FileDownload::setPriority(std::int64_t priority) {
    if (priority == _priority) {
        return;
    }
    _priority = priority;
    if (!_serviceAlive.expired()) {
        _service->_downloadGate.setPriority(_fileId, priority);
    }
    notifyListeners();
}

void FileDownload::raisePriority(std::int64_t priority) {
    setPriority(priority);
}

void FileDownload::setReceived(std::int64_t received) {
    _received = received;
    notifyListeners();
}

void FileDownload::setTotal(std::optional<std::int64_t> total) {
    _total = total;
    notifyListeners();
}

void FileDownload::complete(std::int64_t size) {
    if (_status != FileDownloadStatus::downloading) {
        return;
    }
    _received = size;
    // Without an announced length the final size serves as the total, so 700 bytes show as 700 of
    // 700.
    if (!_total) {
        _total = size;
    }
    _status = FileDownloadStatus::done;
    notifyListeners();
}

void FileDownload::fail(std::exception_ptr error) {
    if (_status != FileDownloadStatus::downloading) {
        return;
    }
    _error = std::move(error);
    _status = FileDownloadStatus::failed;
    notifyListeners();
}

void FileDownload::preempt() {
    if (_status != FileDownloadStatus::downloading) {
        return;
    }
    _error = std::make_exception_ptr(FileDownloadPreempted());
    _status = FileDownloadStatus::preempted;
    notifyListeners();
}

void FileDownload::closeClient() {
    // The member is emptied first, so a repeated call does not abort twice.
    if (const auto client = std::exchange(_transferClient, nullptr)) {
        client->abort();
    }
}

} // namespace tovik
