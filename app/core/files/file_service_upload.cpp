// The upload half of FileService: registration, the resumable encrypted drive, cancellation and
// the start-up sweep of the uploads folder.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/file_service.h"
#include "app/core/platform/data_roots.h"
#include "app/core/platform/private_temp_root.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>

namespace tovik {
namespace {

// Bytes encrypted per step while the staging copy is built, so memory use does not grow with the
// file. It is a multiple of the 16-byte AES block, so each window begins on a block boundary. A
// source of 10,000,000 bytes is taken at offsets 0, 4,194,304 and 8,388,608, the last window
// holding 1,611,392 bytes.
constexpr std::int64_t kStagingWindow = 4'194'304;
// Floor for the byte distance between two progress reports of a part pass. A source of 10,000,000
// bytes would give 100,000 at one percent, so the floor applies; one of 100,000,000 bytes reports
// every 1,000,000.
constexpr std::int64_t kMinProgressStep = 262'144;
constexpr int kMaxPartWorkers = 4;
// Part instructions older than 167 hours are never used.
constexpr std::int64_t kInstructionLifetimeMs = 601'200'000;
// Read size for hashing, which lets md5OfFile digest a file of any length in constant memory.
constexpr qint64 kHashBuffer = 1 << 20;

const auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The service can be destroyed while a coroutine is suspended. Callers copy _alive before they
// suspend and pass the copy here afterwards, so the test itself needs no member of the service. It
// has to come before the next use of a member.
void throwIfGone(const std::weak_ptr<int>& alive) {
    if (alive.expired()) {
        throw FileServiceGone();
    }
}

QString nullable(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

// Reads back the enum name that fileTypeName put into the stored row. The comparison is exact,
// case included, and an unknown name throws, which ends the drive before the service is asked for
// a file id.
proto::FileType fileTypeFromName(const QString& name) {
    for (const auto& member : proto::EnumTraits<proto::FileType>::members) {
        if (name == QLatin1String(member.name.data(), static_cast<qsizetype>(member.name.size()))) {
            return member.member;
        }
    }
    throw FileStateError(QStringLiteral("unknown FileType: %1").arg(name));
}

QString fileTypeName(proto::FileType type) {
    const std::string_view name = proto::enumName(type);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Fills in just what is known at registration. The file id, the issue time and the missing parts
// stay unset, and their absence is what makes the first drive ask the service for a file id.
PendingUpload initialRow(QString uploadId, QString localPath, std::optional<QByteArray> bookmark,
                         QString fileType, std::int64_t size, QByteArray key, QByteArray iv,
                         QString name, bool isTemporaryCopy) {
    PendingUpload row;
    row.uploadId = std::move(uploadId);
    row.localPath = std::move(localPath);
    row.bookmark = std::move(bookmark);
    row.fileType = std::move(fileType);
    row.fileSize = size;
    row.key = std::move(key);
    row.iv = std::move(iv);
    row.name = std::move(name);
    row.isTemporaryCopy = isTemporaryCopy;
    return row;
}

// The 16-byte MD5 of a whole file, read in pieces on a background worker.
QCoro::Task<QByteArray> md5OfFile(QString path) {
    // The path is captured by value because the lambda runs on another thread while this coroutine
    // is suspended. A read of 0 bytes is the end of the file and a negative count is an error, so
    // a failing disk cannot pass for a shorter file.
    auto hash = vexo::onWorker([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        crypto::Md5Stream md5;
        QByteArray buffer(kHashBuffer, Qt::Uninitialized);
        while (true) {
            const qint64 got = file.read(buffer.data(), buffer.size());
            if (got < 0) {
                throw std::runtime_error("cannot read " + path.toStdString());
            }
            if (got == 0) {
                break;
            }
            md5.add(QByteArrayView(buffer.constData(), got));
        }
        return md5.finish();
    });
    co_return co_await std::move(hash);
}

// Copies on a background worker, replacing the target; the copy is private and never
// executable.
QCoro::Task<void> copyFile(QString from, QString to) {
    // QFile::copy refuses to overwrite, so an existing target has to go first. The permissions are
    // set last, on the finished copy, whatever the source had.
    auto copy = vexo::onWorker([from, to] {
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            throw std::runtime_error("cannot copy " + from.toStdString() + " to " +
                                     to.toStdString());
        }
        QFile::setPermissions(to, kOwnerOnly);
    });
    co_await std::move(copy);
}

// One part's bytes, read from the file as the PUT sends them.
class RangeFileBody final : public HttpBodySource {
public:
    RangeFileBody(QString path, std::int64_t pos, std::int64_t size,
                  std::function<void(std::int64_t)> onChunk)
        : _file(path), _pos(pos), _size(size), _onChunk(std::move(onChunk)) {}

    qint64 size() const override { return _size; }

    // The offset counts from the start of the part, not of the file. With a part at 8,388,608 of
    // 1,000,000 bytes, read(900000, 262144) seeks to 9,288,608 and asks for at most the 100,000
    // bytes that remain, so nothing of the following part is sent. The file is opened at the first
    // read.
    QByteArray read(qint64 offset, qint64 maxBytes) override {
        if (!_file.isOpen() && !_file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + _file.fileName().toStdString());
        }
        if (!_file.seek(_pos + offset)) {
            throw std::runtime_error("cannot seek in " + _file.fileName().toStdString());
        }
        QByteArray bytes = _file.read(std::min(maxBytes, _size - offset));
        // An empty read before the end of the part means the file has become shorter since
        // streamPut measured it. At offset == _size an empty result is the normal end.
        if (bytes.isEmpty() && offset < _size) {
            throw FileStateError(QStringLiteral("short staging read at %1 (%2)")
                                     .arg(_pos + offset)
                                     .arg(_file.fileName()));
        }
        _onChunk(bytes.size()); // may throw UploadCancelled
        return bytes;
    }

private:
    QFile _file;
    std::int64_t _pos;
    std::int64_t _size;
    std::function<void(std::int64_t)> _onChunk;
};

} // namespace

// What one drive carries from turn to turn; the part workers share it.
struct FileService::DriveState {
    QString uploadId;
    // Working copy of the stored row. Changes are made here first and then written with
    // upsertPendingUpload; the part workers erase finished indexes from this same copy.
    PendingUpload row;
    std::optional<Parts> parts; // the instructions of the current file id, memory only
    QString sourcePath;
    // The value of _generation when the drive began. A difference later means the session changed,
    // and the drive then leaves file locations and the cache alone.
    std::int64_t generation = 0;
    std::int64_t size = 0;
    bool encrypted = false;
    QString stagingPath;
    std::int64_t progressStep = kMinProgressStep;
    // Counts passes that ended in a 403 or 404. Roll-backs for stale instructions are not counted.
    int refusals = 0;
};

// One pass of part workers over the missing parts.
struct FileService::PartPass {
    // Part indexes not yet taken by a worker. An index leaves the queue when its PUT begins, but
    // leaves the row's missing set only when the PUT has succeeded.
    std::deque<std::int64_t> queue;
    bool rollBack = false;
    // The first failure of the pass; later ones are dropped. Once it is set, workers take no
    // further part.
    std::exception_ptr error;
    // Bytes of the whole file counted as sent, including the parts that earlier passes delivered.
    std::int64_t sent = 0;
    std::int64_t lastEmitted = 0;
    QString bytesPath;
};

// Writes one console line tagged with the upload id; it transfers nothing.
void FileService::upload(const QString& uploadId, const QString& line) const {
    console(QStringLiteral("[upload] drive(%1) %2").arg(uploadId, line));
}

// Cancellation is cooperative: cancelUpload puts the id into the set, and the drive finds it at
// its next check. The checks sit in the main loop, in the staging windows, in the workers and in
// the body reads of a running PUT.
void FileService::throwIfCancelled(const QString& uploadId) const {
    if (_cancelledUploads.contains(uploadId)) {
        throw UploadCancelled();
    }
}

std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
FileService::watchUpload(const QString& uploadId) {
    // The emitter is created by whoever asks first, a watcher or the drive, so a watcher that
    // comes before the drive receives the later progress through the same object. It stays in the
    // map after a drive ends; cancelUpload disposes of it.
    auto& emitter = _uploadProgress[uploadId];
    if (!emitter) {
        emitter = std::make_shared<vexo::ValueEmitter<UploadProgress>>(
            UploadProgress{UploadPhase::needsUploadFiles, 0, 0});
    }
    return emitter;
}

void FileService::emitProgress(const QString& uploadId, UploadPhase phase, std::int64_t done,
                               std::int64_t total) {
    const auto emitter = watchUpload(uploadId);
    // Progress in this phase never runs backwards within a drive. If 6,000,000 bytes were reported
    // and a roll-back starts the parts again, a new value of 1,000,000 is emitted as 6,000,000
    // until the real count passes the mark. Other phases are reported as given.
    if (phase == UploadPhase::needsChunks) {
        const auto [mark, fresh] = _uploadHighWater.try_emplace(uploadId, done);
        if (!fresh) {
            if (done < mark->second) {
                done = mark->second;
            } else {
                mark->second = done;
            }
        }
    }
    console(QStringLiteral("[upload] emit(%1) phase=%2 done=%3/%4")
                .arg(uploadId, toString(phase), QString::number(done), QString::number(total)));
    emitter->setValue({phase, done, total});
}

// ---- starting drives ----

QCoro::Task<UploadResult> FileService::retryUpload(QString uploadId) {
    // A second request for a running upload joins that drive and gets the same result or the same
    // failure. The promise is copied out of the map before the wait because drive() erases the
    // entry when it ends, which would leave the iterator dangling.
    if (const auto running = _uploadCompleters.find(uploadId); running != _uploadCompleters.end()) {
        const vexo::Promise<UploadResult> joined = running->second;
        co_return co_await joined.result();
    }
    auto started = startDrive(uploadId);
    co_return co_await std::move(started);
}

QCoro::Task<UploadResult> FileService::startDrive(const QString& uploadId) {
    // The order matters because a QCoro task begins running as soon as it is called. The promise
    // must be in the map before drive() runs, since drive() removes it at its end, and an old
    // cancellation mark must be gone before the drive makes its first check.
    vexo::Promise<UploadResult> completer;
    _uploadCompleters.insert_or_assign(uploadId, completer);
    _cancelledUploads.erase(uploadId);
    vexo::detach(drive(uploadId, completer));
    return completer.result();
}

QCoro::Task<void> FileService::drive(QString uploadId, vexo::Promise<UploadResult> completer) {
    const std::weak_ptr<int> alive = _alive;
    std::exception_ptr failure;
    try {
        upload(uploadId, QStringLiteral("START"));
        // The start-up sweep deletes files that no row names; a drive waits until it is over.
        if (_uploadSweepStarted && !_uploadSweepDone.isCompleted()) {
            const vexo::Promise<void> swept = _uploadSweepDone;
            co_await swept.result();
            throwIfGone(alive);
        }
        // Read after the wait for the sweep, because the sweep may delete rows. The drive then
        // works on this copy and does not read the row again.
        auto row = _db.getPendingUpload(uploadId);
        if (!row) {
            throw FileStateError(
                QStringLiteral("pending_upload %1 vanished mid-drive").arg(uploadId));
        }
        // There are no security-scoped bookmarks here: the stored path is the path to use.
        const QString path = row->localPath;
        auto run = runUploadDrive(uploadId, *row, path, _generation);
        const UploadResult result = co_await std::move(run);
        completer.complete(result);
    } catch (...) {
        // The exception is kept rather than handled here, so that success, failure and a destroyed
        // service meet in the one clean-up path below.
        failure = std::current_exception();
    }
    // With the service gone, nothing below may run, as it uses members. The promise is held by
    // value in this coroutine and can still wake its waiters.
    if (alive.expired()) {
        completer.fail(failure ? failure : std::make_exception_ptr(FileServiceGone()));
        co_return;
    }
    if (failure) {
        upload(uploadId, QStringLiteral("THREW: %1\n").arg(vexo::errorText(failure)));
        completer.fail(failure);
        // Looked up with find and not through watchUpload, so a failure does not create an emitter
        // nobody asked for. The value goes back to the initial one, so watchers do not stay at a
        // half-finished count.
        if (const auto emitter = _uploadProgress.find(uploadId); emitter != _uploadProgress.end()) {
            emitter->second->setValue({UploadPhase::needsUploadFiles, 0, 0});
        }
    }
    // The entry may already belong to a newer drive of the same id, since startDrive replaces it.
    // Removing that one would make retryUpload start a second drive instead of joining the running
    // one, hence the comparison with this drive's own promise.
    if (const auto entry = _uploadCompleters.find(uploadId);
        entry != _uploadCompleters.end() && entry->second.sameAs(completer)) {
        _uploadCompleters.erase(entry);
    }
    _uploadHighWater.erase(uploadId);
}

// ---- the drive ----

QCoro::Task<UploadResult> FileService::runUploadDrive(QString uploadId, PendingUpload row,
                                                      QString sourcePath, std::int64_t generation) {
    const std::weak_ptr<int> alive = _alive;
    // A finished row is answered without contacting the service. The checksum is tested for
    // presence, not for content: one that is present but empty is returned as it is.
    if (row.uploadDone) {
        upload(uploadId, QStringLiteral("FAST-PATH: already complete"));
        QByteArray checksum = row.checksum.value_or(QByteArray());
        if (!row.checksum) {
            // After a finished upload finalizeUploadOnDisk may have deleted the source in favour
            // of the cache copy, so the recorded location of the file id is the second place to
            // look.
            QString readable = sourcePath;
            if (!QFileInfo::exists(readable)) {
                const auto location = fileLocation(row.fileId.value_or(QString()));
                readable = location ? location->path : QString();
            }
            if (readable.isEmpty()) {
                throw FileStateError(
                    QStringLiteral("pending_upload %1 done but no readable copy on disk")
                        .arg(uploadId));
            }
            auto hash = md5OfFile(readable);
            checksum = co_await std::move(hash);
        }
        co_return UploadResult{checksum, row.fileId.value_or(QString())};
    }

    auto state = std::make_shared<DriveState>();
    state->uploadId = uploadId;
    state->row = std::move(row);
    state->sourcePath = sourcePath;
    state->generation = generation;
    const QFileInfo source(sourcePath);
    if (!source.isFile()) {
        throw std::runtime_error("cannot read the upload source " + sourcePath.toStdString());
    }
    // The current length, not the declared one, is what the staging copy and progress follow.
    state->size = source.size();
    // An empty key means the source is sent as it is. Then there is no staging copy, and the parts
    // are read straight from the source path.
    state->encrypted = !state->row.key.isEmpty();
    state->stagingPath = state->encrypted ? stagingPathFor(uploadId) : QString();
    state->progressStep = std::max(kMinProgressStep, state->size / 100);

    // Each turn does the first step that is still due and then tests everything again, so a
    // resumed drive enters at the right place by itself. A new encrypted upload takes one turn to
    // build the staging copy, one to get a file id, one to send the parts and one to complete.
    // After a roll-back the staging copy is still there, so the drive goes on at the request for a
    // file id.
    while (true) {
        throwIfCancelled(uploadId);
        // A reference into the shared state, so the part workers' changes to the missing set are
        // visible here. The state is held by this coroutine, which keeps the reference valid
        // across the waits.
        PendingUpload& current = state->row;
        upload(uploadId,
               QStringLiteral("loop: fileId=%1 missing=%2 done=%3 parts=%4")
                   .arg(nullable(current.fileId),
                        current.missingChunks ? QString::number(current.missingChunks->size())
                                              : QStringLiteral("null"),
                        current.uploadDone ? QStringLiteral("true") : QStringLiteral("false"),
                        state->parts ? QString::number(state->parts->size())
                                     : QStringLiteral("null")));

        const QFileInfo staging(state->stagingPath);
        // AES-CTR keeps the length, so a complete staging copy is exactly as long as the source.
        // If 8,388,608 of 10,000,000 bytes were written before an interruption, the copy is built
        // anew from the start. An empty source needs an empty staging file.
        if (state->encrypted && !(staging.isFile() && staging.size() == state->size)) {
            upload(uploadId, QStringLiteral("phase=Preparing (windowed-encrypt %1B → staging)")
                                 .arg(state->size));
            auto prepared = prepareStaging(uploadId, sourcePath, state->stagingPath, state->size,
                                           current.key, current.iv);
            co_await std::move(prepared);
            throwIfGone(alive);
            continue;
        }

        if (!current.fileId) {
            upload(uploadId, QStringLiteral("phase=NeedsUploadFiles, calling uploadFiles RPC"));
            emitProgress(uploadId, UploadPhase::needsUploadFiles, 0, 0);
            proto::UploadFilesReqUploadFileReq file;
            file.setType(fileTypeFromName(current.fileType));
            file.setFileSize(current.fileSize);
            proto::UploadFilesReq request;
            request.setReqs({file});
            auto asked = _client.uploadFiles(request);
            const proto::UploadFilesResp response = co_await std::move(asked);
            throwIfGone(alive);
            if (response.resps().empty()) {
                throw FileStateError(QStringLiteral("No element"));
            }
            const auto& instructions = response.resps().front();
            upload(uploadId,
                   QStringLiteral("uploadFiles OK fileId=%1 parts=%2")
                       .arg(instructions.fileId(), QString::number(instructions.parts().size())));
            // The id, the issue time and the missing set are stored together before the next wait,
            // so an interruption during adoption leaves a consistent row. Three parts give the
            // missing set {0, 1, 2}; no parts give an empty set, and the next turn goes straight
            // to completion.
            current.fileId = instructions.fileId();
            current.urlsIssuedAt = vexo::clock().now();
            current.missingChunks.emplace();
            for (std::int64_t i = 0; i < static_cast<std::int64_t>(instructions.parts().size());
                 ++i) {
                current.missingChunks->insert(i);
            }
            state->parts = instructions.parts();
            _db.upsertPendingUpload(current);
            // Skipped when the session changed during the request: the location would otherwise be
            // recorded in the session that followed.
            if (_generation == generation) {
                auto adopted = adoptUploadSource(uploadId, *current.fileId, current, sourcePath);
                co_await std::move(adopted);
                throwIfGone(alive);
            }
            emitProgress(uploadId, UploadPhase::needsChunks, 0, state->size);
            continue;
        }

        // This test must come before the staleness test. Completion needs no part instructions, so
        // a drive that resumes after the last part still finishes under the same file id, although
        // its parts are gone from memory.
        if (current.missingChunks && current.missingChunks->empty()) {
            auto completed = completeUpload(state);
            co_return co_await std::move(completed);
        }

        const auto issued = current.urlsIssuedAt;
        // Instructions are not stored, so a new drive that finds a file id and missing parts in
        // its row has none and rolls back to a fresh id. Within one drive the age decides: at
        // exactly 601,200,000 ms the instructions already count as stale.
        const bool stale = !state->parts || !issued ||
                           issued->msecsTo(vexo::clock().now()) >= kInstructionLifetimeMs;
        if (stale) {
            upload(uploadId, QStringLiteral("URLs stale, rolling back"));
            rollBack(current, state->parts);
            continue;
        }

        auto pass = runPartPass(state);
        const bool rollBackNow = co_await std::move(pass);
        throwIfGone(alive);
        if (rollBackNow) {
            // A host that keeps refusing the parts would send the drive round for ever.
            if (++state->refusals > _settings.maxRollBacks) {
                throw std::runtime_error(
                    QStringLiteral("upload %1: parts refused after %2 roll-backs")
                        .arg(uploadId, QString::number(_settings.maxRollBacks))
                        .toStdString());
            }
            rollBack(state->row, state->parts);
        }
    }
}

QCoro::Task<void> FileService::prepareStaging(QString uploadId, QString sourcePath,
                                              QString stagingPath, std::int64_t size,
                                              QByteArray key, QByteArray iv) {
    const std::weak_ptr<int> alive = _alive;
    // Always a new file: a name that something took meanwhile fails the creation instead of
    // being written through.
    QFile::remove(stagingPath);
    QString refusal;
    const std::unique_ptr<QFile> out = PrivateTempRoot::createExclusive(stagingPath, &refusal);
    if (!out) {
        throw std::runtime_error("cannot write " + stagingPath.toStdString() + ": " +
                                 refusal.toStdString());
    }
    // The partial copy stays on failure; its length fails the next readiness test.
    for (std::int64_t p = 0; p < size;) {
        // Checked once per window, so a cancellation during a long encryption takes effect within
        // one window of 4 MiB.
        throwIfCancelled(uploadId);
        const std::int64_t n = std::min(size - p, kStagingWindow);
        auto window = _crypto->aesCtrEncryptRange(iv, key, sourcePath, p, n);
        const QByteArray encrypted = co_await std::move(window);
        // Comes before the write and before emitProgress, since the service may have been
        // destroyed while the worker was encrypting.
        throwIfGone(alive);
        if (out->write(encrypted) != encrypted.size()) {
            throw std::runtime_error("cannot write " + stagingPath.toStdString() + ": " +
                                     out->errorString().toStdString());
        }
        p += n;
        emitProgress(uploadId, UploadPhase::preparing, p, size);
    }
    // Closing flushes what is still buffered, so a full disk may show up only now. The error is
    // therefore read after close() and not just after the writes.
    out->close();
    if (out->error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot write " + stagingPath.toStdString());
    }
}

QCoro::Task<bool> FileService::runPartPass(std::shared_ptr<DriveState> drive) {
    auto pass = std::make_shared<PartPass>();
    pass->bytesPath = drive->encrypted ? drive->stagingPath : drive->sourcePath;
    // The starting count is the file size minus what is missing. For 10,000,000 bytes in parts of
    // 4,194,304, 4,194,304 and 1,611,392 with part 0 delivered, 5,805,696 bytes are missing and
    // the pass starts at 4,194,304. An index without an instruction adds nothing to the sum but is
    // queued all the same.
    std::int64_t missingBytes = 0;
    for (const std::int64_t index : *drive->row.missingChunks) {
        pass->queue.push_back(index);
        if (index >= 0 && index < static_cast<std::int64_t>(drive->parts->size())) {
            missingBytes += (*drive->parts)[static_cast<std::size_t>(index)].size();
        }
    }
    pass->sent = drive->size - missingBytes;
    pass->lastEmitted = pass->sent;

    const auto workers = std::min<std::size_t>(kMaxPartWorkers, pass->queue.size());
    std::vector<QCoro::Task<void>> running;
    for (std::size_t i = 0; i < workers; ++i) {
        running.push_back(partWorker(drive, pass));
    }
    // Every worker is awaited, even when one has already failed, so no PUT of this pass is still
    // running when the caller rolls back or ends. Workers put failures into the pass instead of
    // throwing, which lets this loop reach the last of them.
    for (auto& worker : running) {
        co_await std::move(worker);
    }
    // A failure wins over a roll-back when different workers report both.
    if (pass->error) {
        std::rethrow_exception(pass->error);
    }
    co_return pass->rollBack;
}

QCoro::Task<void> FileService::partWorker(std::shared_ptr<DriveState> drive,
                                          std::shared_ptr<PartPass> pass) {
    const std::weak_ptr<int> alive = _alive;
    const QString& id = drive->uploadId;
    while (true) {
        // Must precede the look at _cancelledUploads, which is a member. The worker leaves
        // quietly, and runUploadDrive makes the same check once the pass has ended.
        if (alive.expired()) {
            co_return;
        }
        if (_cancelledUploads.contains(id)) {
            if (!pass->error) {
                pass->error = std::make_exception_ptr(UploadCancelled());
            }
            co_return;
        }
        // A worker tests the flags only between parts, so parts already under way in other workers
        // run to their end and may still be recorded as delivered.
        if (pass->rollBack || pass->error || pass->queue.empty()) {
            co_return;
        }
        // There is no suspension between the test for an empty queue and the removal, so two
        // workers cannot take the same part.
        const std::int64_t index = pass->queue.front();
        pass->queue.pop_front();
        try {
            proto::UploadFilesRespPartHttpInstruction part;
            if (index >= 0 && index < static_cast<std::int64_t>(drive->parts->size())) {
                part = (*drive->parts)[static_cast<std::size_t>(index)];
            }
            upload(id, QStringLiteral("PUT chunk %1 pos=%2 size=%3")
                           .arg(index)
                           .arg(part.pos())
                           .arg(part.size()));
            QList<QPair<QByteArray, QByteArray>> headers;
            for (const auto& [name, value] : part.headers()) {
                headers.append({name.toUtf8(), value.toUtf8()});
            }
            // Called with the length of each piece as the body is read, so it counts bytes handed
            // to the HTTP client, not bytes the host has confirmed. A failed part is not
            // subtracted; the next pass computes its start from the missing set again. Reports are
            // spaced by progressStep, except that reaching the full size is reported at once.
            const auto onSent = [this, alive, drive, pass](std::int64_t length) {
                if (alive.expired()) {
                    return;
                }
                pass->sent += length;
                if (pass->sent - pass->lastEmitted < drive->progressStep &&
                    pass->sent < drive->size) {
                    return;
                }
                pass->lastEmitted = pass->sent;
                // The count is clamped because part sizes come from the service and drive->size
                // from the file on disk, and the two need not add up.
                emitProgress(drive->uploadId, UploadPhase::needsChunks,
                             std::clamp<std::int64_t>(pass->sent, 0, drive->size), drive->size);
            };
            vexo::Stopwatch stopwatch(vexo::clock());
            stopwatch.start();
            int status = 0;
            // This inner block covers the transfer alone. The HttpFailure thrown further down for
            // a bad status lies outside it and so keeps its type, while a transport failure
            // reaches the caller as an unavailable service.
            try {
                auto put = streamPut(part.url(), headers, pass->bytesPath, part.pos(), part.size(),
                                     onSent, id);
                status = co_await std::move(put);
            } catch (const HttpFailure&) {
                // The queue treats an unreachable file host like an unreachable service.
                throw RpcUnavailableException(0, std::current_exception());
            }
            if (alive.expired()) {
                co_return;
            }
            upload(id, QStringLiteral("PUT chunk %1 → %2 in %3ms")
                           .arg(index)
                           .arg(status)
                           .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    stopwatch.elapsed())
                                    .count()));
            // These two statuses are taken as the host no longer accepting the instruction. The
            // part stays in the missing set, and the drive asks for a new file id, which means
            // sending all the parts again.
            if (status == 403 || status == 404) {
                upload(id, QStringLiteral("chunk %1 status %2 → rollback").arg(index).arg(status));
                pass->rollBack = true;
                co_return;
            }
            if (status >= 300) {
                throw HttpFailure(
                    QStringLiteral("chunk %1 failed with %2").arg(index).arg(status).toStdString());
            }
            // Saved after every part. Once the last one is recorded the stored set is empty, and a
            // later drive goes directly to completion.
            drive->row.missingChunks->erase(index);
            _db.upsertPendingUpload(drive->row);
        } catch (...) {
            if (!pass->error) {
                pass->error = std::current_exception();
            }
            co_return;
        }
    }
}

