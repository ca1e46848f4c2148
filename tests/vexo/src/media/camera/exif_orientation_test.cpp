/*
 * Tests the reading and rewriting of JPEG headers and the plan made from them for a captured
 * photo. Small helpers put together files from segments byte by byte, so each case controls the
 * byte order, the tag, the sizes or a defect. These files go to the functions that read the
 * orientation, read the stored size and strip APP1 segments. The last test combines a file with
 * lens, device orientation and sensor angle to get a plan.
 */
#include "vexo/src/media/camera/camera_capture.h"
#include "vexo/src/media/exif_orientation.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Each value becomes one byte, so values must lie between 0 and 255; higher bits would be lost.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int value : values) {
        out.append(char(value));
    }
    return out;
}

// One segment: marker, big-endian length, payload.
QByteArray segment(int marker, const QByteArray& payload) {
    // The length counts its own two bytes but not the marker: a payload of 6 bytes gives 00 08.
    const int length = int(payload.size()) + 2;
    return bytes({0xFF, marker, length >> 8, length & 0xFF}) + payload;
}

// An APP1 EXIF block with one IFD0 entry.
QByteArray exif(bool bigEndian, int tag, int type, int value) {
    const auto u16 = [&](int v) {
        return bigEndian ? bytes({v >> 8, v & 0xFF}) : bytes({v & 0xFF, v >> 8});
    };
    const auto u32 = [&](int v) {
        // Fills only the low 16 bits and leaves the upper ones zero, enough for the small numbers
        // used here.
        return bigEndian ? bytes({0, 0, v >> 8, v & 0xFF}) : bytes({v & 0xFF, v >> 8, 0, 0});
    };
    // The offset 8 is the size of this header, so the directory follows directly.
    QByteArray tiff = QByteArray(bigEndian ? "MM" : "II") + u16(42) + u32(8);
    // One entry with a count of 1. A short value sits in the first two bytes of the four-byte
    // value field, so the padding comes after it in both byte orders. The last zero says that no
    // further directory follows.
    tiff += u16(1) + u16(tag) + u16(type) + u32(1) + u16(value) + u16(0) + u32(0);
    // The explicit size keeps the two zero bytes, at which a plain string would end.
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

// Height comes before width: 720 by 1280 is written 02 D0 05 00. The entries for the three
// components are left out.
QByteArray frame(int marker, int height, int width) {
    return segment(marker, bytes({8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3}));
}

const QByteArray kStart = bytes({0xFF, 0xD8});
const QByteArray kApp0 = segment(0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
// The scan data contains FF 00, an escaped FF that is no marker, and the file ends with the end
// marker FF D9.
const QByteArray kScan =
    segment(0xDA, bytes({1, 1, 0, 0, 63, 0})) + bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9});

// Whatever is not a short between 1 and 8 under the right tag yields 1, the upright default. The
// 20 bytes of the last case end just after the TIFF header, before the entry count.
TEST(ExifOrientation, ReadsTheOrientationInEitherByteOrderAndOnlyAsAShort) {
    struct Case {
        const char* name;
        QByteArray file;
        int orientation;
    };
    const Case cases[] = {
        {"big endian 8", kStart + exif(true, 0x0112, 3, 8) + kScan, 8},
        {"little endian 6", kStart + kApp0 + exif(false, 0x0112, 3, 6) + kScan, 6},
        {"value 0", kStart + exif(true, 0x0112, 3, 0) + kScan, 1},
        {"value 9", kStart + exif(true, 0x0112, 3, 9) + kScan, 1},
        {"a LONG entry", kStart + exif(true, 0x0112, 4, 6) + kScan, 1},
        {"another tag", kStart + exif(true, 0x0110, 3, 6) + kScan, 1},
        {"no EXIF", kStart + kApp0 + kScan, 1},
        {"not a JPEG", QByteArray("GIF89a..."), 1},
        {"cut short", (kStart + exif(true, 0x0112, 3, 8)).left(20), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readJpegExifOrientation(c.file), c.orientation);
    }
}

