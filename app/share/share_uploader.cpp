/*
 * Uploads one shared file by encrypting it whole into a staging copy and only then asking the
 * service where the bytes go. `upload` owns that copy's life and decides which exception the
 * caller sees, while `run` takes the steps in order. `cancel` and the running coroutine meet
 * through `_cancelled` and `_staging`: the flag is checked before each window, before each part
 * and in the callback given to the request body, and the set names the copies to delete. Nothing
 * here clears the flag, so a cancelled uploader stays cancelled.
 */
#include "app/share/share_uploader.h"

#include "app/core/dialogs/outgoing_records.h"
#include "app/core/files/file_io.h"
#include "app/core/files/range_file_body.h"
#include "app/core/http/http_client.h"
#include "app/core/platform/private_temp_root.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace tovik {

ShareUploader::ShareUploader(TovikClient& client, std::unique_ptr<HttpClient> http,
                             QString stagingFolder, vexo::XCrypto crypto)
    : _client(client)
    , _http(std::move(http))
    , _stagingFolder(std::move(stagingFolder))
    , _crypto(std::move(crypto)) {}

// Covers an upload whose coroutine never got to its own cleanup. Such a coroutine uses `this`, so
// it must not be resumed afterwards.
ShareUploader::~ShareUploader() {
    removeStaging();
}

// The set keeps its entries: `upload` takes out its own path when it ends, so the same file may be
// removed twice.
void ShareUploader::removeStaging() {
    for (const QString& staging : std::as_const(_staging)) {
        files::removeIfThere(staging);
    }
}

// Leaves the flag alone, unlike `cancel`: an upload that fails after this reports its own error,
// not ShareUploadCancelled.
void ShareUploader::close() {
    removeStaging();
    if (_http) {
        _http->close();
    }
}

void ShareUploader::cancel() {
    // Set before the abort, so that an error the abort causes in a pending part finds the flag up
    // and `upload` reports a cancel.
    _cancelled = true;
    // Removed now: an upload that has been let go of may never resume to remove its copy.
    removeStaging();
    // A part waiting for its answer would otherwise hold the cancel up until the host answers.
    if (_http) {
        _http->abort();
    }
}

void ShareUploader::throwIfCancelled() const {
    if (_cancelled) {
        throw ShareUploadCancelled();
    }
}

std::vector<std::pair<std::int64_t, std::int64_t>> ShareUploader::windowsOf(std::int64_t size) {
    std::vector<std::pair<std::int64_t, std::int64_t>> windows;
    // The last window takes the rest: 10,000,000 bytes give (0, 4194304), (4194304, 4194304) and
    // (8388608, 1611392). A size of 0 gives no window, hence an empty staging copy.
    for (std::int64_t offset = 0; offset < size; offset += kWindow) {
        windows.emplace_back(offset, std::min(kWindow, size - offset));
    }
    return windows;
}

