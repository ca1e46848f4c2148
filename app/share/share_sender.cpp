/*
 * Expands a share into a job list and works through it with one index, `_nextIndex`. send() and
 * retry() both end in drain(), which awaits one job after another and moves the index on only
 * after a success. A file job builds its preview, uploads the bytes under a fresh key and IV, then
 * sends a message carrying the file id and checksum that the upload returned. cancel() and the
 * loop meet in `_cancelled`, and stopped() lets an owner wait for the run to end before disposing
 * of the sender.
 */
#include "app/share/share_sender.h"

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/dialogs/outgoing_records.h"
#include "app/core/files/file_io.h"
#include "app/core/platform/private_temp_root.h"
#include "app/net/client.h"
#include "app/services/media_encoding.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/log.h"

#include <QFileInfo>

#include <stdexcept>

namespace tovik {
namespace {

const vexo::Logger& shareLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("share"));
    return logger;
}

// The switch has no default, so a compiler that warns on unhandled enumerators points here when a
// kind is added; until then a new kind uploads as a document.
proto::FileType uploadTypeOf(FileKind kind) {
    switch (kind) {
    case FileKind::image:
        return proto::FileType::image;
    case FileKind::video:
        return proto::FileType::video;
    case FileKind::file:
        break;
    }
    return proto::FileType::document;
}

// Lengths in bytes of the random key and IV. Each upload draws its own pair, so a video and its
// poster do not share one.
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 16;

} // namespace

// The names are looked up by the enum's integer value, so their order must match the declaration:
// `failed` is 4 and gives "ShareJobStatus.failed". A new status needs its name at the same
// position.
QString toString(ShareJobStatus status) {
    static const char* const kNames[] = {"queued", "uploading", "sending", "sent", "failed"};
    return QStringLiteral("ShareJobStatus.") + QLatin1String(kNames[static_cast<int>(status)]);
}

ShareSender::ShareSender(TovikClient& client, std::unique_ptr<ShareUploads> uploader, Media media)
    : _client(&client), _uploader(std::move(uploader)), _media(std::move(media)) {
    // No run has started yet, so the promise begins completed; otherwise stopped() on an unused
    // sender would wait for a run that may never come.
    _runEnded.complete();
}

ShareSender::~ShareSender() {
    // Ends the weak handles before the members go, so that a late progress callback finds no
    // sender.
    dropWeak();
}

// Goes target by target, then file by file. Two chats and three files with the caption "Hi" make
// six jobs, with "Hi" on the third and the sixth and an empty text on the others.
std::vector<ShareJob> ShareSender::jobsFor(const QString& caption, const QStringList& targets,
                                           const std::vector<ShareSendItem>& items) {
    std::vector<ShareJob> jobs;
    for (const QString& target : targets) {
        if (items.empty()) {
            jobs.push_back({target, std::nullopt, caption});
            continue;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            jobs.push_back({target, items[i], i + 1 == items.size() ? caption : QString()});
        }
    }
    // Only text jobs can be dropped here, as a file job has its item. An empty caption without
    // files therefore leaves no jobs at all, and done() stays false for an empty list.
    std::erase_if(jobs, [](const ShareJob& job) { return !job.item && job.text.isEmpty(); });
    return jobs;
}

// The pointer leads into `_jobs` and goes stale when send() assigns a new list.
const ShareJob* ShareSender::failedJob() const {
    for (const ShareJob& job : _jobs) {
        if (job.status == ShareJobStatus::failed) {
            return &job;
        }
    }
    return nullptr;
}

QCoro::Task<void> ShareSender::send(QString caption, QStringList targets,
                                    std::vector<ShareSendItem> items) {
    _jobs = jobsFor(caption, targets, items);
    _nextIndex = 0;
    // Only a new send() clears the flag that cancel() sets; retry() leaves it alone.
    _cancelled = false;
    co_await drain();
}

QCoro::Task<void> ShareSender::retry() {
    // drain() leaves the index on the job that failed, so the run resumes there: if job 2 of 0 to
    // 4 failed, jobs 0 and 1 are not sent again.
    if (_nextIndex >= _jobs.size() || _jobs[_nextIndex].status != ShareJobStatus::failed) {
        co_return;
    }
    ShareJob& job = _jobs[_nextIndex];
    job.status = ShareJobStatus::queued;
    job.sentBytes = 0;
    co_await drain();
}