TEST(ExifOrientation, TheSizeIsThatOfTheFirstFrameHeaderWithBothSides) {
    // Read as a frame header, these bytes would give a height of 01 E0 and a width of 02 80, that
    // is 640 by 480, so a wrong match would show.
    const QByteArray tables = segment(0xC4, bytes({0, 1, 0xE0, 2, 0x80, 9}));
    // The first frame has height 0 and is passed over; the second gives the size.
    EXPECT_EQ(readJpegRawDimensions(kStart + frame(0xC0, 0, 640) + frame(0xC2, 480, 640) + kScan),
              QSize(640, 480));
    // A Huffman table is never a frame header, whatever its bytes say.
    EXPECT_EQ(readJpegRawDimensions(kStart + tables + frame(0xC0, 720, 1280) + kScan),
              QSize(1280, 720));
    EXPECT_EQ(readJpegRawDimensions(kStart + tables + kScan), std::nullopt);
    // A real file from the image writer.
    QImage picture(QSize(320, 200), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(picture);
    EXPECT_EQ(readJpegRawDimensions(buffer.data()), QSize(320, 200));
}

TEST(ExifOrientation, StrippingDropsOnlyApp1AndKeepsTheRestByteForByte) {
    const QByteArray file = kStart + kApp0 + exif(false, 0x0112, 3, 6) + frame(0xC0, 720, 1280) +
                            exif(true, 0x0112, 3, 3) + kScan;
    EXPECT_EQ(stripJpegApp1(file), kStart + kApp0 + frame(0xC0, 720, 1280) + kScan);

    struct Broken {
        const char* name;
        QByteArray file;
    };
    // A length below 2 cannot even cover itself, and 0x4000 reaches far beyond these few bytes.
    // Input that cannot be walked comes back unchanged rather than partly stripped.
    const Broken broken[] = {
        {"a length of 1", kStart + bytes({0xFF, 0xE1, 0, 1}) + kScan},
        {"a length past the end", kStart + bytes({0xFF, 0xE0, 0x40, 0}) + kApp0},
        {"no marker where one belongs", kStart + kApp0 + bytes({0x00, 0xE1, 0, 4, 1, 2}) + kScan},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(stripJpegApp1(b.file), b.file);
    }
}

TEST(CameraCapture, APhotoIsDecodedAsItIsOnlyWhenItsStoredShapeOrTagCannotBeTrusted) {
    struct Case {
        const char* name;
        QByteArray jpeg;
        bool front;
        DeviceOrientation device;
        int sensor;
        CapturePlan plan;
    };
    // Stored 4032 wide and 3024 high; its tag 6 asks for a quarter turn when shown.
    const QByteArray tall = kStart + exif(false, 0x0112, 3, 6) + frame(0xC0, 3024, 4032) + kScan;
    const QByteArray wide = kStart + kApp0 + frame(0xC0, 720, 1280) + kScan;
    // The plan's flag says whether the photo is decoded as it is, and its number is the EXIF
    // orientation to apply: 1 for none, 3 for half a turn, 6 for a quarter.
    const Case cases[] = {
        {"sensor 90, tagged 6: stripped, turned a quarter",
         tall,
         false,
         DeviceOrientation::portraitUp,
         90,
         {false, 6}},
        {"sensor 0, no tag: as is", wide, false, DeviceOrientation::portraitUp, 0, {true, 1}},
        {"sensor 0, held landscape right: as is, half a turn",
         wide,
         false,
         DeviceOrientation::landscapeRight,
         0,
         {true, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planCameraCapture(c.jpeg, c.front, c.device, c.sensor), c.plan);
    }
    EXPECT_EQ(computeCaptureTransform(true, DeviceOrientation::landscapeLeft, 0),
              (CaptureTransform{false, 90}));
    // A mirrored quarter turn has its own EXIF value, 7, while 45 degrees has none and falls back
    // to 1.
    EXPECT_EQ(exifOrientationFor({true, 90}), 7);
    EXPECT_EQ(exifOrientationFor({false, 45}), 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
