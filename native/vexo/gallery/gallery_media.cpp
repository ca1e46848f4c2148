/*
 * Finds the shown size and length of media files and turns them into square JPEG thumbnails. Both
 * jobs split on the item's kind: videos go through `VideoFrameSource`, while pictures use Qt's
 * image reader for their size and the vexo decoder for their pixels. Facts are remembered in a
 * cache guarded by a mutex, but a thumbnail is rendered anew on each call. Helpers signal an
 * unreadable file with empty facts or a null image, which `renderThumbnail` turns into a failure
 * value.
 */
#include "native/vexo/gallery/gallery_media.h"

#include "native/vexo/video_frame_source.h"
#include "vexo/src/image/image_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace orvane::gallery {
namespace {

// Pictures larger than this are not read into memory for a thumbnail.
constexpr qint64 kMaxPictureFileBytes = 256LL * 1024 * 1024;

MediaFacts readFacts(const LibraryItem& item) {
    if (item.kind == MediaKind::video) {
        const auto source = VideoFrameSource::open(item.path);
        if (!source) {
            return {QSize(), std::int64_t{0}};
        }
        return {source->displaySize(), source->durationMs()};
    }
    QImageReader reader(item.path);
    // The content picks the format, so a picture with a misleading extension can still be
    // measured.
    reader.setDecideFormatFromContent(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        return {};
    }
    // Qt sets the Rotate90 bit for 270 degrees too, so either quarter turn swaps the sides:
    // 4000x3000 stored becomes 3000x4000 shown.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    return {turned ? stored.transposed() : stored, std::nullopt};
}

// The middle square of a picture that covers a square of `sizePx`: the tiles that show it are
// square and fill it whole. A picture smaller than that gives the square of its shorter side.
QImage middleSquare(const QImage& covering, int sizePx) {
    // A 341x256 picture with `sizePx` 256 gives side 256, cut from x = (341 - 256) / 2 = 42 and y
    // = 0. A null image passes through unchanged.
    const int side = std::min({sizePx, covering.width(), covering.height()});
    if (covering.isNull() || (covering.width() == side && covering.height() == side)) {
        return covering;
    }
    return covering.copy((covering.width() - side) / 2, (covering.height() - side) / 2, side, side);
}

QImage pictureThumbnail(const QString& path, int sizePx) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureFileBytes) {
        return {};
    }
    try {
        return middleSquare(vexo::decodeImage(file.readAll(), {QSize(sizePx, sizePx), {}}), sizePx);
    } catch (const vexo::ImageDecodeError&) {
        return {};
    }
}

QImage videoThumbnail(const QString& path, int sizePx) {
    const auto source = VideoFrameSource::open(path);
    const QImage frame = source ? source->frameAt(0) : QImage();
    if (frame.isNull()) {
        return {};
    }
    const QSize covering = vexo::coverSize(frame.size(), QSize(sizePx, sizePx));
    return middleSquare(covering == frame.size() ? frame
                                                 : frame.scaled(covering, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation),
                        sizePx);
}

} // namespace

MediaFacts MediaFactsCache::factsOf(const LibraryItem& item) {
    // The time is taken before the file is read: if the file changes meanwhile, the entry carries
    // the older time and the next call reads again.
    const std::int64_t modifiedMs = QFileInfo(item.path).lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard lock(_mutex);
        const auto known = _entries.constFind(item.path);
        if (known != _entries.cend() && known->modifiedMs == modifiedMs) {
            return known->facts;
        }
    }
    // Read without the lock, so a slow probe does not hold up other threads. Two threads that miss
    // on the same path may both read it; the later insert wins.
    const MediaFacts facts = readFacts(item);
    std::lock_guard lock(_mutex);
    ++_filesRead;
    _entries.insert(item.path, {modifiedMs, facts});
    return facts;
}

int MediaFactsCache::filesRead() const {
    std::lock_guard lock(_mutex);
    return _filesRead;
}

std::variant<ThumbnailJpeg, ThumbnailFailure> renderThumbnail(const LibraryItem& item, int sizePx) {
    const QImage image = item.kind == MediaKind::video ? videoThumbnail(item.path, sizePx)
                                                       : pictureThumbnail(item.path, sizePx);
    if (image.isNull()) {
        return ThumbnailFailure{QStringLiteral("thumbnail unavailable")};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85) || bytes.isEmpty()) {
        return ThumbnailFailure{QStringLiteral("jpeg encode failed")};
    }
    return ThumbnailJpeg{bytes, image.size()};
}

} // namespace orvane::gallery
