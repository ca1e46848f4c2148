/*
 * Turns pictures on disk or in memory into size-limited decodes, WebP bytes and inline previews.
 * Each QImageReader passes openOutgoingReader before pixels are read from it, so the limits on
 * format, side and memory sit in one place. A photo file first tries the direct JPEG route and
 * falls back to decoded pixels when that route answers nothing; on both, the pixels stay as stored
 * and the encoder does the turning. The inner steps answer nothing when they cannot serve, and the
 * outer functions turn a final failure into an exception.
 */
#include "app/services/media_encoding.h"

#include "app/services/outgoing_media_internal.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/webp/jpeg_webp.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

// Pictures beyond this side are refused: nobody sends them, and decoding one would be a way to
// exhaust memory with a small file.
constexpr int kOutgoingMaxSide = 16384;
// The side limit alone would admit 16384 x 16384 pixels, 1 GiB at four bytes each; this cap stops
// at 67,108,864 pixels, a quarter of that.
constexpr int kOutgoingAllocationMb = 256;
// The pixels that fit the allocation cap at four bytes each.
constexpr std::int64_t kOutgoingMaxPixels = std::int64_t{kOutgoingAllocationMb} * 1024 * 1024 / 4;
constexpr double kPhotoQuality = 85;
constexpr double kInlinePreviewQuality = 50;

// Maps Qt's transformation to the EXIF numbers 1 to 8. The value is compared whole because it is a
// set of flags: Rotate180 is Mirror and Flip together, so testing single bits would confuse them.
// No transformation falls to the default, 1.
int exifOrientationOf(QImageIOHandler::Transformations transformation) {
    switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// Converts to unpremultiplied RGBA and copies the bytes, because the converted image dies on
// return. At four bytes per pixel, the rows Qt allocates need no padding.
QByteArray outgoingStraightRgba(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
}

} // namespace

// Must run before any pixel is read: it settles the format from the content, so a JPEG named
// "a.png" counts as JPEG, and then judges the size from the header.
bool openOutgoingReader(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    // This setter is static in QImageReader, so the limit holds for the whole process. A read that
    // needs more gives a null image, which callers check for.
    reader.setAllocationLimit(kOutgoingAllocationMb);
    static const QList<QByteArray> kDecoded = {"jpeg", "png", "gif", "webp"};
    if (!kDecoded.contains(reader.format())) {
        return false;
    }
    // A header that yields no size is refused too, since the limits could not be checked.
    const QSize stored = reader.size();
    return stored.isValid() && stored.width() <= kOutgoingMaxSide &&
           stored.height() <= kOutgoingMaxSide;
}

// For a limit of 100, 4000 x 3000 has scale 0.025 and gives 100 x 75; 5000 x 10 gives 100 x 1,
// because the short side rounds to 0 and is raised to 1. A smaller picture keeps its size.
QSize fittedSize(int width, int height, int maxSide) {
    const double longer = std::max(width, height);
    const double scale = longer <= 0 ? 1.0 : std::min(1.0, maxSide / longer);
    const auto side = [scale](int value) {
        return std::max(1, static_cast<int>(std::lround(value * scale)));
    };
    return {side(width), side(height)};
}

bool isAnimationFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // 21 bytes are just enough to reach the flags of an extended WebP at offset 20.
    const QByteArray head = file.read(21);
    if (head.size() < 4) {
        return false;
    }
    if (head.startsWith("GIF8")) {
        return true;
    }
    if (head.startsWith("RIFF") && head.size() >= 12 && head.mid(8, 4) == "WEBP") {
        if (head.size() >= 16 && head.mid(12, 4) == "VP8X") {
            // The flags follow the 12-byte RIFF header and the chunk's 4-byte name and 4-byte
            // length; bit 0x02 marks an animation. A file cut off before them counts as a still.
            return head.size() >= 21 && (static_cast<quint8>(head[20]) & 0x02) != 0;
        }
        return false;
    }
    if (static_cast<quint8>(head[0]) == 0x89 && head.mid(1, 3) == "PNG") {
        // Walks the chunks from behind the 8-byte signature. The animation chunk has to precede
        // the image data, so the first IDAT settles the answer without reading on.
        qint64 offset = 8;
        while (file.seek(offset)) {
            const QByteArray chunk = file.read(8);
            if (chunk.size() < 8) {
                return false;
            }
            const quint32 length = qFromBigEndian<quint32>(chunk.constData());
            const QByteArray type = chunk.mid(4, 4);
            if (type == "acTL") {
                return true;
            }
            if (type == "IDAT") {
                return false;
            }
            // Length, type and checksum add 12 bytes to the data: IHDR at 8 with 13 bytes of data
            // leads to 33. The sum is 64-bit so that a huge length cannot wrap back; it ends in a
            // short read instead.
            offset += qint64(length) + 12;
        }
    }
    return false;
}

QString webpNameOf(const QString& name) {
    // A dot in first place is part of the name, not an extension: ".photo" becomes ".photo.webp".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    return stem + QStringLiteral(".webp");
}

