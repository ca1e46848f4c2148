/*
 * Reads a JPEG's orientation and stored size, and copies it without its APP1 segments, by stepping
 * from marker to marker up to the scan. The two readers share walkJpeg and differ in the visitor
 * they pass, which gets each segment's marker and payload range. stripJpegApp1 walks on its own
 * because it also has to copy what it passes. The byte helpers check no bounds, so each caller
 * compares its offsets with the size first.
 */
#include "vexo/src/media/exif_orientation.h"

#include <cstdint>
#include <functional>

namespace vexo {
namespace {

constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// The cast matters where char is signed: a stored 0xFF would otherwise compare as -1.
std::uint8_t byteAt(const QByteArray& bytes, qsizetype at) {
    return std::uint8_t(bytes[at]);
}

std::uint16_t bigEndian16(const QByteArray& bytes, qsizetype at) {
    return std::uint16_t(byteAt(bytes, at) << 8 | byteAt(bytes, at + 1));
}

bool startsAsJpeg(const QByteArray& bytes) {
    return bytes.size() >= 4 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8;
}

// Markers without a length.
bool standalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// Frame headers: C0 to CF but for the tables and the reserved codes.
bool startOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The TIFF block's integers, in its own byte order.
struct Tiff {
    const QByteArray& bytes;
    qsizetype start;
    bool littleEndian;

    std::uint16_t u16(qsizetype at) const {
        const std::uint8_t a = byteAt(bytes, start + at);
        const std::uint8_t b = byteAt(bytes, start + at + 1);
        return littleEndian ? std::uint16_t(b << 8 | a) : std::uint16_t(a << 8 | b);
    }
    std::uint32_t u32(qsizetype at) const {
        const std::uint32_t high = u16(at);
        const std::uint32_t low = u16(at + 2);
        // In little-endian data the first pair is the low half: 08 00 00 00 reads as 8 and 0 and
        // gives 8.
        return littleEndian ? (low << 16 | high) : (high << 16 | low);
    }
};

std::optional<int> orientationFromApp1(const QByteArray& bytes, qsizetype start, qsizetype end) {
    // Six bytes of signature and eight of TIFF header make 14 the least. The explicit length keeps
    // the two zero bytes in the comparison.
    if (end - start <= 13 || bytes.mid(start, 6) != QByteArray("Exif\0\0", 6)) {
        return std::nullopt;
    }
    const QByteArray order = bytes.mid(start + 6, 2);
    if (order != "II" && order != "MM") {
        return std::nullopt;
    }
    const Tiff tiff{bytes, start + 6, order == "II"};
    const qsizetype length = end - tiff.start;
    if (length <= 7 || tiff.u16(2) != 42) {
        return std::nullopt;
    }
    const std::uint32_t ifd = tiff.u32(4);
    // Widened before adding: in 32 bits an offset of 0xFFFFFFFF plus 2 would wrap to 1 and pass.
    if (qsizetype(ifd) + 2 > length) {
        return std::nullopt;
    }
    const int entries = tiff.u16(ifd);
    // The whole table must fit before an entry is read: one entry at offset 8 needs 8 + 2 + 12 =
    // 22 bytes. The loop then needs no checks of its own.
    if (qsizetype(ifd) + 2 + 12 * qsizetype(entries) > length) {
        return std::nullopt;
    }
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (tiff.u16(entry) != kOrientationTag) {
            continue;
        }
        // An entry is tag, type, count and value at 0, 2, 4 and 8. A short fills the first two
        // value bytes in either byte order.
        const int value = tiff.u16(entry + 8);
        if (tiff.u16(entry + 2) == kShortType && value >= 1 && value <= 8) {
            return value;
        }
        // The first orientation entry decides; a bad one ends the search in this segment.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QSize> sizeFromFrame(const QByteArray& bytes, qsizetype start, qsizetype end) {
    // One byte of sample precision, then height before width, two bytes each.
    if (end - start <= 4) {
        return std::nullopt;
    }
    const int height = bigEndian16(bytes, start + 1);
    const int width = bigEndian16(bytes, start + 3);
    if (height == 0 || width == 0) {
        return std::nullopt;
    }
    return QSize(width, height);
}

// Walks the segments before the scan and answers the first thing `visit` finds in one.
template <typename T>
std::optional<T> walkJpeg(const QByteArray& bytes,
                          const std::function<std::optional<T>(std::uint8_t marker, qsizetype start,
                                                               qsizetype end)>& visit) {
    if (!startsAsJpeg(bytes)) {
        return std::nullopt;
    }
    qsizetype i = 2;
    while (i + 4 <= bytes.size()) {
        if (byteAt(bytes, i) != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = byteAt(bytes, i + 1);
        if (standalone(marker)) {
            i += 2;
            continue;
        }
        if (marker == kStartOfScan) {
            return std::nullopt;
        }
        const int length = bigEndian16(bytes, i + 2);
        // The length counts its own two bytes but not the marker: at i 2 with length 16, the
        // payload is 6 to 20 and the next marker is at 20. A length below 2 is refused.
        const qsizetype end = i + 2 + length;
        if (length < 2 || end > bytes.size()) {
            return std::nullopt;
        }
        // An empty answer moves on, so an APP1 segment without EXIF does not hide a later one that
        // has it.
        if (auto found = visit(marker, i + 4, end)) {
            return found;
        }
        i = end;
    }
    return std::nullopt;
}

} // namespace

int readJpegExifOrientation(const QByteArray& bytes) {
    return walkJpeg<int>(bytes,
                         [&](std::uint8_t marker, qsizetype start, qsizetype end) {
                             return marker == kApp1 ? orientationFromApp1(bytes, start, end)
                                                    : std::nullopt;
                         })
        .value_or(1);
}

// The size is as stored; the orientation is not applied to it.
std::optional<QSize> readJpegRawDimensions(const QByteArray& bytes) {
    return walkJpeg<QSize>(bytes, [&](std::uint8_t marker, qsizetype start, qsizetype end) {
        return startOfFrame(marker) ? sizeFromFrame(bytes, start, end) : std::nullopt;
    });
}

QByteArray stripJpegApp1(const QByteArray& bytes) {
    if (!startsAsJpeg(bytes)) {
        return bytes;
    }
    QByteArray out("\xFF\xD8", 2);
    qsizetype i = 2;
    // Two bytes are enough here, so a marker without a length at the very end is still copied.
    while (i + 2 <= bytes.size()) {
        if (byteAt(bytes, i) != 0xFF) {
            // Broken structure gives back the whole input, not the part copied so far.
            return bytes;
        }
        const std::uint8_t marker = byteAt(bytes, i + 1);
        if (standalone(marker)) {
            out.append(bytes.mid(i, 2));
            i += 2;
            continue;
        }
        if (marker == kStartOfScan) {
            out.append(bytes.mid(i));
            return out;
        }
        if (i + 4 > bytes.size()) {
            return bytes;
        }
        const int length = bigEndian16(bytes, i + 2);
        if (length < 2 || i + 2 + length > bytes.size()) {
            return bytes;
        }
        // Every APP1 segment goes, whatever it holds. The orientation goes with it, so read it
        // from the original bytes first.
        if (marker != kApp1) {
            out.append(bytes.mid(i, 2 + length));
        }
        i += 2 + length;
    }
    return out;
}

} // namespace vexo
