#pragma once

#include "app/core/dialogs/outgoing_records.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace tovik {

// The building blocks of outgoing pictures, used by the outgoing media, the queue, the share
// sender and the benchmarks: bounded decoding, WebP encodes and inline previews.

// A size whose longer side is at most `maxSide`, never enlarged, each side at least 1.
QSize fittedSize(int width, int height, int maxSide);
// Whether the file is an animation that is sent unchanged (every GIF, an animated WebP, a PNG
// with an animation chunk before its image data).
bool isAnimationFormat(const QString& path);
// The source name with its extension replaced by ".webp" ("IMG_1.JPG" -> "IMG_1.webp").
QString webpNameOf(const QString& name);

// A decoded picture from disk, turned upright. Only JPEG, PNG, GIF and WebP recognised by their
// content are read, within a size and memory cap; nothing for anything else.
struct UprightImage {
    QImage image; // as stored in the file, not yet turned
    int exifOrientation = 1;
};
// The first frame, scaled so its longer side is at most `maxSide` (0: full size) and turned
// upright; a JPEG is decoded directly at the reduced scale.
std::optional<QImage> decodeUprightFitted(const QString& path, int maxSide);

// The WebP of a photo at full size, turned upright while encoding (quality 85).
std::optional<QByteArray> encodePhotoWebP(UprightImage photo);
// The WebP of the photo in a file, as encodePhotoWebP gives it. A JPEG goes straight from its
// stored samples, which is several times quicker than through decoded pixels. Throws when the
// file does not decode or the encoder fails.
QByteArray encodePhotoFileWebP(const QString& path);
// The inline preview of a picture: at most 100 pixels on the longer side, WebP quality 50.
QByteArray inlinePreviewOf(const QImage& image);

struct ThumbnailWebP {
    QByteArray webp;
    int width = 0;
    int height = 0;
};
// The first frame of encoded picture bytes as WebP (quality 85), on a background worker.
QCoro::Task<ThumbnailWebP> thumbnailWebP(QByteArray bytes);

// A video's preview from what was measured, with the poster's inline preview when there is one.
OutgoingMediaPreview videoPreview(std::int32_t durationMs, std::int64_t size, std::int32_t height,
                                  const std::optional<QByteArray>& poster, std::int32_t width);

} // namespace tovik
