// The parts of one upload: passes of workers that send the missing parts, each part streamed
// from the bytes on disk, and the roll-back that a failed pass asks for.
#include "app/core/db/local_db.h"
#include "app/core/files/file_service.h"
#include "app/core/files/range_file_body.h"
#include "app/core/files/upload_job.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>

namespace tovik {
namespace {

constexpr int kMaxPartWorkers = 4;

} // namespace

// One pass of part workers over the missing parts.
struct UploadJob::PartPass {
    std::deque<std::int64_t> queue;
    bool rollBack = false;
    // The first failure is kept. Once it is set, the other workers finish the part in hand and
    // take no more.
    std::exception_ptr error;
    std::int64_t sent = 0;
    std::int64_t lastEmitted = 0;
    QString bytesPath;
};

// Needs _parts and a non-empty missing set, which the tests in drive() ensure before each pass.
QCoro::Task<bool> UploadJob::runPartPass() {
    auto pass = std::make_shared<PartPass>();
    pass->bytesPath = _encrypted ? _stagingPath : _sourcePath;
    std::int64_t missingBytes = 0;
    for (const std::int64_t index : *_row.missingChunks) {
        pass->queue.push_back(index);
        if (index >= 0 && index < static_cast<std::int64_t>(_parts->size())) {
            missingBytes += (*_parts)[static_cast<std::size_t>(index)].size();
        }
    }
    // Progress starts from what is already delivered: with 4,000,000 of 10,000,000 bytes missing
    // it starts at 6,000,000.
    pass->sent = _size - missingBytes;
    pass->lastEmitted = pass->sent;

    const auto workers = std::min<std::size_t>(kMaxPartWorkers, pass->queue.size());
    std::vector<QCoro::Task<void>> running;
    for (std::size_t i = 0; i < workers; ++i) {
        // A QCoro task runs at once up to its first suspension, so the workers send side by side
        // although they are awaited one after another below.
        running.push_back(partWorker(pass));
    }
    // Each worker is awaited before an error is thrown or a roll-back reported, because rollBack()
    // clears the instructions and the missing set that they use.
    for (auto& worker : running) {
        co_await std::move(worker);
    }
    if (pass->error) {
        std::rethrow_exception(pass->error);
    }
    co_return pass->rollBack;
}

// Failures are stored in the pass instead of thrown, so that runPartPass() still awaits the
// remaining workers. When the service is gone the worker just returns, and drive() raises the
// failure after the pass.
QCoro::Task<void> UploadJob::partWorker(std::shared_ptr<PartPass> pass) {
    while (true) {
        if (!_service) {
            co_return;
        }
        if (_cancelled) {
            if (!pass->error) {
                pass->error = std::make_exception_ptr(UploadCancelled());
            }
            co_return;
        }
        if (pass->rollBack || pass->error || pass->queue.empty()) {
            co_return;
        }
        // No await lies between reading and removing the index, so two workers cannot take the
        // same part.
        const std::int64_t index = pass->queue.front();
        pass->queue.pop_front();
        try {
            auto sent = sendPart(index, pass);
            if (!co_await std::move(sent)) {
                pass->rollBack = true;
                co_return;
            }
        } catch (...) {
            if (!pass->error) {
                pass->error = std::current_exception();
            }
            co_return;
        }
    }
}

QCoro::Task<bool> UploadJob::sendPart(std::int64_t index, std::shared_ptr<PartPass> pass) {
    proto::UploadFilesRespPartHttpInstruction part;
    if (index >= 0 && index < static_cast<std::int64_t>(_parts->size())) {
        part = (*_parts)[static_cast<std::size_t>(index)];
    }
    log(QStringLiteral("PUT chunk %1 pos=%2 size=%3").arg(index).arg(part.pos()).arg(part.size()));
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : part.headers()) {
        headers.append({name.toUtf8(), value.toUtf8()});
    }
    const auto onSent = [this, service = _service, pass](std::int64_t length) {
        if (!service) {
            return;
        }
        pass->sent += length;
        // Small pieces are gathered until a full step has passed since the last report. Reaching
        // the file's size reports at once, so the final bytes are not held back.
        if (pass->sent - pass->lastEmitted < _progressStep && pass->sent < _size) {
            return;
        }
        pass->lastEmitted = pass->sent;
        emitProgress(UploadPhase::needsChunks, std::clamp<std::int64_t>(pass->sent, 0, _size),
                     _size);
    };
    vexo::Stopwatch stopwatch(vexo::clock());
    stopwatch.start();
    int status = 0;
    try {
        auto put = streamPut(part.url(), headers, pass->bytesPath, part.pos(), part.size(), onSent);
        status = co_await std::move(put);
    } catch (const HttpFailure&) {
        // The queue treats an unreachable file host like an unreachable service.
        throw RpcUnavailableException(0, std::current_exception());
    }
    if (!_service) {
        co_return true; // the worker stops at its next check
    }
    log(QStringLiteral("PUT chunk %1 → %2 in %3ms")
            .arg(index)
            .arg(status)
            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(stopwatch.elapsed())
                     .count()));
    if (status == 403 || status == 404) {
        log(QStringLiteral("chunk %1 status %2 → rollback").arg(index).arg(status));
        co_return false;
    }
    // Unlike 403 and 404, which ask for new instructions, these statuses fail the drive. The part
    // stays in the missing set.
    if (status >= 300) {
        throw HttpFailure(
            QStringLiteral("chunk %1 failed with %2").arg(index).arg(status).toStdString());
    }
    // Removed only after the host has accepted the part. When the set runs empty, drive() moves on
    // to completion.
    _row.missingChunks->erase(index);
    _service->_db.upsertPendingUpload(_row);
    co_return true;
}

QCoro::Task<int> UploadJob::streamPut(QString url, QList<QPair<QByteArray, QByteArray>> headers,
                                      QString path, std::int64_t pos, std::int64_t size,
                                      std::function<void(std::int64_t)> onSent) {
    const QFileInfo file(path);
    const std::int64_t length = file.isFile() ? file.size() : 0;
    // Tested before the request starts. A part at 8,388,608 with 1,611,392 bytes needs a file of
    // at least 10,000,000; a missing file counts as length 0.
    if (length < pos + size) {
        throw FileFailure(FileError::shortStaging, _uploadId);
    }
    auto body = std::make_shared<files::RangeFileBody>(
        path, pos, size, [service = _service, job = vexo::weak(this), onSent](std::int64_t chunk) {
            if (!service) {
                throw FileServiceGone();
            }
            if (!job) {
                throw UploadCancelled();
            }
            // Throwing here stops the exchange between two pieces. The job is tested first because
            // onSent uses it through a plain pointer.
            job->throwIfCancelled();
            onSent(chunk);
        });
    HttpStreamRequest request{"PUT", QUrl(url), headers, {}, _service->_settings.stallLimit};
    auto sent = _service->_http->upload(request, body);
    co_return co_await std::move(sent);
}

// Forgets the file id and all that hangs on it, and saves the row before removing the old id's
// cached copy and location. The staging copy stays, so the next turn can ask for new parts without
// encrypting again.
void UploadJob::rollBack() {
    const auto old = _row.fileId;
    _row.fileId.reset();
    _row.urlsIssuedAt.reset();
    _row.missingChunks.reset();
    _parts.reset();
    _service->_db.upsertPendingUpload(_row);
    if (old) {
        _service->deleteCachedFile(*old);
        if (_service->_db.getFileLocationRow(*old)) {
            _service->_db.deleteFileLocation(*old);
            _service->notifyFileLocation(*old);
        }
    }
}

} // namespace tovik