void ShareSender::cancel() {
    // Set before the uploader is told, so that a run which resumes because of it already sees the
    // flag: drain() starts no further job, and uploadPoster() stops before it writes its file.
    _cancelled = true;
    _uploader->cancel();
    // The poster of an upload under way goes now; the upload may never resume to remove it.
    if (_posterPath) {
        files::removeIfThere(*_posterPath);
    }
    notifyListeners();
}

// Jobs and index are untouched, so the next retry() continues over the new link. The client is
// held as a plain pointer, so the caller must keep it alive while jobs can use it.
void ShareSender::rebind(TovikClient& client, std::unique_ptr<ShareUploads> uploader) {
    _uploader->close();
    _client = &client;
    _uploader = std::move(uploader);
}

QCoro::Task<void> ShareSender::stopped() {
    // drain() replaces `_runEnded` at the start of each run; the copy stays with the run that was
    // under way at the call.
    auto ended = _runEnded;
    co_await ended.result();
}

void ShareSender::dispose() {
    _uploader->close();
    Emitter::dispose();
}

// Only one loop runs at a time; a call during a run returns at once. The sender must be owned by a
// shared_ptr, as shared_from_this() throws otherwise.
QCoro::Task<void> ShareSender::drain() {
    if (_running) {
        co_return;
    }
    // The run keeps the sender alive, so that its owner may let go of it while a job finishes.
    const auto keep = shared_from_this();
    _running = true;
    // Renewed before listeners hear of the run, so a stopped() called from one of them waits for
    // this run and not for the previous one.
    _runEnded = vexo::Promise<void>();
    notifyListeners();
    // The loop sees a cancel only between jobs: a job that still completes afterwards is marked
    // sent.
    while (_nextIndex < _jobs.size() && !_cancelled) {
        const std::size_t index = _nextIndex;
        std::exception_ptr failure;
        try {
            co_await runJob(index);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            shareLog().w("share job failed", failure);
            setStatus(index, ShareJobStatus::failed);
            // Leaves `_nextIndex` on the failed job, which is where retry() looks for it.
            break;
        }
        _jobs[index].status = ShareJobStatus::sent;
        ++_nextIndex;
        notifyListeners();
    }
    // Cleared before the promise completes, so whoever resumes from stopped() no longer finds the
    // sender running.
    _running = false;
    _runEnded.complete();
    notifyListeners();
}

void ShareSender::setStatus(std::size_t index, ShareJobStatus status) {
    _jobs[index].status = status;
    notifyListeners();
}

QCoro::Task<void> ShareSender::runJob(std::size_t index) {
    ShareJob& job = _jobs[index];
    // Empty only on the job's first run. The poster's file name is made from this id too.
    if (job.clientMessageId.isEmpty()) {
        job.clientMessageId = newClientMessageId();
    }
    if (job.item) {
        co_await runFileJob(index);
        co_return;
    }
    setStatus(index, ShareJobStatus::sending);
    co_await sendContent(job.dialogId, job.clientMessageId, textContent(job.text));
}

