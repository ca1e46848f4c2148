// Turning stored pixels upright, checked pixel by pixel against the EXIF meaning of each
// orientation, on sizes that end inside a tile, on one, and across several.

#include "vexo/src/webp/upright_pixels.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Every stored pixel different: its column in the low half, its row in the high half.
std::vector<std::uint8_t> numberedUprightSource(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            const std::uint32_t value = (row << 16) | column;
            std::memcpy(&rgba[(std::size_t(row) * width + column) * 4], &value, 4);
        }
    }
    return rgba;
}

// The stored (column, row) shown at upright (x, y), straight from the EXIF orientations.
std::pair<std::uint32_t, std::uint32_t> storedUprightPosition(std::uint32_t orientation,
                                                              std::uint32_t x, std::uint32_t y,
                                                              std::uint32_t width,
                                                              std::uint32_t height) {
    switch (orientation + 1) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, height - 1 - x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

TEST(UprightPixels, EveryPixelLandsWhereItsOrientationSays) {
    struct Size {
        std::uint32_t width, height;
    };
    const std::vector<Size> sizes = {{1, 1}, {3, 2}, {64, 64}, {131, 67}, {65, 129}};
    for (const Size size : sizes) {
        const auto source = numberedUprightSource(size.width, size.height);
        for (std::uint32_t orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " orientation " << orientation);
            const auto upright =
                uprightPixels(source.data(), size.width, size.height, size.width * 4, orientation);
            const bool quarterTurn = orientation >= 4;
            const std::uint32_t outWidth = quarterTurn ? size.height : size.width;
            const std::uint32_t outHeight = quarterTurn ? size.width : size.height;
            int wrong = 0;
            for (std::uint32_t y = 0; y < outHeight; ++y) {
                for (std::uint32_t x = 0; x < outWidth; ++x) {
                    const auto [column, row] =
                        storedUprightPosition(orientation, x, y, size.width, size.height);
                    if (upright[std::size_t(y) * outWidth + x] != ((row << 16) | column)) {
                        ++wrong;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The rescale is exact against the rounded straight line, for every sample and both ranges a
// JPEG's samples are moved into.
TEST(UprightSamples, RescaleRoundsToTheNearestStep) {
    struct Range {
        int from, to, span;
    };
    for (const Range range : {Range{0, 16, 219}, Range{128, 128, 224}, Range{0, 0, 255}}) {
        const SampleRescale rescale = SampleRescale::onto(range.from, range.to, range.span);
        for (int sample = 0; sample < 256; ++sample) {
            const double exact = range.to + (sample - range.from) * range.span / 255.0;
            ASSERT_EQ(rescale(std::uint8_t(sample)), std::lround(exact))
                << "sample " << sample << " onto " << range.to << "+" << range.span;
        }
    }
}

// Samples land where the pixel turn puts them, each rescaled: blocks of eight and runs of
// sixteen are taken whole, so the sizes end inside one, on one, and after several, and the
// rows are padded and written into a wider target as a decoder's are.
TEST(UprightSamples, EverySampleLandsWhereItsOrientationSays) {
    struct Size {
        std::uint32_t width, height;
    };
    const std::vector<Size> sizes = {{1, 1},   {3, 2},   {8, 8},  {16, 8}, {17, 9},
                                     {40, 16}, {33, 31}, {7, 23}, {64, 5}};
    const SampleRescale rescale = SampleRescale::onto(0, 16, 219);
    constexpr std::uint32_t kPadding = 5;
    for (const Size size : sizes) {
        const std::uint32_t stride = size.width + kPadding;
        std::vector<std::uint8_t> source(std::size_t(stride) * size.height);
        for (std::size_t index = 0; index < source.size(); ++index) {
            source[index] = std::uint8_t(index * 37 + index / 251);
        }
        for (std::uint32_t orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " orientation " << orientation);
            const bool quarterTurn = orientation >= 4;
            const std::uint32_t outWidth = quarterTurn ? size.height : size.width;
            const std::uint32_t outHeight = quarterTurn ? size.width : size.height;
            const std::uint32_t targetStride = outWidth + kPadding;
            constexpr std::uint8_t kUntouched = 0xA5;
            std::vector<std::uint8_t> target(std::size_t(targetStride) * outHeight, kUntouched);
            uprightSamples(source.data(), size.width, size.height, stride, orientation, rescale,
                           target.data(), targetStride);
            int wrong = 0;
            int paddingWritten = 0;
            for (std::uint32_t y = 0; y < outHeight; ++y) {
                for (std::uint32_t x = 0; x < targetStride; ++x) {
                    const std::uint8_t written = target[std::size_t(y) * targetStride + x];
                    if (x >= outWidth) {
                        paddingWritten += written != kUntouched;
                        continue;
                    }
                    const auto [column, row] =
                        storedUprightPosition(orientation, x, y, size.width, size.height);
                    wrong += written != rescale(source[std::size_t(row) * stride + column]);
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(paddingWritten, 0);
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
