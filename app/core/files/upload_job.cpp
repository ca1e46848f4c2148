/*
 * Carries one upload from its stored row to a settled result. start() detaches run(), which hands
 * the row to drive() and passes whatever comes out, value or exception, to settle(). drive() is a
 * loop that picks its next step afresh on each turn from the row, the staging file and the part
 * instructions in memory, so a resumed upload enters at the step it had reached. Steps change that
 * shared state and save the row, and the next turn reads it. The service is held weakly, and
 * throwIfGone turns its end during an await into a failure.
 */
#include "app/core/files/upload_job.h"

#include "app/core/db/local_db.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_io.h"
#include "app/core/files/file_service.h"
#include "app/core/files/range_file_body.h"
#include "app/core/platform/private_temp_root.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>

namespace tovik {
namespace {

constexpr std::int64_t kStagingWindow = 4'194'304;
constexpr std::int64_t kMinProgressStep = 262'144;
// Part instructions older than 167 hours are never used.
constexpr std::int64_t kInstructionLifetimeMs = 601'200'000;

QString nullable(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

// The row stores the type by name. A name that the enum table lacks fails the drive before the
// request is sent, instead of falling back to some default type.
proto::FileType fileTypeFromName(const QString& name) {
    for (const auto& member : proto::EnumTraits<proto::FileType>::members) {
        if (name == QLatin1String(member.name.data(), static_cast<qsizetype>(member.name.size()))) {
            return member.member;
        }
    }
    throw FileFailure(FileError::unknownFileType, name);
}

} // namespace

UploadJob::UploadJob(FileService& service, QString uploadId)
    : _service(vexo::weak(&service)), _uploadId(std::move(uploadId)) {}

UploadJob::~UploadJob() = default;

void UploadJob::start() {
    if (std::exchange(_started, true)) {
        return;
    }
    // Nobody awaits this task; callers learn the end through _result and _outcome.
    vexo::detach(run());
}

std::shared_ptr<vexo::ValueEmitter<UploadProgress>> UploadJob::progress() const {
    return _service ? _service->watchUpload(_uploadId) : nullptr;
}

void UploadJob::throwIfGone() const {
    if (!_service) {
        throw FileServiceGone();
    }
}

void UploadJob::throwIfCancelled() const {
    if (_cancelled) {
        throw UploadCancelled();
    }
}

// Uses the service without a test, so the caller must know that it is alive. After an await that
// means calling throwIfGone first.
void UploadJob::log(const QString& line) const {
    _service->console(QStringLiteral("[upload] drive(%1) %2").arg(_uploadId, line));
}

// ---- the result ----

QCoro::Task<void> UploadJob::run() {
    const auto self = shared_from_this(); // the drive finishes even when nobody holds it
    std::optional<UploadResult> value;
    std::exception_ptr failure;
    try {
        log(QStringLiteral("START"));
        // The start-up sweep deletes files that no row names; a drive waits until it is over.
        if (_service->_uploadSweepStarted && !_service->_uploadSweepDone.isCompleted()) {
            // Awaited through a local copy, because the service that holds the member may end
            // during the wait.
            const vexo::Promise<void> swept = _service->_uploadSweepDone;
            co_await swept.result();
            throwIfGone();
        }
        // Read after the wait, so the drive starts from the row as it stands once the sweep is
        // over.
        auto row = _service->_db.getPendingUpload(_uploadId);
        if (!row) {
            throw FileFailure(FileError::uploadRowMissing, _uploadId);
        }
        auto driven = drive(*row);
        value = co_await std::move(driven);
    } catch (...) {
        failure = std::current_exception();
    }
    settle(value, failure);
}

void UploadJob::settle(const std::optional<UploadResult>& value, std::exception_ptr failure) {
    // Stored before the result settles, so that whoever resumes on the result already finds the
    // outcome.
    _outcome = outcomeOf(failure);
    const bool serviceAlive = static_cast<bool>(_service);
    if (failure && serviceAlive) {
        log(QStringLiteral("THREW: %1\n").arg(vexo::errorText(failure)));
    }
    if (failure) {
        _result.fail(failure);
    } else {
        // Without a failure drive() has returned, so the value is set.
        _result.complete(*value);
    }
    // With the service gone the result is still settled above, but there is no progress to reset
    // and no one to hand the job back to.
    if (!serviceAlive) {
        return;
    }
    if (failure) {
        // An idle or failed upload reads as waiting for its part instructions.
        if (const auto emitter = _service->_uploadProgress.find(_uploadId);
            emitter != _service->_uploadProgress.end()) {
            emitter->second->setValue({UploadPhase::needsUploadFiles, 0, 0});
        }
    }
    // Comes last, when outcome and result are both final. The reference held in run() keeps the
    // job alive through this call.
    _service->uploadJobEnded(*this);
}

// ---- the drive ----

QCoro::Task<UploadResult> UploadJob::drive(PendingUpload row) {
    if (row.uploadDone) {
        auto fastPath = alreadyUploaded(std::move(row));
        co_return co_await std::move(fastPath);
    }
    // There are no security-scoped bookmarks here: the stored path is the path to use.
    _sourcePath = row.localPath;
    _row = std::move(row);
    // Remembered so that later steps can tell whether the session has changed. If it has, the
    // upload goes on but records no file location.
    _generation = _service->_generation;
    const QFileInfo source(_sourcePath);
    if (!source.isFile()) {
        throw FileFailure(FileError::unreadable, _uploadId);
    }
    // The current length, not the declared one, is what the staging copy and progress follow.
    _size = source.size();
    _encrypted = !_row.key.isEmpty();
    _stagingPath = _encrypted ? _service->stagingPathFor(_uploadId) : QString();
    // At least 262,144 bytes, otherwise one hundredth of the file: 10,000,000 bytes keep the
    // minimum, 100,000,000 bytes give steps of 1,000,000.
    _progressStep = std::max(kMinProgressStep, _size / 100);

    // The order of the tests matters. Staging comes before the request for parts, so the
    // instructions do not age while the file is encrypted. An empty missing set is tested before
    // staleness, so an upload whose parts have all arrived completes even when a new drive has no
    // instructions in memory. Staleness is tested before the pass, which relies on _parts being
    // set.
    while (true) {
        throwIfCancelled();
        describeTurn();
        if (needsStaging()) {
            auto prepared = prepareStaging();
            co_await std::move(prepared);
        } else if (!_row.fileId) {
            auto asked = askForParts();
            co_await std::move(asked);
        } else if (_row.missingChunks && _row.missingChunks->empty()) {
            auto completed = complete();
            co_return co_await std::move(completed);
        } else if (instructionsStale()) {
            log(QStringLiteral("URLs stale, rolling back"));
            rollBack();
        } else {
            auto pass = runPartPass();
            const bool refused = co_await std::move(pass);
            throwIfGone();
            // A host that keeps refusing the parts would send the drive round for ever.
            if (refused && ++_refusals > _service->_settings.maxRollBacks) {
                // The count runs over the whole drive and leaves out roll-backs for stale
                // instructions. With a limit of 3, the first three refusals roll back and the
                // fourth ends the drive here.
                throw FileFailure(FileError::partsRefused, _uploadId);
            }
            if (refused) {
                rollBack();
            }
        }
    }
}

// Works from its parameter alone, because drive() has not filled _row on this path. A row without
// a checksum is hashed now, from the stored path if that file still exists, otherwise from the
// location recorded for its file id.
QCoro::Task<UploadResult> UploadJob::alreadyUploaded(PendingUpload row) {
    log(QStringLiteral("FAST-PATH: already complete"));
    QByteArray checksum = row.checksum.value_or(QByteArray());
    if (!row.checksum) {
        QString readable = row.localPath;
        if (!QFileInfo::exists(readable)) {
            const auto location = _service->fileLocation(row.fileId.value_or(QString()));
            readable = location ? location->path : QString();
        }
        if (readable.isEmpty()) {
            throw FileFailure(FileError::noReadableCopy, _uploadId);
        }
        auto hash = files::md5OfFile(readable);
        checksum = co_await std::move(hash);
    }
    co_return UploadResult{checksum, row.fileId.value_or(QString())};
}

void UploadJob::describeTurn() const {
    log(QStringLiteral("loop: fileId=%1 missing=%2 done=%3 parts=%4")
            .arg(nullable(_row.fileId),
                 _row.missingChunks ? QString::number(_row.missingChunks->size())
                                    : QStringLiteral("null"),
                 _row.uploadDone ? QStringLiteral("true") : QStringLiteral("false"),
                 _parts ? QString::number(_parts->size()) : QStringLiteral("null")));
}

// The length alone decides whether a staging copy is usable. CTR encryption keeps the length, so a
// finished copy has exactly _size bytes, while one that stopped at 4,194,304 of 10,000,000 is made
// again. An upload without a key needs no copy.
bool UploadJob::needsStaging() const {
    const QFileInfo staging(_stagingPath);
    return _encrypted && !(staging.isFile() && staging.size() == _size);
}

// Missing instructions count as stale. That is the case of a resumed drive whose row has a file id
// and missing parts: it rolls back and asks for a new id rather than sending to addresses it no
// longer has.
bool UploadJob::instructionsStale() const {
    const auto issued = _row.urlsIssuedAt;
    return !_parts || !issued || issued->msecsTo(vexo::clock().now()) >= kInstructionLifetimeMs;
}

QCoro::Task<void> UploadJob::prepareStaging() {
    log(QStringLiteral("phase=Preparing (windowed-encrypt %1B → staging)").arg(_size));
    // Always a new file: a name that something took meanwhile fails the creation instead of
    // being written through.
    QFile::remove(_stagingPath);
    QString refusal;
    const std::unique_ptr<QFile> out = PrivateTempRoot::createExclusive(_stagingPath, &refusal);
    if (!out) {
        throw FileFailure(FileError::unwritable, _uploadId + QStringLiteral(": ") + refusal);
    }
    // The partial copy stays on failure; its length fails the next readiness test.
    for (std::int64_t p = 0; p < _size;) {
        throwIfCancelled();
        // A source of 10,000,000 bytes goes through in windows of 4,194,304, 4,194,304 and
        // 1,611,392 bytes, so the whole file is never held in memory. An empty source skips the
        // loop and leaves an empty copy, which passes the readiness test.
        const std::int64_t n = std::min(_size - p, kStagingWindow);
        auto window = _service->_crypto->aesCtrEncryptRange(_row.iv, _row.key, _sourcePath, p, n);
        const QByteArray encrypted = co_await std::move(window);
        throwIfGone();
        if (out->write(encrypted) != encrypted.size()) {
            throw FileFailure(FileError::unwritable,
                              _uploadId + QStringLiteral(": ") + out->errorString());
        }
        p += n;
        emitProgress(UploadPhase::preparing, p, _size);
    }
    // Buffered bytes may reach the disk only on closing, so the error is tested afterwards; a full
    // disk can show up as late as this.
    out->close();
    if (out->error() != QFileDevice::NoError) {
        throw FileFailure(FileError::unwritable, _uploadId);
    }
}

QCoro::Task<void> UploadJob::askForParts() {
    log(QStringLiteral("phase=NeedsUploadFiles, calling uploadFiles RPC"));
    emitProgress(UploadPhase::needsUploadFiles, 0, 0);
    proto::UploadFilesReqUploadFileReq file;
    file.setType(fileTypeFromName(_row.fileType));
    // The declared size from the row, which may differ from the current length in _size.
    file.setFileSize(_row.fileSize);
    proto::UploadFilesReq request;
    request.setReqs({file});
    auto asked = _service->_client.uploadFiles(request);
    const proto::UploadFilesResp response = co_await std::move(asked);
    throwIfGone();
    if (response.resps().empty()) {
        throw FileFailure(FileError::noPartInstructions, _uploadId);
    }
    // One file was asked for, so the first answer is the one that counts.
    const auto& instructions = response.resps().front();
    log(QStringLiteral("uploadFiles OK fileId=%1 parts=%2")
            .arg(instructions.fileId(), QString::number(instructions.parts().size())));
    _row.fileId = instructions.fileId();
    _row.urlsIssuedAt = vexo::clock().now();
    // Each part starts as missing: three parts give the set 0, 1, 2. An answer without parts gives
    // an empty set, and the next turn goes straight to completion.
    _row.missingChunks.emplace();
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(instructions.parts().size()); ++i) {
        _row.missingChunks->insert(i);
    }
    _parts = instructions.parts();
    // Saved before any part is sent, so a later drive knows this file id and can roll it back.
    _service->_db.upsertPendingUpload(_row);
    if (_service->_generation == _generation) {
        auto adopted = adoptSource();
        co_await std::move(adopted);
        throwIfGone();
    }
    emitProgress(UploadPhase::needsChunks, 0, _size);
}

// ---- the end ----

QCoro::Task<UploadResult> UploadJob::complete() {
    QByteArray checksum;
    // The hash is taken from the source, not from the encrypted copy. An upload without a key gets
    // an empty checksum.
    if (_encrypted) {
        auto hash = files::md5OfFile(_sourcePath);
        checksum = co_await std::move(hash);
        throwIfGone();
    }
    log(QStringLiteral("checksum fileId=%1 type=%2 size=%3 declaredSize=%4 md5=%5")
            .arg(nullable(_row.fileId), _row.fileType,
                 QString::number(QFileInfo(_sourcePath).size()), QString::number(_row.fileSize),
                 files::hex(checksum)));
    log(QStringLiteral("phase=NeedsCompleteFile, calling completeFile RPC"));
    proto::CompleteFileReq request;
    request.setFileId(_row.fileId.value_or(QString()));
    std::optional<int> refusal;
    try {
        auto completed = _service->_client.completeFile(request);
        co_await std::move(completed);
    } catch (const RpcServerException& error) {
        // An error answered by the server is taken as completion, and the upload ends as done.
        // Other failures leave this function with the row unfinished; a later drive that finds its
        // staging copy and no missing parts comes back here.
        refusal = error.code();
    }
    throwIfGone();
    if (refusal) {
        log(QStringLiteral("completeFile server error %1, advancing as if completed")
                .arg(*refusal));
    } else {
        log(QStringLiteral("completeFile OK"));
    }
    _row.uploadDone = true;
    _row.checksum = checksum;
    // The row is marked done before the staging copy goes. In the opposite order, a stop in
    // between would make the next drive encrypt the source again.
    _service->_db.upsertPendingUpload(_row);
    emitProgress(UploadPhase::done, _size, _size);
    log(QStringLiteral("DONE fileId=%1").arg(nullable(_row.fileId)));
    _service->deleteStaging(_uploadId);
    auto finalized = finalizeOnDisk();
    co_await std::move(finalized);
    throwIfGone();
    co_return UploadResult{checksum, _row.fileId.value_or(QString())};
}

// Runs as soon as the file id is known. A temporary source is copied into the cache, replacing a
// copy already there; if the copying fails, the source path itself is recorded, as it is for a
// lasting file.
QCoro::Task<void> UploadJob::adoptSource() {
    const QString fileId = _row.fileId.value_or(QString());
    if (_row.isTemporaryCopy || _service->isEphemeralUploadSource(_sourcePath)) {
        auto copied = copyIntoCache(false, QStringLiteral("adopted into cache for %1"),
                                    QStringLiteral("cache adoption failed: %1"));
        if (co_await std::move(copied)) {
            co_return;
        }
    }
    _service->_db.putSourceFileLocation(fileId, _sourcePath, _row.bookmark, vexo::clock().now());
    _service->notifyFileLocation(fileId);
}

QCoro::Task<void> UploadJob::finalizeOnDisk() {
    if (_service->_generation != _generation) {
        log(QStringLiteral("finalize skipped: session changed"));
        co_return;
    }
    const QString fileId = _row.fileId.value_or(QString());
    if (_row.isTemporaryCopy || _service->isEphemeralUploadSource(_row.localPath)) {
        // Keeps an existing target, so a copy made by adoptSource() is not made twice; its
        // location is recorded again.
        auto copied = copyIntoCache(true, QStringLiteral("promoted to cache for %1"),
                                    QStringLiteral("promote failed: %1"));
        if (co_await std::move(copied)) {
            // Reached only once the cache copy is recorded. A path that the service does not own
            // is left in place.
            if (_service->isOwnedPath(_row.localPath)) {
                QFile::remove(_row.localPath);
            }
            co_return;
        }
    }
    _service->_db.putSourceFileLocation(fileId, _row.localPath, _row.bookmark, vexo::clock().now());
    _service->notifyFileLocation(fileId);
    log(QStringLiteral("recorded raw source for %1").arg(fileId));
}

// Reports a failed copy as false so that the caller can record the source path instead; a copy
// that fails does not fail the upload. The end of the service is passed on, since nothing could be
// recorded any more. Both texts take one argument, the file id or the error.
QCoro::Task<bool> UploadJob::copyIntoCache(bool keepExisting, QString done, QString failed) {
    const QString fileId = _row.fileId.value_or(QString());
    std::exception_ptr failure;
    try {
        const QString target = _service->cachePathForUpload(fileId, _row.name);
        if (!keepExisting || !QFileInfo::exists(target)) {
            auto copied = files::copyFile(_sourcePath, target);
            co_await std::move(copied);
            throwIfGone();
        }
        _service->_db.putCacheFileLocation(fileId, QFileInfo(target).fileName(),
                                           vexo::clock().now());
        _service->notifyFileLocation(fileId);
        log(done.arg(fileId));
        co_return true;
    } catch (const FileServiceGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    log(failed.arg(vexo::errorText(failure)));
    co_return false;
}

void UploadJob::emitProgress(UploadPhase phase, std::int64_t done, std::int64_t total) {
    const auto emitter = _service->watchUpload(_uploadId);
    // The mark outlives a roll-back. If 6,000,000 bytes were reported and new instructions start
    // again at 0, the emitter keeps showing 6,000,000 until the new pass gets beyond it. Other
    // phases neither use nor move the mark.
    if (phase == UploadPhase::needsChunks) {
        if (_highWater && done < *_highWater) {
            done = *_highWater;
        }
        _highWater = done;
    }
    _service->console(
        QStringLiteral("[upload] emit(%1) phase=%2 done=%3/%4")
            .arg(_uploadId, toString(phase), QString::number(done), QString::number(total)));
    emitter->setValue({phase, done, total});
}

} // namespace tovik