// The message comes last because its content needs the answer of the upload. An exception here,
// other than one from the poster, reaches drain() and fails the job. Nothing of a finished upload
// is kept, so a retry uploads the file again under a new key and IV, even if only the message had
// failed.
QCoro::Task<void> ShareSender::runFileJob(std::size_t index) {
    // Copies: the job list may change while this job waits (a new share replaces it).
    const ShareJob job = _jobs[index];
    const ShareSendItem& item = *job.item;
    const QByteArray key = crypto::randomBytes(kKeyBytes);
    const QByteArray iv = crypto::randomBytes(kIvBytes);
    std::optional<proto::Text> caption;
    if (!job.text.isEmpty()) {
        proto::Text text;
        text.setText(job.text);
        caption = std::move(text);
    }
    setStatus(index, ShareJobStatus::uploading);

    std::optional<OutgoingMediaPreview> preview;
    std::optional<QByteArray> poster;
    // A video that cannot be probed leaves preview and poster empty and is later sent as plain
    // file content. An image has no such way out: when its previewer throws, the job fails.
    if (item.kind == FileKind::video) {
        if (const auto probed = co_await _media.probeVideo(item.file.path)) {
            poster = probed->png;
            preview = videoPreview(static_cast<std::int32_t>(probed->durationMs),
                                   QFileInfo(item.file.path).size(),
                                   static_cast<std::int32_t>(probed->height), probed->png,
                                   static_cast<std::int32_t>(probed->width));
        }
    } else if (item.kind == FileKind::image) {
        preview = co_await _media.imagePreview(item.file.path, item.file.name);
    }
    std::optional<proto::MediaFile> thumbnail;
    if (poster) {
        thumbnail = co_await uploadPoster(job.clientMessageId, *poster);
    }
    const auto self = vexo::weak(this);
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    ShareProgress onProgress = [self, index](std::int64_t sent, std::int64_t total) {
        // The uploader holds this callback and may call it after the sender is gone, or after a
        // shorter job list has taken the place of the one `index` was meant for.
        if (!self || index >= self->_jobs.size()) {
            return;
        }
        self->_jobs[index].sentBytes = sent;
        self->_jobs[index].totalBytes = total;
        self->notifyListeners();
    };
    const ShareUploadResult uploaded = co_await _uploader->upload(
        key, iv, item.file.path, uploadTypeOf(item.kind), std::move(onProgress));
    setStatus(index, ShareJobStatus::sending);
    // The preview decides the form of the message: media content when there is one, file content
    // with the uploaded size when there is none.
    const proto::Content content = preview
                                       ? mediaContent(caption, item.name(), iv, key, *preview,
                                                      uploaded.checksum, uploaded.fileId, thumbnail)
                                       : fileContent(caption, item.name(), uploaded.size, iv, key,
                                                     uploaded.checksum, uploaded.fileId);
    co_await sendContent(job.dialogId, job.clientMessageId, content);
}

// A poster is optional: a failure is logged and gives none, and the video is sent without a
// thumbnail.
QCoro::Task<std::optional<proto::MediaFile>> ShareSender::uploadPoster(QString clientMessageId,
                                                                       QByteArray png) {
    const QString path =
        _media.stagingFolder + QLatin1Char('/') + thumbnailFileName(clientMessageId);
    std::optional<proto::MediaFile> thumbnail;
    std::exception_ptr failure;
    const auto self = vexo::weak(this);
    // Recorded before the first wait, so that cancel() can remove the file at any point of the
    // upload.
    _posterPath = path;
    try {
        const ThumbnailWebP webp = co_await thumbnailWebP(png);
        // A cancel during the encoding has already done its removal, so no file may be created
        // after it.
        if (_cancelled) {
            throw ShareUploadCancelled();
        }
        {
            // The enclosing block closes the file before the upload opens it by path. A short
            // write or a failed flush counts as a failure, so a truncated poster is not uploaded.
            QString refusal;
            const auto out = PrivateTempRoot::createExclusive(path, &refusal);
            if (!out || out->write(webp.webp) != webp.webp.size() || !out->flush()) {
                throw std::runtime_error("cannot write the poster: " + refusal.toStdString());
            }
        }
        const QByteArray key = crypto::randomBytes(kKeyBytes);
        const QByteArray iv = crypto::randomBytes(kIvBytes);
        const ShareUploadResult uploaded =
            co_await _uploader->upload(key, iv, path, proto::FileType::image);
        thumbnail = thumbnailFile(uploaded.checksum, clientMessageId, uploaded.fileId, webp.height,
                                  iv, key, uploaded.size, webp.width);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, and uses the local path, which does not depend on the
    // sender.
    files::removeIfThere(path);
    if (self) {
        _posterPath.reset();
    }
    if (failure) {
        shareLog().w("share poster upload failed", failure);
    }
    co_return thumbnail;
}

QCoro::Task<void> ShareSender::sendContent(QString dialogId, QString clientMessageId,
                                           proto::Content content) {
    proto::Message message;
    message.setDialogId(dialogId);
    message.setContent(proto::Bytes(content.toBytes()));
    message.setClientMessageId(clientMessageId);
    proto::SendMessageReq request;
    request.setMessage(message);
    const proto::SendMessageResp answer = co_await _client->sendMessage(request);
    // An answer without the message is no proof of delivery; throwing makes the job fail instead
    // of being marked sent.
    if (!answer.hasMessage()) {
        throw std::logic_error("sendMessage response missing `message`");
    }
}

} // namespace tovik
