#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace tovik {

// Why a transfer or a file operation failed. The code says what happened; the detail beside it
// (a file id, an upload id, a path, an HTTP status) says to what, untranslated. A view translates
// the code when it shows it.
enum class FileError {
    none,
    // The transfer was stopped: cancelled by its holder, or by the account leaving.
    cancelled,
    // A more urgent download took the slot.
    preempted,
    // The file service went away while the transfer waited.
    serviceGone,
    // The file host refused the download URL (403 or 404). Detail: the file id.
    urlExpired,
    // The service reports the file deleted. Detail: the file id.
    noLongerAvailable,
    // The service answered no download URL. Detail: the file id.
    noDownloadUrl,
    // Neither the system resolver nor the DNS-over-HTTPS one knows the file host. Detail: the
    // host.
    unresolvedHost,
    // The file host answered a status that is neither success nor refusal. Detail: the status.
    badStatus,
    // The MD5 of the downloaded plain bytes is not the expected one. Detail: the file id.
    checksumMismatch,
    // The file host sent, or announced, more than the download may hold: more than its message
    // declares, or more than a picture may be. Detail: the file id.
    tooLarge,
    // A finished download left no location behind. Detail: the file id.
    noLocation,
    // The file host kept refusing the parts after every roll-back. Detail: the upload id.
    partsRefused,
    // The service answered the request for part instructions with none. Detail: the upload id.
    noPartInstructions,
    // The registered upload's row is gone. Detail: the upload id.
    uploadRowMissing,
    // A finished upload has no copy on disk to take its checksum from. Detail: the upload id.
    noReadableCopy,
    // The staging copy is shorter than the part it should hold. Detail: its path.
    shortStaging,
    // A stored upload row names a file type this program does not know. Detail: the name.
    unknownFileType,
    // An upload id that cannot be a file name. Detail: the id.
    badUploadId,
    // A file could not be read. Detail: its path.
    unreadable,
    // A file or folder could not be written or made. Detail: its path.
    unwritable,
    // A file could not be moved or copied into place. Detail: the target path.
    cannotMove,
    // The service or the file host could not be reached. Detail: the cause.
    network,
    // Any other failure. Detail: its text.
    other,
};

// "cancelled", "urlExpired", ...
QString toString(FileError code);

// How a transfer ended: `none` when it succeeded.
struct FileOutcome {
    FileError code = FileError::none;
    QString detail;

    bool ok() const { return code == FileError::none; }
    friend bool operator==(const FileOutcome&, const FileOutcome&) = default;
};

// The code and detail of a failure as thrown; a null error is success.
FileOutcome outcomeOf(const std::exception_ptr& error);

// A failure of the file service with its code and detail. Its text is "<code>(<detail>)" unless
// a subclass keeps a text of its own.
class FileFailure : public std::runtime_error {
public:
    FileFailure(FileError code, QString detail);
    FileError code() const { return _code; }
    const QString& detail() const { return _detail; }

protected:
    FileFailure(FileError code, QString detail, const std::string& text);

private:
    FileError _code;
    QString _detail;
};

// A failure about one file; its text names the kind and the file id, e.g.
// "FileUrlExpiredException(f1)".
class FileIdError : public FileFailure {
public:
    FileIdError(FileError code, const char* kind, QString fileId);
    const QString& fileId() const { return detail(); }
};

// The file host refused the download URL (403 or 404); the cached URL has been dropped.
class FileUrlExpiredException final : public FileIdError {
public:
    explicit FileUrlExpiredException(QString fileId)
        : FileIdError(FileError::urlExpired, "FileUrlExpiredException", std::move(fileId)) {}
};

// The service reports the file deleted.
class FileNoLongerAvailable final : public FileIdError {
public:
    explicit FileNoLongerAvailable(QString fileId)
        : FileIdError(FileError::noLongerAvailable, "FileNoLongerAvailable", std::move(fileId)) {}
};

// The MD5 of the downloaded plain bytes is not the expected checksum.
class ChecksumMismatchException final : public FileIdError {
public:
    explicit ChecksumMismatchException(QString fileId)
        : FileIdError(FileError::checksumMismatch, "ChecksumMismatchException", std::move(fileId)) {
    }
};

// The error of a download that a more urgent one pushed out of the slot.
class FileDownloadPreempted final : public FileFailure {
public:
    FileDownloadPreempted() : FileFailure(FileError::preempted, {}, "FileDownloadPreempted") {}
};

// The error of a download that its last holder gave up.
class FileDownloadCancelled final : public FileFailure {
public:
    FileDownloadCancelled() : FileFailure(FileError::cancelled, {}, "FileDownloadCancelled") {}
};

// Ends a drive whose upload was cancelled.
class UploadCancelled final : public FileFailure {
public:
    UploadCancelled() : FileFailure(FileError::cancelled, {}, "upload cancelled") {}
};

// A continuation found its file service gone (the account graph was disposed meanwhile).
class FileServiceGone final : public FileFailure {
public:
    FileServiceGone() : FileFailure(FileError::serviceGone, {}, "the file service is gone") {}
};

} // namespace tovik
