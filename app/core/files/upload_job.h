#pragma once

#include "app/core/db/pending_records.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/upload_types.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace proto {
class UploadFilesRespPartHttpInstruction;
}

namespace tovik {

class FileService;

// One drive of one registered upload, from its start until its result. It encrypts the source
// into a staging copy, asks the service for part instructions, sends the missing parts in
// parallel, completes the file and records where the file now lies. The upload's row carries
// everything a later drive needs to resume; a drive keeps the part instructions in memory only.
//
// The result settles exactly once: the uploaded file, or the failure as thrown (a FileFailure
// with its code and detail, or the service's or the file host's own error, which the outgoing
// queue classifies), and `outcome()` then tells its code and detail.
class UploadJob final : public vexo::HasWeak, public std::enable_shared_from_this<UploadJob> {
public:
    UploadJob(FileService& service, QString uploadId);
    ~UploadJob();
    UploadJob(const UploadJob&) = delete;
    UploadJob& operator=(const UploadJob&) = delete;

    const QString& uploadId() const { return _uploadId; }
    // Runs the drive; a second call does nothing. The job must be held by a shared_ptr: the
    // drive keeps it alive until its result is settled.
    void start();
    // The upload's progress; null once the service is gone. It belongs to the upload, not to this
    // drive: a later drive reports on the same emitter.
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>> progress() const;
    // Stops the drive at its next check; it then fails with UploadCancelled.
    void cancel() { _cancelled = true; }
    bool cancelled() const { return _cancelled; }
    QCoro::Task<UploadResult> result() const { return _result.result(); }
    // How the drive ended; nothing while it runs.
    const std::optional<FileOutcome>& outcome() const { return _outcome; }

private:
    struct PartPass;
    using Parts = std::vector<proto::UploadFilesRespPartHttpInstruction>;

    // The one place that settles the result and hands the job back to the service.
    QCoro::Task<void> run();
    void settle(const std::optional<UploadResult>& value, std::exception_ptr failure);

    // The drive, step by step.
    QCoro::Task<UploadResult> drive(PendingUpload row);
    QCoro::Task<UploadResult> alreadyUploaded(PendingUpload row);
    void describeTurn() const;
    bool needsStaging() const;
    QCoro::Task<void> prepareStaging();
    QCoro::Task<void> askForParts();
    bool instructionsStale() const;
    // One pass of part workers; true when a refused part asks for a roll-back.
    QCoro::Task<bool> runPartPass();
    QCoro::Task<void> partWorker(std::shared_ptr<PartPass> pass);
    // Sends one part; false when the file host refused it and the drive must roll back.
    QCoro::Task<bool> sendPart(std::int64_t index, std::shared_ptr<PartPass> pass);
    QCoro::Task<int> streamPut(QString url, QList<QPair<QByteArray, QByteArray>> headers,
                               QString path, std::int64_t pos, std::int64_t size,
                               std::function<void(std::int64_t)> onSent);
    QCoro::Task<UploadResult> complete();
    void rollBack();
    // Records where the file lies once the service knows its id: a copy in the cache for the
    // program's own sources, the user's file itself otherwise.
    QCoro::Task<void> adoptSource();
    QCoro::Task<void> finalizeOnDisk();
    QCoro::Task<bool> copyIntoCache(bool keepExisting, QString done, QString failed);
    void emitProgress(UploadPhase phase, std::int64_t done, std::int64_t total);
    void log(const QString& line) const;

    // The guard of every continuation: the service's life, then this drive's cancellation.
    void throwIfGone() const;
    void throwIfCancelled() const;

    vexo::Weak<FileService> _service;
    QString _uploadId;
    vexo::Promise<UploadResult> _result;
    std::optional<FileOutcome> _outcome;
    bool _started = false;
    bool _cancelled = false;

    // What the drive carries from turn to turn; the part workers share it.
    PendingUpload _row;
    std::optional<Parts> _parts; // the instructions of the current file id
    QString _sourcePath;
    std::int64_t _generation = 0;
    std::int64_t _size = 0;
    bool _encrypted = false;
    QString _stagingPath;
    std::int64_t _progressStep = 0;
    int _refusals = 0;
    // The highest part progress reported; parts finishing out of order never move it back.
    std::optional<std::int64_t> _highWater;
};

} // namespace tovik
