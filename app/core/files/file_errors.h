#pragma once

#include <QString>

#include <stdexcept>

namespace tovik {

// A failure about one file; its text names the kind and the file id, e.g.
// "FileUrlExpiredException(f1)".
class FileIdError : public std::runtime_error {
public:
    FileIdError(const char* kind, QString fileId);
    const QString& fileId() const { return _fileId; }

private:
    QString _fileId;
};

// The file host refused the download URL (403 or 404); the cached URL has been dropped.
class FileUrlExpiredException final : public FileIdError {
public:
    explicit FileUrlExpiredException(QString fileId)
        : FileIdError("FileUrlExpiredException", std::move(fileId)) {}
};

// The service reports the file deleted.
class FileNoLongerAvailable final : public FileIdError {
public:
    explicit FileNoLongerAvailable(QString fileId)
        : FileIdError("FileNoLongerAvailable", std::move(fileId)) {}
};

// The MD5 of the downloaded plain bytes is not the expected checksum.
class ChecksumMismatchException final : public FileIdError {
public:
    explicit ChecksumMismatchException(QString fileId)
        : FileIdError("ChecksumMismatchException", std::move(fileId)) {}
};

// The error of a download that a more urgent one pushed out of the slot.
class FileDownloadPreempted final : public std::runtime_error {
public:
    FileDownloadPreempted() : std::runtime_error("FileDownloadPreempted") {}
};

// The error of a download that its last holder gave up.
class FileDownloadCancelled final : public std::runtime_error {
public:
    FileDownloadCancelled() : std::runtime_error("FileDownloadCancelled") {}
};

// Ends a drive whose upload was cancelled.
class UploadCancelled final : public std::runtime_error {
public:
    UploadCancelled() : std::runtime_error("upload cancelled") {}
};

// A broken invariant of the file service: a row that vanished, a short staging copy, ...
class FileStateError final : public std::logic_error {
public:
    explicit FileStateError(const QString& message) : std::logic_error(message.toStdString()) {}
};

// A continuation found its file service gone (the account graph was disposed meanwhile).
class FileServiceGone final : public std::runtime_error {
public:
    FileServiceGone() : std::runtime_error("the file service is gone") {}
};

} // namespace tovik