QCoro::Task<ShareUploadResult> ShareUploader::upload(QByteArray key, QByteArray iv, QString path,
                                                     proto::FileType type,
                                                     ShareProgress onProgress) {
    // A fresh id in the name keeps two uploads of the same file from sharing a copy.
    const QString staging =
        _stagingFolder + QLatin1Char('/') + newClientMessageId() + QStringLiteral(".enc");
    // Held instead of left to propagate, so that the cleanup below serves success and failure
    // alike.
    std::exception_ptr failure;
    ShareUploadResult result;
    // Entered before the file exists, so `cancel` can find the copy from its first moment.
    _staging.insert(staging);
    try {
        result = co_await run(std::move(key), std::move(iv), std::move(path), type, staging,
                              std::move(onProgress));
    } catch (...) {
        // With the flag up, whatever went wrong counts as the cancel. A run that finished in spite
        // of the flag keeps its result.
        failure =
            _cancelled ? std::make_exception_ptr(ShareUploadCancelled()) : std::current_exception();
    }
    // The encrypted copy never outlives its upload, whatever the outcome.
    files::removeIfThere(staging);
    _staging.remove(staging);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<ShareUploadResult> ShareUploader::run(QByteArray key, QByteArray iv, QString path,
                                                  proto::FileType type, QString staging,
                                                  ShareProgress onProgress) {
    const QFileInfo plain(path);
    if (!plain.isFile()) {
        throw std::runtime_error("share upload: the shared file is not readable");
    }
    // CTR mode keeps the length, so the plain size is also the size announced to the service and
    // the total for progress.
    const std::int64_t size = plain.size();
    co_await encryptToStaging(key, iv, path, size, staging);

    proto::UploadFilesReqUploadFileReq wanted;
    wanted.setType(type);
    wanted.setFileSize(size);
    proto::UploadFilesReq request;
    request.setReqs({wanted});
    const proto::UploadFilesResp answer = co_await _client.uploadFiles(request);
    if (answer.resps().empty()) {
        throw std::runtime_error("share upload: uploadFiles answered without entries");
    }
    // One file was asked for, so the first entry is its answer.
    const auto& instructions = answer.resps().front();

    std::int64_t sent = 0;
    // Sums the chunks of all parts and caps the total: with a size of 100, two chunks of 60 report
    // 60, then 100.
    const auto report = [&sent, size, &onProgress](std::int64_t length) {
        sent += length;
        if (onProgress) {
            onProgress(std::min(sent, size), size);
        }
    };
    for (const auto& part : instructions.parts()) {
        throwIfCancelled();
        const int status = co_await streamPut(part, staging, report);
        // A 3xx answer that reaches this line counts as a failure too.
        if (status > 299) {
            throw HttpFailure("share upload part failed with " + std::to_string(status));
        }
    }

    // Taken from the plain file, not the staging copy. It goes to the caller in the result; the
    // confirmation carries only the file id.
    const QByteArray checksum = co_await files::md5OfFile(path);
    proto::CompleteFileReq complete;
    complete.setFileId(instructions.fileId());
    try {
        // Only a refusal of this type is let pass; an exception of another type fails the upload.
        co_await _client.completeFile(complete);
    } catch (const RpcServerException&) {
        // The service refused the confirmation; the parts are there and the message may name it.
    }
    if (onProgress) {
        // Brings progress to its end even when no chunk was reported, as for an empty file.
        onProgress(size, size);
    }
    co_return ShareUploadResult{checksum, instructions.fileId(), size};
}

// The references point into the frame of `run`, which awaits this call; started without awaiting,
// it would need copies.
QCoro::Task<void> ShareUploader::encryptToStaging(const QByteArray& key, const QByteArray& iv,
                                                  const QString& path, std::int64_t size,
                                                  const QString& staging) {
    QString refusal;
    const std::unique_ptr<QFile> out = PrivateTempRoot::createExclusive(staging, &refusal);
    if (!out) {
        throw std::runtime_error("share upload: cannot create the staging copy: " +
                                 refusal.toStdString());
    }
    for (const auto& [offset, length] : windowsOf(size)) {
        throwIfCancelled();
        const QByteArray encrypted =
            co_await _crypto.aesCtrEncryptRange(iv, key, path, offset, length);
        if (out->write(encrypted) != encrypted.size()) {
            throw std::runtime_error("share upload: cannot write the staging copy");
        }
    }
    // Closed before the check because QFile buffers: a full disk may show only when the last bytes
    // are flushed. The parts are then read through the path, so the bytes must be out by now.
    out->close();
    if (out->error() != QFileDevice::NoError) {
        throw std::runtime_error("share upload: cannot write the staging copy");
    }
}

QCoro::Task<int> ShareUploader::streamPut(proto::UploadFilesRespPartHttpInstruction part,
                                          QString staging,
                                          std::function<void(std::int64_t)> onChunk) {
    // A part at 4194304 with 1000 bytes needs 4195304 bytes in the copy. A copy that `cancel` has
    // deleted measures 0 and ends here, which `upload` turns into a cancel.
    const std::int64_t have = QFileInfo(staging).size();
    const std::int64_t need = part.pos() + part.size();
    if (have < need) {
        throw std::logic_error(QStringLiteral("short staging read: have %1, need %2")
                                   .arg(have)
                                   .arg(need)
                                   .toStdString());
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : part.headers()) {
        headers.append({name.toUtf8(), value.toUtf8()});
    }
    auto body = std::make_shared<files::RangeFileBody>(staging, part.pos(), part.size(),
                                                       [this, onChunk](std::int64_t length) {
                                                           // Checked ahead of `onChunk`, so a cancelled upload
                                                           // reports no further progress.
                                                           throwIfCancelled();
                                                           onChunk(length);
                                                       });
    HttpStreamRequest request{"PUT", QUrl(part.url()), headers, {}};
    co_return co_await _http->upload(request, body);
}

} // namespace tovik