QCoro::Task<int> FileService::streamPut(QString url, QList<QPair<QByteArray, QByteArray>> headers,
                                        QString path, std::int64_t pos, std::int64_t size,
                                        std::function<void(std::int64_t)> onSent,
                                        QString uploadId) {
    // Measured before anything is sent, so a file that is too short fails without a request. A
    // part at 8,388,608 of 1,611,392 bytes needs 10,000,000 bytes on disk. A missing file counts
    // as length 0.
    const QFileInfo file(path);
    const std::int64_t length = file.isFile() ? file.size() : 0;
    if (length < pos + size) {
        throw FileStateError(QStringLiteral("short staging read: have %1, need %2 (%3)")
                                 .arg(length)
                                 .arg(pos + size)
                                 .arg(path));
    }
    const std::weak_ptr<int> alive = _alive;
    // The callback runs from within the body's read(), which is how a cancellation reaches a PUT
    // that is already running: the throw breaks off the transfer. The life of the service is
    // tested first because throwIfCancelled and onSent use its members.
    auto body = std::make_shared<RangeFileBody>(
        path, pos, size, [this, alive, uploadId, onSent](std::int64_t chunk) {
            if (alive.expired()) {
                throw FileServiceGone();
            }
            throwIfCancelled(uploadId);
            onSent(chunk);
        });
    HttpStreamRequest request{"PUT", QUrl(url), headers, {}, _settings.stallLimit};
    auto sent = _http->upload(request, body);
    co_return co_await std::move(sent);
}

