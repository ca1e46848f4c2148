#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

namespace vexo {

// Planes of a picture as WebP stores it: Y, U and V in the video range (luma 16 to 235, chroma
// 16 to 240 around 128), the chroma planes at half the width and half the height, rounded up.
struct VideoRangePlanes {
    std::uint8_t* y = nullptr;
    int yStride = 0;
    std::uint8_t* u = nullptr;
    std::uint8_t* v = nullptr;
    int uvStride = 0;
};

// Reads a JPEG's samples as it stores them (no colour conversion) straight into planes turned
// upright as `orientation` says (0 to 7, one less than the EXIF orientation): a JPEG stores the
// same kind of samples, only in the full range. `planesFor` is asked once, with the upright
// width and height, for where to write; nothing stops the read. A grey JPEG gets neutral chroma;
// chroma stored at a finer grid is box-averaged down.
//
// False, having written nothing, when `jpeg` is no JPEG, stores its colours another way (RGB,
// CMYK, unusual chroma grids) or has more than `maxPixels` pixels; false also when the data
// fails to decode part way, with the planes partly written.
bool readJpegUpright(
    const QByteArray& jpeg, std::uint32_t orientation, std::int64_t maxPixels,
    const std::function<std::optional<VideoRangePlanes>(int width, int height)>& planesFor);

} // namespace vexo
