#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace vexo {

// A JPEG's samples as it stores them, before any colour conversion: full-range Y, Cb and Cr
// (JFIF), the chroma planes at half the width and half the height (rounded up), rows from the
// top. A grey JPEG gets neutral chroma; chroma stored at a finer grid is box-averaged down.
struct JpegPlanes {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[]> y;
    std::unique_ptr<std::uint8_t[]> cb;
    std::unique_ptr<std::uint8_t[]> cr;
    int yStride = 0;
    int chromaStride = 0;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
};

// Nothing when `jpeg` is no JPEG, stores its colours another way (RGB, CMYK, unusual chroma
// grids), has more than `maxPixels` pixels, or fails to decode.
std::optional<JpegPlanes> readJpegPlanes(const QByteArray& jpeg, std::int64_t maxPixels);

} // namespace vexo
