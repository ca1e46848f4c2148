/*
 * Checks that readJpegTakenMs turns a JPEG's taken date, read as local time, into milliseconds,
 * and gives no value when the date or the block around it cannot be read. One good photo is built
 * in memory, and several bad inputs are cut or patched from it at fixed offsets.
 */
#include "native/vexo/gallery/picture_made_time.h"
#include "tests/native/vexo/test_media.h"

#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

namespace orvane::gallery {
namespace {
namespace TOVIK_UNITY_ID {

QByteArray takenJpeg(const QByteArray& taken) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return test::jpegTakenAt(image, taken);
}

// Offsets in the EXIF segment the helper writes: the segment starts right after the 2-byte
// start-of-image marker, its TIFF header 10 bytes into it.
constexpr int kTiff = 2 + 10;
// After the 8-byte TIFF header, the first directory's entry count is at byte 20, its first tag at
// 22 and that entry's 4-byte value at 30.
constexpr int kFirstDirectoryCount = kTiff + 8;
constexpr int kFirstTag = kTiff + 10;
constexpr int kExifPointer = kTiff + 18;
constexpr int kDateType = kTiff + 28;

// Overwrites as many bytes as it puts in, so all later offsets stay valid; the by-value parameter
// leaves the caller's bytes unchanged.
QByteArray patched(QByteArray bytes, int at, QByteArray with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

TEST(PictureMadeTimeTest, ReadsTheTakenDateAndNothingFromMalformedBlocks) {
    const QByteArray good = takenJpeg("2019:05:06 07:08:09");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<std::int64_t> expected;
    };
    // Patches give their length because QByteArray would otherwise stop at a zero byte.
    const Case cases[] = {
        {"a camera's date", good, QDateTime(QDate(2019, 5, 6), QTime(7, 8, 9)).toMSecsSinceEpoch()},
        {"cut inside the EXIF block", good.left(kTiff + 40), std::nullopt},
        {"a directory claiming 65535 entries, none of them the EXIF one",
         patched(patched(good, kFirstDirectoryCount, QByteArray("\xFF\xFF", 2)), kFirstTag,
                 QByteArray("\x01\x12", 2)),
         std::nullopt},
        {"the EXIF directory far beyond the end",
         patched(good, kExifPointer, QByteArray("\x7F\xFF\xFF\xF0", 4)), std::nullopt},
        {"the date stored as a number", patched(good, kDateType, QByteArray("\x00\x04", 2)),
         std::nullopt},
        {"no such day", takenJpeg("2019:13:45 99:08:09"), std::nullopt},
        {"a blank date", takenJpeg("    :  :     :  :  "), std::nullopt},
        {"no JPEG", QByteArray("\x89PNG\r\n\x1A\n", 8) + good.mid(2), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readJpegTakenMs(c.bytes), c.expected);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::gallery
