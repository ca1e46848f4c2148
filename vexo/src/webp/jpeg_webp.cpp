#include "vexo/src/webp/jpeg_webp.h"

#include "vexo/src/webp/upright_pixels.h"
#include "vexo/src/webp/webp_tuning.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vexo {
namespace {

using JpegWebPSampleMap = std::array<std::uint8_t, 256>;

// JPEG samples span 0 to 255; WebP's, like video's, span 16 to 235 for luma and 16 to 240 for
// chroma around 128. `from` is the stored value that lands on `to`.
JpegWebPSampleMap jpegWebPSampleMap(double from, double to, double span) {
    JpegWebPSampleMap map{};
    for (int value = 0; value < 256; ++value) {
        const double mapped = to + (value - from) * span / 255.0;
        map[std::size_t(value)] = std::uint8_t(std::clamp(std::lround(mapped), 0L, 255L));
    }
    return map;
}

const JpegWebPSampleMap& jpegWebPLumaMap() {
    static const JpegWebPSampleMap map = jpegWebPSampleMap(0, 16, 219);
    return map;
}

const JpegWebPSampleMap& jpegWebPChromaMap() {
    static const JpegWebPSampleMap map = jpegWebPSampleMap(128, 128, 224);
    return map;
}

struct JpegWebPPicture {
    WebPPicture picture{};
    bool allocated = false;

    ~JpegWebPPicture() {
        if (allocated) {
            WebPPictureFree(&picture);
        }
    }
};

} // namespace

std::optional<QByteArray> encodeJpegPlanesWebP(const JpegPlanes& planes,
                                               WebPOrientation orientation, double quality) {
    const auto turn = std::uint32_t(orientation);
    const bool quarterTurn = turn >= 4;
    const int width = quarterTurn ? planes.height : planes.width;
    const int height = quarterTurn ? planes.width : planes.height;
    if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        return std::nullopt;
    }
    WebPConfig config;
    JpegWebPPicture upright;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, float(std::clamp(quality, 0.0, 100.0))) ||
        !WebPPictureInit(&upright.picture)) {
        return std::nullopt;
    }
    tuneWebPForPicture(config, std::uint64_t(width) * std::uint64_t(height));
    WebPPicture& picture = upright.picture;
    picture.use_argb = 0;
    picture.colorspace = WEBP_YUV420;
    picture.width = width;
    picture.height = height;
    if (!WebPPictureAlloc(&picture)) {
        return std::nullopt;
    }
    upright.allocated = true;
    uprightSamples(planes.y.get(), std::uint32_t(planes.width), std::uint32_t(planes.height),
                   std::uint32_t(planes.yStride), turn, jpegWebPLumaMap().data(), picture.y,
                   std::uint32_t(picture.y_stride));
    const auto chroma = [&](const std::uint8_t* samples, std::uint8_t* target) {
        uprightSamples(samples, std::uint32_t(planes.chromaWidth()),
                       std::uint32_t(planes.chromaHeight()), std::uint32_t(planes.chromaStride),
                       turn, jpegWebPChromaMap().data(), target, std::uint32_t(picture.uv_stride));
    };
    chroma(planes.cb.get(), picture.u);
    chroma(planes.cr.get(), picture.v);

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    std::optional<QByteArray> encoded;
    if (WebPEncode(&config, &picture) && writer.size > 0) {
        encoded.emplace(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    }
    WebPMemoryWriterClear(&writer);
    return encoded;
}

} // namespace vexo