std::optional<QImage> decodeUprightFitted(const QString& path, int maxSide) {
    QImageReader reader(path);
    if (!openOutgoingReader(reader)) {
        return std::nullopt;
    }
    const QSize stored = reader.size();
    if (maxSide > 0 && std::max(stored.width(), stored.height()) > maxSide) {
        // The JPEG decoder picks the smallest DCT scale that still covers this size, so most of
        // the full-size decode is never done.
        reader.setScaledSize(fittedSize(stored.width(), stored.height(), maxSide));
    }
    // The turn comes after scaling, and a quarter turn only swaps the sides, so the limit still
    // holds: 4000 x 3000 limited to 1000 is read as 1000 x 750 and may come out as 750 x 1000.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

std::optional<QByteArray> encodePhotoWebP(UprightImage photo) {
    // Converted in place and read where it is: a photo is 48 MiB at 12 megapixels, and the
    // encoder copies it once already.
    photo.image.convertTo(QImage::Format_RGBA8888);
    vexo::WebPEncodeInput input;
    // The byte array only points into the image, so the image must stay alive and unchanged until
    // encodeWebP returns.
    input.rgba = QByteArray::fromRawData(reinterpret_cast<const char*>(photo.image.constBits()),
                                         photo.image.sizeInBytes());
    input.width = photo.image.width();
    input.height = photo.image.height();
    input.quality = kPhotoQuality;
    // EXIF counts from 1 and the encoder's orientations from 0, so upright is 0. Width and height
    // above are those before turning.
    input.orientation = static_cast<vexo::WebPOrientation>(photo.exifOrientation - 1);
    return vexo::encodeWebP(input);
}

namespace {

// The first frame at full size as stored, with the orientation it is shown in.
std::optional<UprightImage> decodeFullAsStored(const QString& path) {
    QImageReader reader(path);
    if (!openOutgoingReader(reader)) {
        return std::nullopt;
    }
    // The encoder applies the orientation later; turning here as well would turn the picture
    // twice.
    reader.setAutoTransform(false);
    UprightImage decoded;
    decoded.image = reader.read();
    if (decoded.image.isNull()) {
        return std::nullopt;
    }
    decoded.exifOrientation = exifOrientationOf(reader.transformation());
    return decoded;
}

// Answering nothing means the caller should decode pixels instead; an exception means the encoder
// itself failed and ends the attempt.
std::optional<QByteArray> encodeJpegFileWebP(const QString& path) {
    QImageReader reader(path);
    if (!openOutgoingReader(reader) || reader.format() != "jpeg") {
        return std::nullopt;
    }
    const int orientation = exifOrientationOf(reader.transformation());
    // Chroma covers pixel pairs: turning a picture with an odd side would move it by half a
    // sample, which decoded pixels avoid.
    const QSize stored = reader.size();
    if (orientation != 1 && (stored.width() % 2 != 0 || stored.height() % 2 != 0)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The file's bytes bypass the reader here, so the pixel cap is handed over explicitly.
    const vexo::JpegWebP encoded =
        vexo::encodeJpegWebP(file.readAll(), static_cast<vexo::WebPOrientation>(orientation - 1),
                             kPhotoQuality, kOutgoingMaxPixels);
    if (!encoded.taken) {
        return std::nullopt; // stored another way: decoded pixels serve
    }
    if (!encoded.webp) {
        throw std::runtime_error("WebP encoding failed");
    }
    return encoded.webp;
}

} // namespace

QByteArray encodePhotoFileWebP(const QString& path) {
    if (auto fromJpeg = encodeJpegFileWebP(path)) {
        return *std::move(fromJpeg);
    }
    auto photo = decodeFullAsStored(path);
    if (!photo) {
        throw std::runtime_error("the photo does not decode");
    }
    auto encoded = encodePhotoWebP(std::move(*photo));
    if (!encoded) {
        throw std::runtime_error("WebP encoding failed");
    }
    return *std::move(encoded);
}

QByteArray inlinePreviewOf(const QImage& image) {
    QImage small = image;
    if (std::max(image.width(), image.height()) > kInlinePreviewSide) {
        // fittedSize has already kept the proportions, so Qt must take the size exactly and not
        // fit it again.
        small = image.scaled(fittedSize(image.width(), image.height(), kInlinePreviewSide),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const auto webp = vexo::encodeWebP(vexo::WebPEncodeInput{
        outgoingStraightRgba(small), small.width(), small.height(), kInlinePreviewQuality});
    if (!webp) {
        throw std::runtime_error("WebP encoding failed");
    }
    return *webp;
}

QCoro::Task<ThumbnailWebP> thumbnailWebP(QByteArray bytes) {
    // The bytes move into the closure so that they live as long as the worker needs them.
    auto encoding = vexo::onWorker([bytes = std::move(bytes)] {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        if (!openOutgoingReader(reader)) {
            throw std::runtime_error("thumbnail bytes are not a picture");
        }
        const QImage frame = reader.read();
        if (frame.isNull()) {
            throw std::runtime_error("thumbnail bytes do not decode");
        }
        const auto webp = vexo::encodeWebP(vexo::WebPEncodeInput{
            outgoingStraightRgba(frame), frame.width(), frame.height(), kPhotoQuality});
        if (!webp) {
            throw std::runtime_error("WebP encoding failed");
        }
        return ThumbnailWebP{*webp, frame.width(), frame.height()};
    });
    co_return co_await std::move(encoding);
}

// Width comes last, apart from height, and shares its type with height and duration, so swapped
// arguments would still compile.
OutgoingMediaPreview videoPreview(std::int32_t durationMs, std::int64_t size, std::int32_t height,
                                  const std::optional<QByteArray>& poster, std::int32_t width) {
    OutgoingMediaPreview preview;
    preview.width = width;
    preview.height = height;
    preview.size = size;
    preview.durationMs = durationMs;
    if (poster) {
        const QImage frame = QImage::fromData(*poster, "PNG");
        // A poster that does not decode costs the inline preview, not the whole preview.
        if (!frame.isNull()) {
            preview.inlinePreview = inlinePreviewOf(frame);
        }
    }
    return preview;
}

} // namespace tovik
