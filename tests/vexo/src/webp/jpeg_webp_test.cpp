// Photos encoded straight from a JPEG's stored samples: the picture that comes out must be the
// one the decoded pixels give, turned the same way, for every way a JPEG stores its colours.

#include "tests/support/decoded_webp.h"
#include "vexo/src/webp/jpeg_webp.h"
#include "vexo/src/webp/upright_pixels.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// How a test JPEG stores its colours: the luma grid against chroma, or no chroma at all.
struct JpegTestLayout {
    const char* name;
    J_COLOR_SPACE space;
    int lumaH;
    int lumaV;
};

// Four flat quarters, one colour each, so that a wrong turn or a swapped plane shows.
const QColor kJpegTestQuarters[4] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 60, 220),
                                     QColor(240, 220, 60)};

// A tall picture is cut into bands of about 64 rows, two colours each, every one its own: a band
// of passes placed at the wrong height shows too.
QColor jpegTestColourAt(int x, int y, int width, int height) {
    const int bands = std::max(2, height / 64);
    const int region = (y * bands / height) * 2 + x * 2 / width;
    return bands == 2 ? kJpegTestQuarters[region]
                      : QColor::fromHsv(region * 360 / (bands * 2), 200, 220);
}

QByteArray writeTestJpeg(const JpegTestLayout& layout, int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    const bool grey = layout.space == JCS_GRAYSCALE;
    const int channels = layout.space == JCS_CMYK ? 4 : (grey ? 1 : 3);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = channels;
    info.in_color_space = grey ? JCS_GRAYSCALE : (layout.space == JCS_CMYK ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 98, TRUE);
    if (layout.space == JCS_YCbCr) {
        info.comp_info[0].h_samp_factor = layout.lumaH;
        info.comp_info[0].v_samp_factor = layout.lumaV;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * channels);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const QColor colour = jpegTestColourAt(x, y, width, height);
            unsigned char* pixel = &row[std::size_t(x) * channels];
            if (grey) {
                pixel[0] = static_cast<unsigned char>(qGray(colour.rgb()));
            } else {
                pixel[0] = static_cast<unsigned char>(colour.red());
                pixel[1] = static_cast<unsigned char>(colour.green());
                pixel[2] = static_cast<unsigned char>(colour.blue());
                if (channels == 4) {
                    pixel[3] = 0;
                }
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return jpeg;
}

// The pixels a decoder shows for `jpeg`, turned as `orientation` says.
QImage uprightDecodedJpeg(const QByteArray& jpeg, std::uint32_t orientation) {
    const QImage stored = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGBA8888);
    const bool quarterTurn = orientation >= 4;
    const int width = quarterTurn ? stored.height() : stored.width();
    const int height = quarterTurn ? stored.width() : stored.height();
    const auto pixels = uprightPixels(stored.constBits(), std::uint32_t(stored.width()),
                                      std::uint32_t(stored.height()),
                                      std::uint32_t(stored.bytesPerLine()), orientation);
    return QImage(reinterpret_cast<const uchar*>(pixels.get()), width, height, width * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

using tovik::test::decodedWebP;

// The mean difference of every channel of every pixel.
double meanChannelDifference(const QImage& one, const QImage& other) {
    double total = 0;
    for (int y = 0; y < one.height(); ++y) {
        const uchar* a = one.constScanLine(y);
        const uchar* b = other.constScanLine(y);
        for (int i = 0; i < one.width() * 4; ++i) {
            total += std::abs(int(a[i]) - int(b[i]));
        }
    }
    return total / (double(one.width()) * one.height() * 4);
}

TEST(JpegSamplesWebP, GivesTheDecodedPictureTurnedForEveryLayoutAndOrientation) {
    const std::vector<JpegTestLayout> layouts = {
        {"4:2:0", JCS_YCbCr, 2, 2}, {"4:2:2", JCS_YCbCr, 2, 1},    {"4:4:0", JCS_YCbCr, 1, 2},
        {"4:4:4", JCS_YCbCr, 1, 1}, {"grey", JCS_GRAYSCALE, 1, 1},
    };
    // Sides that end inside a block; odd ones also inside a chroma pair, which only the upright
    // picture takes this way (a turn would move its chroma by half a sample). The tall one is
    // read in several bands of passes, the last one short.
    const struct {
        QSize size;
        std::uint32_t orientations;
    } shapes[] = {{QSize(68, 42), 8}, {QSize(67, 41), 1}, {QSize(36, 530), 8}};
    for (const auto& shape : shapes) {
        for (const JpegTestLayout& layout : layouts) {
            const QByteArray jpeg = writeTestJpeg(layout, shape.size.width(), shape.size.height());
            for (std::uint32_t orientation = 0; orientation < shape.orientations; ++orientation) {
                SCOPED_TRACE(testing::Message()
                             << layout.name << " " << shape.size.width() << "x"
                             << shape.size.height() << " orientation " << orientation);
                const JpegWebP fromSamples =
                    encodeJpegWebP(jpeg, static_cast<WebPOrientation>(orientation), 100, 1 << 20);
                ASSERT_TRUE(fromSamples.taken);
                ASSERT_TRUE(fromSamples.webp);
                const QImage encoded = decodedWebP(*fromSamples.webp);
                const QImage expected = uprightDecodedJpeg(jpeg, orientation);
                ASSERT_EQ(encoded.size(), expected.size());
                // No more than encoding the decoded pixels loses: a wrong turn, a swapped plane or
                // a missed range change costs tens of levels.
                const QImage throughPixels = decodedWebP(*encodeWebP(
                    WebPEncodeInput{QByteArray(reinterpret_cast<const char*>(expected.constBits()),
                                               expected.sizeInBytes()),
                                    expected.width(), expected.height(), 100}));
                const double pixelsLoss = meanChannelDifference(throughPixels, expected);
                EXPECT_LT(meanChannelDifference(encoded, expected), pixelsLoss + 0.5);
            }
        }
    }
}

TEST(JpegSamplesWebP, LeavesWhatItCannotTakeToTheDecodedPixels) {
    const QByteArray photo = writeTestJpeg({"4:2:0", JCS_YCbCr, 2, 2}, 64, 48);
    const struct {
        const char* name;
        QByteArray bytes;
        std::int64_t maxPixels;
    } cases[] = {
        {"CMYK", writeTestJpeg({"cmyk", JCS_CMYK, 1, 1}, 32, 32), 1 << 20},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n not really", 20), 1 << 20},
        {"empty", QByteArray(), 1 << 20},
        {"cut inside the header", photo.left(40), 1 << 20},
        {"more pixels than allowed", photo, 64 * 48 - 1},
    };
    for (const auto& example : cases) {
        const JpegWebP result =
            encodeJpegWebP(example.bytes, WebPOrientation::normal, 85, example.maxPixels);
        EXPECT_FALSE(result.taken) << example.name;
        EXPECT_FALSE(result.webp) << example.name;
    }
    EXPECT_TRUE(encodeJpegWebP(photo, WebPOrientation::normal, 85, 64 * 48).taken);
}

TEST(JpegSamplesWebP, ACutFileStillGivesAPictureOfItsSize) {
    const QByteArray photo = writeTestJpeg({"4:2:0", JCS_YCbCr, 2, 2}, 160, 120);
    const JpegWebP result =
        encodeJpegWebP(photo.left(photo.size() / 2), WebPOrientation::rotate90, 85, 1 << 20);
    ASSERT_TRUE(result.taken);
    ASSERT_TRUE(result.webp);
    EXPECT_EQ(decodedWebP(*result.webp).size(), QSize(120, 160));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