QCoro::Task<UploadResult> FileService::completeUpload(std::shared_ptr<DriveState> drive) {
    const std::weak_ptr<int> alive = _alive;
    const QString& id = drive->uploadId;
    PendingUpload& row = drive->row;
    QByteArray checksum;
    // The checksum covers the plain source, not the staging copy that was sent. An upload without
    // a key records an empty checksum.
    if (drive->encrypted) {
        auto hash = md5OfFile(drive->sourcePath);
        checksum = co_await std::move(hash);
        throwIfGone(alive);
    }
    upload(id, QStringLiteral("checksum fileId=%1 type=%2 size=%3 declaredSize=%4 md5=%5")
                   .arg(nullable(row.fileId), row.fileType,
                        QString::number(QFileInfo(drive->sourcePath).size()),
                        QString::number(row.fileSize), files::hex(checksum)));
    upload(id, QStringLiteral("phase=NeedsCompleteFile, calling completeFile RPC"));
    proto::CompleteFileReq request;
    request.setFileId(row.fileId.value_or(QString()));
    std::optional<int> refusal;
    try {
        auto completed = _client.completeFile(request);
        co_await std::move(completed);
    } catch (const RpcServerException& error) {
        refusal = error.code();
    }
    throwIfGone(alive);
    if (refusal) {
        upload(id, QStringLiteral("completeFile server error %1, advancing as if completed")
                       .arg(*refusal));
    } else {
        upload(id, QStringLiteral("completeFile OK"));
    }
    // The row is marked done before the staging copy and the source are touched. An interruption
    // after this point leads the next drive to the fast path, which needs neither staging copy nor
    // parts.
    row.uploadDone = true;
    row.checksum = checksum;
    _db.upsertPendingUpload(row);
    emitProgress(id, UploadPhase::done, drive->size, drive->size);
    upload(id, QStringLiteral("DONE fileId=%1").arg(nullable(row.fileId)));
    deleteStaging(id);
    auto finalized = finalizeUploadOnDisk(id, row, drive->generation);
    co_await std::move(finalized);
    throwIfGone(alive);
    co_return UploadResult{checksum, row.fileId.value_or(QString())};
}

