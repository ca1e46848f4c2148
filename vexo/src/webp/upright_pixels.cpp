#include "vexo/src/webp/upright_pixels.h"

#include <algorithm>
#include <cstring>

namespace vexo {
namespace {

// 64 × 64 pixels: two tiles' rows (source and target) stay in a 32 KiB first-level cache.
constexpr std::uint32_t kUprightTile = 64;

// Where the upright picture's first pixel is stored and how far, in stored pixels, one step to
// the right and one step down in the upright picture move in the stored one.
struct UprightWalk {
    std::int64_t origin = 0;
    std::int64_t right = 1;
    std::int64_t down = 0;
};

UprightWalk uprightWalkFor(std::uint32_t orientation, std::int64_t width, std::int64_t height,
                           std::int64_t rowPixels) {
    const std::int64_t lastRow = (height - 1) * rowPixels;
    switch (orientation) {
    case 1:
        return {width - 1, -1, rowPixels}; // mirrored left to right
    case 2:
        return {lastRow + width - 1, -1, -rowPixels}; // half a turn
    case 3:
        return {lastRow, 1, -rowPixels}; // mirrored top to bottom
    case 4:
        return {0, rowPixels, 1}; // across the main diagonal
    case 5:
        return {lastRow, -rowPixels, 1}; // a quarter turn clockwise
    case 6:
        return {lastRow + width - 1, -rowPixels, -1}; // across the other diagonal
    case 7:
        return {width - 1, rowPixels, -1}; // a quarter turn back
    default:
        return {0, 1, rowPixels};
    }
}

// Walks the upright picture tile by tile and hands `copy` each target row, column and the index
// of the stored sample (in samples) that belongs there.
template <typename Copy>
void walkUpright(std::uint32_t width, std::uint32_t height, std::int64_t rowSamples,
                 std::uint32_t orientation, Copy&& copy) {
    const bool quarterTurn = orientation >= 4 && orientation <= 7;
    const std::uint32_t outWidth = quarterTurn ? height : width;
    const std::uint32_t outHeight = quarterTurn ? width : height;
    const UprightWalk walk = uprightWalkFor(orientation, width, height, rowSamples);
    for (std::uint32_t tileY = 0; tileY < outHeight; tileY += kUprightTile) {
        const std::uint32_t endY = std::min(outHeight, tileY + kUprightTile);
        for (std::uint32_t tileX = 0; tileX < outWidth; tileX += kUprightTile) {
            const std::uint32_t endX = std::min(outWidth, tileX + kUprightTile);
            for (std::uint32_t y = tileY; y < endY; ++y) {
                std::int64_t source =
                    walk.origin + std::int64_t(y) * walk.down + std::int64_t(tileX) * walk.right;
                for (std::uint32_t x = tileX; x < endX; ++x, source += walk.right) {
                    copy(y, x, source);
                }
            }
        }
    }
}

} // namespace

std::unique_ptr<std::uint32_t[]> uprightPixels(const std::uint8_t* rgba, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t stride,
                                               std::uint32_t orientation) {
    const bool quarterTurn = orientation >= 4 && orientation <= 7;
    const std::uint32_t outWidth = quarterTurn ? height : width;
    const std::uint32_t outHeight = quarterTurn ? width : height;
    auto upright =
        std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(outWidth) * outHeight);
    // Rows of a picture that arrives from a byte buffer need not be four-byte aligned: every
    // pixel is read with memcpy.
    std::uint32_t* target = upright.get();
    walkUpright(width, height, std::int64_t(stride) / 4, orientation,
                [&](std::uint32_t y, std::uint32_t x, std::int64_t source) {
                    std::memcpy(target + std::size_t(y) * outWidth + x, rgba + source * 4, 4);
                });
    return upright;
}

void uprightSamples(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stride, std::uint32_t orientation, const std::uint8_t* map,
                    std::uint8_t* target, std::uint32_t targetStride) {
    walkUpright(width, height, stride, orientation,
                [&](std::uint32_t y, std::uint32_t x, std::int64_t source) {
                    target[std::size_t(y) * targetStride + x] = map[samples[source]];
                });
}

} // namespace vexo
