#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace tovik {

class FileService;
class DownloadJob;

enum class FileResourceStatus { remote, fetching, local, failed, preempted };

// What a view shows of one file.
struct FileResourceState {
    FileResourceStatus status = FileResourceStatus::remote;
    std::int64_t received = 0;          // fetching, preempted
    std::optional<std::int64_t> total;  // fetching, preempted; nothing without a known length
    std::optional<QString> path;        // local
    std::optional<QByteArray> bookmark; // local, when the location has one
    std::exception_ptr error;           // failed, preempted

    // received / total within 0.0 ... 1.0 when the total is known and above 0.
    std::optional<double> progress() const;
};

// Equal in status, received, total, path and error; the bookmark does not count.
bool stateEqual(const FileResourceState& a, const FileResourceState& b);

// The state of one file id that views watch, shared by every view of that file. Through it they
// start and cancel downloads. Each `FileService::fileController` is balanced by one `release`.
class FileController final : public vexo::Emitter {
public:
    FileController(FileService& service, QString fileId);
    ~FileController() override;

    const QString& fileId() const { return _fileId; }
    const FileResourceState& state() const { return _state; }

    // Ends one hold; the last one detaches the controller and unregisters it. Never cancels a
    // download.
    void release();
    std::shared_ptr<DownloadJob>
    requestDownload(const QByteArray& checksum, const QByteArray& iv, const QByteArray& key,
                    const QString& fileName, std::int64_t priority = 0,
                    std::optional<std::int64_t> maxBytes = std::nullopt);
    // Cancels the controller's hold on the download it follows.
    void cancelDownload();

private:
    friend class FileService;

    void acquire() { ++_refs; }
    FileResourceState computeState();
    void recompute();
    void attach(const std::shared_ptr<DownloadJob>& download);
    void detach();

    vexo::Weak<FileService> _service;
    QString _fileId;
    FileResourceState _state;
    int _refs = 0;
    std::shared_ptr<DownloadJob> _download;
    vexo::Unsubscribe _unsubscribe;
};

} // namespace tovik
