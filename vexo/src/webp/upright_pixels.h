#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexo {

// The pixels of a stored picture turned upright as an EXIF orientation (less one: 0 normal,
// 1 mirrored left to right, ... 7 a quarter turn back) says, four bytes each, rows from the top
// without padding. A quarter turn gives a picture `height` wide and `width` high.
//
// Every pixel of the result is written once (no zero fill first). The copy walks the picture in
// square tiles: turning a photo a quarter reads its rows
// column-wise, and row by row that would miss the cache on every pixel.
std::unique_ptr<std::uint32_t[]> uprightPixels(const std::uint8_t* rgba, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t stride,
                                               std::uint32_t orientation);

// A straight-line map of one-byte samples: (sample × multiplier + offset) / 255, rounded down.
// Both numbers are small enough that the sum stays below 65536.
struct SampleRescale {
    std::uint16_t multiplier = 255;
    std::uint16_t offset = 0;

    // The map that takes `from` to `to` and stretches the 255 steps of the full range to `span`,
    // rounded to the nearest step.
    static constexpr SampleRescale onto(int from, int to, int span) {
        return {std::uint16_t(span), std::uint16_t(to * 255 - from * span + 127)};
    }

    constexpr std::uint8_t operator()(std::uint8_t sample) const {
        return std::uint8_t((unsigned(sample) * multiplier + offset) / 255);
    }
};

// The same turn for a plane of one-byte samples, written into `target` rows `targetStride`
// apart, each sample passed through `rescale` on the way.
void uprightSamples(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stride, std::uint32_t orientation, SampleRescale rescale,
                    std::uint8_t* target, std::uint32_t targetStride);

} // namespace vexo
