// Turning stored pixels upright, checked pixel by pixel against the EXIF meaning of each
// orientation, on sizes that end inside a tile, on one, and across several.

#include "vexo/src/webp/upright_pixels.h"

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

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