// Forgets the file id and everything bound to it in one stored write, then removes the cache copy
// and the location that adoptUploadSource recorded under the old id. The source and the staging
// copy are not touched here, so the encryption need not be repeated.
void FileService::rollBack(PendingUpload& row, std::optional<Parts>& parts) {
    const auto old = row.fileId;
    row.fileId.reset();
    row.urlsIssuedAt.reset();
    row.missingChunks.reset();
    parts.reset();
    _db.upsertPendingUpload(row);
    if (old) {
        deleteCachedFile(*old);
        if (_db.getFileLocationRow(*old)) {
            _db.deleteFileLocation(*old);
            notifyFileLocation(*old);
        }
    }
}

// Creates the folder as a side effect, so the returned path can be written at once. An empty name
// is replaced by the file id.
QString FileService::cachePathForUpload(const QString& fileId, const QString& name) {
    const QString root = getFileCacheDir();
    const QString folder = files::fileCacheSubdir(root, fileId);
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create " + folder.toStdString());
    }
    return files::cacheFilePath(root, fileId, name.isEmpty() ? fileId : name);
}

QCoro::Task<void> FileService::adoptUploadSource(QString uploadId, QString fileId,
                                                 PendingUpload row, QString sourcePath) {
    const std::weak_ptr<int> alive = _alive;
    // A short-lived source is copied into the cache, so the file stays readable under its new id
    // after the source goes. Any other source is recorded where it lies, and no copy is made.
    const bool ephemeral = row.isTemporaryCopy || isEphemeralUploadSource(sourcePath);
    if (ephemeral) {
        std::exception_ptr failure;
        try {
            const QString target = cachePathForUpload(fileId, row.name);
            auto copied = copyFile(sourcePath, target);
            co_await std::move(copied);
            throwIfGone(alive);
            _db.putCacheFileLocation(fileId, QFileInfo(target).fileName(), vexo::clock().now());
            notifyFileLocation(fileId);
            upload(uploadId, QStringLiteral("adopted into cache %1").arg(target));
            co_return;
        } catch (const FileServiceGone&) {
            // Must not fall into the general handler: the fallback below uses the database of a
            // service that no longer exists.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        upload(uploadId, QStringLiteral("cache adoption failed: %1").arg(vexo::errorText(failure)));
    }
    // Reached for a lasting source, and also when the copy into the cache failed. The upload goes
    // on either way, since the parts do not depend on the cache copy.
    _db.putSourceFileLocation(fileId, sourcePath, row.bookmark, vexo::clock().now());
    notifyFileLocation(fileId);
}

QCoro::Task<void> FileService::finalizeUploadOnDisk(QString uploadId, PendingUpload row,
                                                    std::int64_t generation) {
    const std::weak_ptr<int> alive = _alive;
    // The service has already completed the file by now; what is skipped is only the local record
    // in a session that did not start this upload.
    if (_generation != generation) {
        upload(uploadId, QStringLiteral("finalize skipped: session changed"));
        co_return;
    }
    const QString fileId = row.fileId.value_or(QString());
    if (row.isTemporaryCopy || isEphemeralUploadSource(row.localPath)) {
        std::exception_ptr failure;
        try {
            const QString target = cachePathForUpload(fileId, row.name);
            // Adoption usually left the copy at this same path, so the source is copied only when
            // that is missing.
            if (!QFileInfo::exists(target)) {
                auto copied = copyFile(row.localPath, target);
                co_await std::move(copied);
                throwIfGone(alive);
            }
            _db.putCacheFileLocation(fileId, QFileInfo(target).fileName(), vexo::clock().now());
            notifyFileLocation(fileId);
            // Deleted after the cache location is recorded, so the file id never points at a file
            // that is already gone. A source outside the program's own paths is left alone.
            if (isOwnedPath(row.localPath)) {
                QFile::remove(row.localPath);
            }
            upload(uploadId, QStringLiteral("promoted to cache %1").arg(target));
            co_return;
        } catch (const FileServiceGone&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        upload(uploadId, QStringLiteral("promote failed: %1").arg(vexo::errorText(failure)));
    }
    // If the promotion failed, the temporary source was not deleted above and serves as the
    // recorded location instead.
    _db.putSourceFileLocation(fileId, row.localPath, row.bookmark, vexo::clock().now());
    notifyFileLocation(fileId);
    upload(uploadId, QStringLiteral("recorded raw source %1").arg(row.localPath));
}

void FileService::deleteStaging(const QString& uploadId) {
    const QString staging = stagingPathFor(uploadId);
    if (QFileInfo::exists(staging)) {
        QFile::remove(staging);
    }
}

// ---- registration ----

QCoro::Task<QString> FileService::stageEphemeralSource(QString uploadId, QString source,
                                                       bool isTemporaryCopy) {
    const QString target = ownedSourcePathFor(uploadId);
    // Only the program's own files are moved; anything else is copied and left where it was.
    if (isTemporaryCopy && isOwnedPath(source)) {
        // QFile::rename does not overwrite, so a leftover under the same upload id has to be
        // removed first.
        QFile::remove(target);
        if (!QFile::rename(source, target)) {
            throw std::runtime_error("cannot move " + source.toStdString() + " to " +
                                     target.toStdString());
        }
        reapDropTempDir(source);
    } else {
        auto copied = copyFile(source, target);
        co_await std::move(copied);
    }
    co_return target;
}

void FileService::reapDropTempDir(const QString& path) {
    static const QString drops = QStringLiteral("/vexo_drops/");
    if (!path.contains(drops)) {
        return;
    }
    const QString parent = QFileInfo(path).absolutePath();
    // Tested again on the folder, with a slash added so that the drops folder itself matches. For
    // /tmp/vexo_drops/a1/x.png the folder is /tmp/vexo_drops/a1, and it is removed once the last
    // file of the drop has been moved out.
    if (!(parent + u'/').contains(drops)) {
        return;
    }
    const QDir folder(parent);
    if (folder.exists() && folder.isEmpty()) {
        QDir().rmdir(parent);
    }
}

QCoro::Task<void> FileService::persistUploadRow(UploadRegistration registration) {
    const std::weak_ptr<int> alive = _alive;
    const QFileInfo source(registration.source);
    if (!source.isFile()) {
        throw std::runtime_error("cannot read the upload source " +
                                 registration.source.toStdString());
    }
    // Measured before staging, which may move the file away from this path.
    const std::int64_t size = source.size();
    const bool ephemeral = registration.isTemporaryCopy.value_or(false) ||
                           isEphemeralUploadSource(registration.source);
    QString path = registration.source;
    // A source that already lies under a synth staging path is used in place, without a move or a
    // copy.
    if (ephemeral && !isSynthStagingPath(path)) {
        auto staged = stageEphemeralSource(registration.uploadId, registration.source,
                                           registration.isTemporaryCopy.value_or(false));
        path = co_await std::move(staged);
        throwIfGone(alive);
    }
    // Asked after staging, which can take long, and with no suspension before the row is written.
    // A cancelled registration therefore leaves no row, and its staged file is removed if it lies
    // in the program's own paths.
    if (registration.isCancelled && registration.isCancelled()) {
        if (ephemeral && isOwnedPath(path)) {
            QFile::remove(path);
        }
        co_return;
    }
    // The bookmark is dropped for short-lived sources because the row may now name a copy instead
    // of the original. The stored flag is the computed one, so later steps treat such a source as
    // temporary. No drive is started here.
    _db.upsertPendingUpload(initialRow(registration.uploadId, path,
                                       ephemeral ? std::nullopt : registration.bookmark,
                                       fileTypeName(registration.fileType), size, registration.key,
                                       registration.iv, registration.name, ephemeral));
}

QCoro::Task<UploadBytesResult> FileService::uploadBytes(QByteArray bytes, proto::FileType fileType,
                                                        QString name, QString uploadId,
                                                        std::function<bool()> isCancelled) {
    const QString path = ownedSourcePathFor(uploadId);
    {
        // The inner block closes the file before the drive measures and reads it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            throw std::runtime_error("cannot write " + path.toStdString());
        }
        file.setPermissions(kOwnerOnly);
    }
    // The callback is asked only here, before a row exists. Once the drive runs, cancelUpload is
    // the way to stop it.
    if (isCancelled && isCancelled()) {
        QFile::remove(path);
        throw UploadCancelled();
    }
    // Fresh for every upload, because CTR mode must not use the same key and IV for two different
    // contents. The caller gets both back with the result.
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray iv = crypto::randomBytes(16);
    auto driven = enqueueDrive(fileType, iv, key, path, name, bytes.size(), uploadId);
    const UploadResult result = co_await std::move(driven);
    co_return UploadBytesResult{result.checksum, result.fileId, iv, key};
}

QCoro::Task<UploadResult> FileService::enqueueDrive(proto::FileType fileType, QByteArray iv,
                                                    QByteArray key, QString localPath, QString name,
                                                    std::int64_t size, QString uploadId) {
    // The row must be stored before the drive starts, since the drive reads its input from the
    // database. The last argument marks the source as temporary, so it is promoted to the cache
    // and deleted at the end.
    _db.upsertPendingUpload(initialRow(uploadId, localPath, std::nullopt, fileTypeName(fileType),
                                       size, key, iv, name, true));
    return startDrive(uploadId);
}

// ---- cancellation ----

QCoro::Task<void> FileService::cancelUpload(QString uploadId) {
    const std::weak_ptr<int> alive = _alive;
    // Marked before the wait, so that a running drive stops at its next check.
    _cancelledUploads.insert(uploadId);
    if (const auto running = _uploadCompleters.find(uploadId); running != _uploadCompleters.end()) {
        // The drive must have ended before anything is deleted, as it could otherwise write the
        // row again or recreate the staging copy. Its outcome does not matter here: usually it is
        // UploadCancelled, but a drive that got through before noticing the mark is cleaned up in
        // the same way.
        const vexo::Promise<UploadResult> drive = running->second;
        try {
            co_await drive.result();
        } catch (...) {
        }
        throwIfGone(alive);
    }
    // Read after the wait, so a file id the drive obtained in the meantime is seen and its cached
    // copy deleted too.
    if (const auto row = _db.getPendingUpload(uploadId)) {
        if ((row->isTemporaryCopy || isEphemeralUploadSource(row->localPath)) &&
            isOwnedPath(row->localPath)) {
            QFile::remove(row->localPath);
        }
        if (row->fileId) {
            deleteCachedFile(*row->fileId);
        }
        _db.deletePendingUpload(uploadId);
    }
    deleteStaging(uploadId);
    if (const auto emitter = _uploadProgress.find(uploadId); emitter != _uploadProgress.end()) {
        emitter->second->dispose();
        _uploadProgress.erase(emitter);
    }
    _uploadHighWater.erase(uploadId);
    // Removed last, so the id can be used for a new upload.
    _cancelledUploads.erase(uploadId);
}

// ---- the start-up sweep ----

QCoro::Task<void> FileService::hydratePendingUploads() {
    // Set before any file is looked at: a drive that sees this flag without the finished promise
    // waits instead of creating files the sweep might delete.
    _uploadSweepStarted = true;
    std::vector<PendingUpload> rows;
    try {
        rows = _db.getAllPendingUploads();
        // Drives that started before the sweep keep their files and rows.
        std::set<QString> running;
        for (const auto& [id, completer] : _uploadCompleters) {
            running.insert(id);
        }
        // Paths to spare, compared as text with what the listings return. Running drives
        // contribute both their owned source and their staging path, whether or not their row
        // names them.
        std::set<QString> kept;
        const QString prefix = _uploads + u'/';
        for (const auto& row : rows) {
            if (row.localPath.startsWith(prefix)) {
                kept.insert(row.localPath);
            }
        }
        for (const QString& id : running) {
            kept.insert(ownedSourcePathFor(id));
            kept.insert(stagingPathFor(id));
        }
        // Goes through the folder itself without its subfolders and deletes each file that is not
        // in the kept set, such as a source whose row was never written.
        QDirIterator listing(_uploads, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (listing.hasNext()) {
            const QString path = listing.next();
            if (!kept.contains(path)) {
                QFile::remove(path);
            }
        }
        if (_staging != _uploads) {
            // Staging copies are made again by the next drive.
            QDirIterator staged(_staging,
                                QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            while (staged.hasNext()) {
                const QString path = staged.next();
                if (!kept.contains(path)) {
                    QFile::remove(path);
                }
            }
        }
        // A row is worth keeping while a queued message refers to its upload. If rows a and b
        // exist and only a is named by a message, b loses its row and its owned source, unless a
        // drive for b is running.
        std::set<QString> referenced;
        for (const auto& queue : _db.getAllPendingMessages()) {
            for (const auto& message : queue.messages) {
                if (message.uploadId) {
                    referenced.insert(*message.uploadId);
                }
            }
        }
        for (const auto& row : rows) {
            if (referenced.contains(row.uploadId) || running.contains(row.uploadId)) {
                continue;
            }
            if ((row.isTemporaryCopy || row.localPath.startsWith(prefix)) &&
                isOwnedPath(row.localPath)) {
                QFile::remove(row.localPath);
            }
            _db.deletePendingUpload(row.uploadId);
        }
    } catch (...) {
        // A failure here ends the clean-up but not the start-up; whatever is left over meets the
        // sweep again at the next run.
        console(QStringLiteral("[files] hydratePendingUploads skipped: %1")
                    .arg(vexo::errorText(std::current_exception())));
    }
    try {
        const QString picks = QDir(appCacheRoot()).filePath(QStringLiteral("vexo_pick"));
        // Built from the rows as they were read at the start, including those deleted above, so a
        // picked file that any of them names is spared here.
        std::set<QString> named;
        for (const auto& row : rows) {
            named.insert(row.localPath);
        }
        QDirIterator listing(picks, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (listing.hasNext()) {
            const QString path = listing.next();
            if (!named.contains(path)) {
                QFile::remove(path);
            }
        }
    } catch (...) {
    }
    // Completed whether or not the clean-up succeeded, because drives started meanwhile are
    // waiting on it and would otherwise never go on.
    _uploadSweepDone.complete();
    // Nothing in this function suspends, so this statement is what makes it a coroutine and lets
    // it return a task.
    co_return;
}

} // namespace tovik
