/*
 * Turns stored files and inline bytes into decoded pictures for the image cache. A remote load
 * asks `ImageFiles` for a local path, then reads and decodes that file on a private thread pool;
 * an inline load goes straight to the decoding. Both pass through `offThread`, which carries the
 * image or the exception back to the waiting coroutine. The exception type steers the remote path:
 * an unreadable file is fetched once more, while a decoding error goes straight to the caller.
 */
#include "app/widgets/image_providers.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>

namespace tovik {
namespace {

constexpr qsizetype kSampledBytes = 64;

// A function-local static, so it exists from the first call on, whatever the order in which other
// statics are set up; it holds null until something is installed.
std::shared_ptr<ImageFiles>& installedFiles() {
    static std::shared_ptr<ImageFiles> files;
    return files;
}

QThreadPool& decodePool() {
    static QThreadPool pool;
    // Half the ideal thread count, held between 1 and 4: 6 gives 3, 16 gives 4, and 1 halves to 0
    // but still gets one thread.
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    return pool;
}

// Runs `work` on the decoding threads and resumes the caller on the event loop with its image.
QCoro::Task<QImage> offThread(std::function<QImage()> work) {
    vexo::Promise<QImage> result;
    QObject* loop = QCoreApplication::instance();
    decodePool().start([result, work = std::move(work), loop]() mutable {
        QImage image;
        std::exception_ptr error;
        try {
            image = work();
        } catch (...) {
            // An exception must not leave a pool thread's function, so it travels as a pointer and
            // is raised again where the result is awaited.
            error = std::current_exception();
        }
        auto settle = [result, image, error]() mutable {
            if (error) {
                result.fail(error);
            } else {
                result.complete(image);
            }
        };
        // The queued call settles the promise on the application object's thread. With no
        // application object there is no loop to post to, and the promise is settled on the pool
        // thread.
        if (loop) {
            QMetaObject::invokeMethod(loop, std::move(settle), Qt::QueuedConnection);
        } else {
            settle();
        }
    });
    co_return co_await result.result();
}

QByteArray readPictureFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ImageFileUnreadable("picture file unreadable");
    }
    // Checked before reading, so that an oversized file is not brought into memory. It throws the
    // decoding error because fetching the same file again would not help.
    if (file.size() > vexo::kMaxPictureFileBytes) {
        throw ImageDecodeError("picture file too large");
    }
    QByteArray bytes = file.readAll();
    // `readAll` returns whatever it got before a failure, so only the file's error state tells a
    // cut-off read from a whole one.
    if (file.error() != QFileDevice::NoError) {
        throw ImageFileUnreadable("picture file unreadable");
    }
    return bytes;
}

} // namespace

std::shared_ptr<ImageFiles> installedImageFiles() {
    return installedFiles();
}

void installImageFiles(std::shared_ptr<ImageFiles> files) {
    installedFiles() = std::move(files);
}

QCoro::Task<QImage> decodeOffThread(QByteArray bytes, ImageDecodeRequest request) {
    return offThread([bytes = std::move(bytes), request] { return decodeImage(bytes, request); });
}

QCoro::Task<QImage> decodeFileOffThread(QString path, ImageDecodeRequest request) {
    // The file is read inside the work as well, which keeps disk access off the calling thread.
    return offThread(
        [path = std::move(path), request] { return decodeImage(readPictureFile(path), request); });
}

// ---- RemoteImageProvider ----

RemoteImageProvider::RemoteImageProvider(ImageFileRef file, std::shared_ptr<ImageFiles> files,
                                         std::int64_t priority, ImageFileKind kind)
    : _file(std::move(file)), _files(std::move(files)), _priority(priority), _kind(kind) {}

QString RemoteImageProvider::cacheKey() const {
    return QStringLiteral("remote:") + _file.fileId;
}

QString RemoteImageProvider::debugLabel() const {
    return QStringLiteral("RemoteImageProvider(%1)").arg(_file.fileId);
}

