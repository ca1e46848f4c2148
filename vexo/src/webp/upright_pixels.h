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

// The same turn for a plane of one-byte samples, written into `target` rows `targetStride`
// apart, each sample passed through `map` (256 entries) on the way.
void uprightSamples(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stride, std::uint32_t orientation, const std::uint8_t* map,
                    std::uint8_t* target, std::uint32_t targetStride);

} // namespace vexo
