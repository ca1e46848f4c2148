#include "native/vexo/gallery/picture_made_time.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orvane::gallery {
namespace {

// The EXIF block sits in the first segments of a JPEG; a camera's is a few kilobytes.
constexpr qint64 kHeadBytes = 64 * 1024;
constexpr quint16 kExifDirectoryTag = 0x8769;
constexpr quint16 kTakenTag = 0x9003;
constexpr quint16 kAsciiType = 2;
constexpr quint16 kLongType = 4;
constexpr int kDateLength = 19; // "YYYY:MM:DD HH:MM:SS"

// A TIFF structure inside an EXIF payload, read in its own byte order.
class TiffReader {
public:
    explicit TiffReader(QByteArray tiff) : _tiff(std::move(tiff)) {
        _littleEndian = _tiff.startsWith("II");
        _valid = (_littleEndian || _tiff.startsWith("MM")) && read(2, 2) == 0x2A;
    }

    std::optional<QByteArray> takenDate() const {
        if (!_valid) {
            return std::nullopt;
        }
        const auto exif = entryOf(read(4, 4), kExifDirectoryTag);
        if (!exif || exif->type != kLongType) {
            return std::nullopt;
        }
        const auto taken = entryOf(exif->value, kTakenTag);
        if (!taken || taken->type != kAsciiType || taken->count < kDateLength ||
            !fits(taken->value, kDateLength)) {
            return std::nullopt;
        }
        return _tiff.mid(qsizetype(taken->value), kDateLength);
    }

private:
    struct Entry {
        quint16 type;
        quint32 count;
        quint32 value;
    };

    bool fits(quint64 offset, quint64 length) const {
        return offset + length <= quint64(_tiff.size());
    }

    quint32 read(quint64 offset, int width) const {
        if (!fits(offset, quint64(width))) {
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < width; ++i) {
            const auto byte =
                quint8(_tiff[qsizetype(offset) + (_littleEndian ? width - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // The entry with `tag` in the directory at `offset`, when the directory lies in the bytes.
    std::optional<Entry> entryOf(quint32 offset, quint16 tag) const {
        if (offset < 8 || !fits(offset, 2)) {
            return std::nullopt;
        }
        const quint32 count = read(offset, 2);
        for (quint32 i = 0; i < count; ++i) {
            const quint64 at = quint64(offset) + 2 + quint64(i) * 12;
            if (!fits(at, 12)) {
                return std::nullopt;
            }
            if (read(at, 2) == tag) {
                return Entry{quint16(read(at + 2, 2)), read(at + 4, 4), read(at + 8, 4)};
            }
        }
        return std::nullopt;
    }

    QByteArray _tiff;
    bool _littleEndian = false;
    bool _valid = false;
};

// The payload of the first APP1 segment that holds EXIF, before the picture's scan starts.
std::optional<QByteArray> exifPayload(const QByteArray& jpeg) {
    if (!jpeg.startsWith("\xFF\xD8")) {
        return std::nullopt;
    }
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const auto marker = quint8(jpeg[at + 1]);
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        const qsizetype length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (length < 2) {
            break;
        }
        const QByteArray body = jpeg.mid(at + 4, length - 2);
        if (marker == 0xE1 && body.startsWith(QByteArray("Exif\0\0", 6))) {
            return body.mid(6);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> readJpegTakenMs(const QByteArray& head) {
    const auto payload = exifPayload(head);
    if (!payload) {
        return std::nullopt;
    }
    const auto date = TiffReader(*payload).takenDate();
    if (!date) {
        return std::nullopt;
    }
    const QDateTime taken =
        QDateTime::fromString(QString::fromLatin1(*date), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return taken.isValid() ? std::optional(taken.toMSecsSinceEpoch()) : std::nullopt;
}

std::int64_t madeTimeMs(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.peek(2) == QByteArray("\xFF\xD8", 2)) {
        if (const auto taken = readJpegTakenMs(file.read(kHeadBytes))) {
            return *taken;
        }
    }
    // Qt reads the birth through statx on Linux; file systems without one give none. A later
    // modification is an edit; an earlier one is a copy that kept its original's time, which is
    // nearer to when the picture was made than the copy's birth.
    const QFileInfo info(path);
    const std::int64_t modified = info.lastModified().toMSecsSinceEpoch();
    const QDateTime born = info.birthTime();
    return born.isValid() ? std::min<std::int64_t>(born.toMSecsSinceEpoch(), modified) : modified;
}

} // namespace orvane::gallery
