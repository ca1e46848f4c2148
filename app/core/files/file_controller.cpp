/*
 * Combines the service's file locations and its registered downloads into one state that views can
 * watch. A request, a cancel and a notice from the followed download all end in recompute(), which
 * asks computeState() and notifies only if the result differs. computeState() also moves the
 * subscription: it attaches to a running download and detaches in the other cases.
 */
#include "app/core/files/file_controller.h"

#include "app/core/files/download_job.h"
#include "app/core/files/file_service.h"

#include <algorithm>

namespace tovik {

std::optional<double> FileResourceState::progress() const {
    if (!total || *total <= 0) {
        return std::nullopt;
    }
    // 50 of 200 gives 0.25; 250 of 200 is held at 1.0.
    return std::clamp(static_cast<double>(received) / static_cast<double>(*total), 0.0, 1.0);
}

bool stateEqual(const FileResourceState& a, const FileResourceState& b) {
    // Exception pointers compare by identity, so a new failure with the same message still counts
    // as a change.
    return a.status == b.status && a.received == b.received && a.total == b.total &&
           a.path == b.path && a.error == b.error;
}

FileController::FileController(FileService& service, QString fileId)
    : _service(vexo::weak(&service)), _fileId(std::move(fileId)) {}

FileController::~FileController() {
    detach();
}

void FileController::release() {
    if (_refs == 0) {
        return;
    }
    if (--_refs > 0) {
        return;
    }
    detach();
    if (!_service) {
        return;
    }
    auto& controllers = _service->_controllers;
    if (const auto found = controllers.find(_fileId);
        found != controllers.end() && found->second.get() == this) {
        controllers.erase(found); // the caller's own reference keeps this object alive
    }
}

std::shared_ptr<DownloadJob>
FileController::requestDownload(const QByteArray& checksum, const QByteArray& iv,
                                const QByteArray& key, const QString& fileName,
                                std::int64_t priority, std::optional<std::int64_t> maxBytes) {
    auto download = _service->downloadFile(_fileId, checksum, iv, key, fileName, priority,
                                           db::FileLocationKind::full, maxBytes);
    attach(download);
    // Needed even right after attaching: a download that has already ended may send no further
    // notice.
    recompute();
    return download;
}

void FileController::cancelDownload() {
    // The local copy keeps the download alive: cancel() notifies, and the recompute() that follows
    // may reset _download before cancel() returns.
    if (const auto download = _download) {
        download->cancel();
    }
    recompute();
}

FileResourceState FileController::computeState() {
    if (!_service) {
        detach();
        return {};
    }
    // A known location wins over a download still registered for the same id.
    if (const auto location = _service->fileLocation(_fileId)) {
        detach();
        return {FileResourceStatus::local, 0,      std::nullopt, location->path,
                location->bookmark,        nullptr};
    }
    const auto& downloads = _service->_downloads;
    const auto found = downloads.find(_fileId);
    const std::shared_ptr<DownloadJob> download =
        found == downloads.end() ? nullptr : found->second;
    if (download && download->status() == FileDownloadStatus::downloading) {
        attach(download);
        return {FileResourceStatus::fetching,
                download->received(),
                download->total(),
                std::nullopt,
                std::nullopt,
                nullptr};
    }
    detach();
    if (!download) {
        return {};
    }
    switch (download->status()) {
    case FileDownloadStatus::failed:
        return {FileResourceStatus::failed, 0, std::nullopt, std::nullopt, std::nullopt,
                download->error()};
    case FileDownloadStatus::preempted:
        return {FileResourceStatus::preempted,
                download->received(),
                download->total(),
                std::nullopt,
                std::nullopt,
                download->error()};
    // Done or cancelled but still registered, with no location known: shown as remote.
    default:
        return {};
    }
}

void FileController::recompute() {
    FileResourceState next = computeState();
    if (!stateEqual(next, _state)) {
        _state = std::move(next);
        notifyListeners();
    }
}

void FileController::attach(const std::shared_ptr<DownloadJob>& download) {
    // computeState() comes here on each progress notice; without this test it would drop and renew
    // the subscription from inside its own callback.
    if (download == _download) {
        return;
    }
    detach();
    _download = download;
    // The callback holds a bare this, so the destructor has to detach before the controller goes.
    _unsubscribe = vexo::subscribe(*download, [this] { recompute(); });
}

void FileController::detach() {
    if (const auto unsubscribe = std::exchange(_unsubscribe, nullptr)) {
        unsubscribe();
    }
    _download.reset();
}

} // namespace tovik
