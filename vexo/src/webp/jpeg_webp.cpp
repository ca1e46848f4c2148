#include "vexo/src/webp/jpeg_webp.h"

#include "vexo/src/webp/jpeg_samples.h"
#include "vexo/src/webp/webp_tuning.h"

#include <algorithm>

namespace vexo {
namespace {

// The picture the samples are read into, freed however the encode ends.
struct JpegWebPPicture {
    WebPPicture picture{};
    bool allocated = false;

    ~JpegWebPPicture() {
        if (allocated) {
            WebPPictureFree(&picture);
        }
    }

    std::optional<VideoRangePlanes> allocate(int width, int height) {
        if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION ||
            !WebPPictureInit(&picture)) {
            return std::nullopt;
        }
        picture.use_argb = 0;
        picture.colorspace = WEBP_YUV420;
        picture.width = width;
        picture.height = height;
        allocated = WebPPictureAlloc(&picture) != 0;
        if (!allocated) {
            return std::nullopt;
        }
        return VideoRangePlanes{picture.y, picture.y_stride, picture.u, picture.v,
                                picture.uv_stride};
    }
};

std::optional<QByteArray> encodeJpegWebPPicture(WebPPicture& picture, double quality) {
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, float(std::clamp(quality, 0.0, 100.0)))) {
        return std::nullopt;
    }
    tuneWebPForPicture(config, std::uint64_t(picture.width) * std::uint64_t(picture.height));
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

} // namespace

JpegWebP encodeJpegWebP(const QByteArray& jpeg, WebPOrientation orientation, double quality,
                        std::int64_t maxPixels) {
    JpegWebPPicture upright;
    const bool read = readJpegUpright(
        jpeg, std::uint32_t(orientation), maxPixels,
        [&upright](int width, int height) { return upright.allocate(width, height); });
    if (!read) {
        return {};
    }
    return {true, encodeJpegWebPPicture(upright.picture, quality)};
}

} // namespace vexo