QCoro::Task<QImage> RemoteImageProvider::loadCovering(std::optional<QSize> box) const {
    if (!_files) {
        throw ImageFileUnreadable("no account files to fetch pictures from");
    }
    const ImageDecodeRequest request{box, {}};
    QString path = co_await _files->ensureFile(_file, _priority, _kind);
    try {
        co_return co_await decodeFileOffThread(path, request);
    } catch (const ImageFileUnreadable&) {
        // The cached copy went away behind the file service: fetch it once more below.
    }
    // The retry stands outside the handler because a coroutine cannot await inside a catch block.
    // The location is forgotten before asking again, so that the service does not answer with the
    // vanished path. A second failure reaches the caller.
    _files->invalidateLocation(_file.fileId);
    path = co_await _files->ensureFile(_file, _priority, _kind);
    co_return co_await decodeFileOffThread(path, request);
}

// ---- CoverResizeImage ----

CoverResizeImage::CoverResizeImage(std::shared_ptr<const RemoteImageProvider> provider, int width,
                                   int height)
    : _provider(std::move(provider)), _width(width), _height(height) {}

QString CoverResizeImage::cacheKey() const {
    // The box is part of the key, so each size is a cache entry of its own: file `a` at 100 by 80
    // gives `cover:100x80:remote:a`.
    return QStringLiteral("cover:%1x%2:").arg(_width).arg(_height) + _provider->cacheKey();
}

QString CoverResizeImage::debugLabel() const {
    return QStringLiteral("CoverResizeImage(%1, %2x%3)")
        .arg(_provider->debugLabel())
        .arg(_width)
        .arg(_height);
}

QCoro::Task<QImage> CoverResizeImage::load() const {
    return _provider->loadCovering(QSize(_width, _height));
}

// ---- InlineImageProvider ----

InlineImageProvider::InlineImageProvider(QByteArray bytes)
    : _bytes(std::move(bytes)), _hash(sampleHash(_bytes)) {}

// Short input makes the two samples overlap: of 100 bytes they cover 0 to 63 and 36 to 99, and of
// 10 bytes both cover everything. The minimum keeps the second pointer from falling before the
// start.
std::size_t InlineImageProvider::sampleHash(const QByteArray& bytes) {
    const qsizetype sampled = std::min(bytes.size(), kSampledBytes);
    return qHashMulti(0, bytes.size(), qHashBits(bytes.constData(), std::size_t(sampled)),
                      qHashBits(bytes.constData() + bytes.size() - sampled, std::size_t(sampled)));
}

QString InlineImageProvider::cacheKey() const {
    return QStringLiteral("inline:%1:%2").arg(_bytes.size()).arg(_hash);
}

bool InlineImageProvider::sameImage(const ImageProvider& other) const {
    const auto* inline_ = dynamic_cast<const InlineImageProvider*>(&other);
    // Pictures of equal length that differ only in the middle share a hash and a cache key, so the
    // full bytes decide; the hash merely rules out most others cheaply.
    return inline_ && inline_->_hash == _hash && inline_->_bytes == _bytes;
}

QString InlineImageProvider::debugLabel() const {
    return QStringLiteral("InlineImageProvider(%1 B)").arg(_bytes.size());
}

QCoro::Task<QImage> InlineImageProvider::load() const {
    return decodeOffThread(_bytes, {});
}

std::shared_ptr<const RemoteImageProvider> remoteImageOf(const std::optional<proto::FileInfo>& file,
                                                         std::shared_ptr<ImageFiles> files) {
    if (!file || file->fileId().isEmpty()) {
        return nullptr;
    }
    ImageFileRef ref{file->fileId(),
                     file->name().isEmpty() ? file->fileId() : file->name(),
                     file->key().toByteArray(),
                     file->iv().toByteArray(),
                     file->checksum().toByteArray(),
                     file->size()};
    // The provider holds on to the files it is given here, so a later `installImageFiles` does not
    // reach it. Null files are accepted, and the load then throws.
    return std::make_shared<const RemoteImageProvider>(std::move(ref), std::move(files));
}

} // namespace tovik
