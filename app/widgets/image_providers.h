#pragma once

#include "app/widgets/image_cache.h"
#include "app/widgets/image_decoder.h"
#include "shared/proto/messages/common_data.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// What the file service needs to bring one stored picture to the disk, decrypted.
struct ImageFileRef {
    QString fileId;
    QString name;
    QByteArray key;
    QByteArray iv;
    QByteArray checksum;
    // The file's size as its record declares it (0: none declared): what its download may bring.
    std::int64_t declaredSize = 0;
};

enum class ImageFileKind { full, thumb };

// The kit's way to the account's files; the shell installs the one that reaches the file
// service of the signed-in account.
class ImageFiles {
public:
    virtual ~ImageFiles() = default;
    // The path of the decrypted local copy, fetching it first when it is not there: no more than
    // its declared size, and no more than a picture file may be. Throws when the file cannot be
    // had.
    virtual QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t priority,
                                            ImageFileKind kind) = 0;
    // The stored location of the file is stale (its copy vanished): forget it.
    virtual void invalidateLocation(const QString& fileId) = 0;
};

// The files that pictures made by `remoteImageOf` are fetched through; none until installed.
std::shared_ptr<ImageFiles> installedImageFiles();
void installImageFiles(std::shared_ptr<ImageFiles> files);

// Decodes off the UI thread: the bytes, or the file at a path. A file that cannot be read
// throws ImageFileUnreadable; a picture that cannot be decoded throws ImageDecodeError.
class ImageFileUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
QCoro::Task<QImage> decodeOffThread(QByteArray bytes, ImageDecodeRequest request);
QCoro::Task<QImage> decodeFileOffThread(QString path, ImageDecodeRequest request);

// A picture stored on the service as an encrypted file (avatars, photos, thumbnails). Its
// identity is the file id alone.
class RemoteImageProvider final : public ImageProvider {
public:
    RemoteImageProvider(ImageFileRef file, std::shared_ptr<ImageFiles> files,
                        std::int64_t priority = 0, ImageFileKind kind = ImageFileKind::full);

    const ImageFileRef& file() const { return _file; }
    std::int64_t priority() const { return _priority; }
    ImageFileKind kind() const { return _kind; }

    QString cacheKey() const override;
    QString debugLabel() const override;
    QCoro::Task<QImage> load() const override { return loadCovering(std::nullopt); }
    // The picture decoded to cover `box` (device pixels), never enlarged.
    QCoro::Task<QImage> loadCovering(std::optional<QSize> box) const;

private:
    ImageFileRef _file;
    std::shared_ptr<ImageFiles> _files;
    std::int64_t _priority;
    ImageFileKind _kind;
};

// A remote picture decoded at the size that covers a box of device pixels, so that a large
// photo in a small tile is never decoded at full resolution.
class CoverResizeImage final : public ImageProvider {
public:
    CoverResizeImage(std::shared_ptr<const RemoteImageProvider> provider, int width, int height);

    QString cacheKey() const override;
    QString debugLabel() const override;
    QCoro::Task<QImage> load() const override;

private:
    std::shared_ptr<const RemoteImageProvider> _provider;
    int _width;
    int _height;
};

// A small picture whose bytes are at hand (the inline previews inside messages).
class InlineImageProvider final : public ImageProvider {
public:
    explicit InlineImageProvider(QByteArray bytes);

    // The length and the hashes of the first and last 64 bytes.
    static std::size_t sampleHash(const QByteArray& bytes);

    const QByteArray& bytes() const { return _bytes; }
    QString cacheKey() const override;
    bool sameImage(const ImageProvider& other) const override;
    QString debugLabel() const override;
    QCoro::Task<QImage> load() const override;

private:
    QByteArray _bytes;
    std::size_t _hash;
};

// The picture of a stored file record, fetched through the installed files; none when the
// record is absent or names no file.
std::shared_ptr<const RemoteImageProvider>
remoteImageOf(const std::optional<proto::FileInfo>& file,
              std::shared_ptr<ImageFiles> files = installedImageFiles());

} // namespace tovik
