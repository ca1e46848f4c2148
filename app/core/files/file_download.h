#pragma once

#include "vexo/src/core/emitter.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class FileService;
class HttpClient;

// In this order; only `downloading` changes, the others are final.
enum class FileDownloadStatus { downloading, done, cancelled, failed, preempted };

// One download of one file id, from the request until its run ends. It notifies its listeners on
// every change. Requesters hold it by reference count: the last `cancel` stops it.
class FileDownload final : public vexo::Emitter {
public:
    FileDownload(FileService& service, QString fileId, std::int64_t priority);
    ~FileDownload() override;

    const QString& fileId() const { return _fileId; }
    std::int64_t priority() const { return _priority; }
    // Bytes received so far (for a file found on disk: its size).
    std::int64_t received() const { return _received; }
    // The expected size; nothing while the response gives no length.
    std::optional<std::int64_t> total() const { return _total; }
    FileDownloadStatus status() const { return _status; }
    // The failure, FileDownloadPreempted or FileDownloadCancelled; null otherwise.
    std::exception_ptr error() const { return _error; }

    // Gives up one hold; the last one stops a running download.
    void cancel();
    // A different priority is stored and handed to the download gate.
    void setPriority(std::int64_t priority);

private:
    friend class FileService;

    void acquire() { ++_refs; }
    void raisePriority(std::int64_t priority);
    void setReceived(std::int64_t received);
    void setTotal(std::optional<std::int64_t> total);
    void complete(std::int64_t size);
    void fail(std::exception_ptr error);
    void preempt();
    // Drops the connections of the running transfer at once and forgets its client.
    void closeClient();

    FileService* _service;
    std::weak_ptr<void> _serviceAlive;
    QString _fileId;
    std::int64_t _priority;
    std::int64_t _received = 0;
    std::optional<std::int64_t> _total;
    FileDownloadStatus _status = FileDownloadStatus::downloading;
    std::exception_ptr _error;
    int _refs = 0;
    std::shared_ptr<HttpClient> _transferClient;
    std::function<void()> _onDispose;
};

} // namespace tovik
