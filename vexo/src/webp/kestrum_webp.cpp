/*
 * Encodes raw RGBA pixels as a WebP file behind C entry points that report failure as a status
 * code. Both encode calls check their input first, then go through one shared encoder, which
 * converts the pixels, runs libwebp and hands the output buffer to the caller. The oriented call
 * first builds a turned copy when the pixels aren't already upright. No state is kept between
 * calls.
 */
#include "vexo/src/webp/kestrum_webp.h"

#include "vexo/src/webp/upright_pixels.h"
#include "vexo/src/webp/webp_tuning.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <webp/encode.h>

namespace {

// WebP's own limit on a side.
constexpr uint32_t kKestrumMaxSide = WEBP_MAX_DIMENSION;

KestrumWebPResult kestrumFailure(int32_t status) {
    return KestrumWebPResult{nullptr, 0, status};
}

bool kestrumInputValid(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t stride) {
    // Rows must be tightly packed: a width of 100 needs a stride of exactly 400. The side limit
    // also keeps the later casts to int and the width × 4 product in range.
    return rgba && width > 0 && height > 0 && width <= kKestrumMaxSide &&
           height <= kKestrumMaxSide && uint64_t{stride} == uint64_t{width} * 4;
}

KestrumWebPResult kestrumEncode(const uint8_t* rgba, uint32_t width, uint32_t height,
                                uint32_t stride, float quality) {
    WebPConfig config;
    WebPPicture picture;
    const float clamped = quality < 0.0f ? 0.0f : (quality > 100.0f ? 100.0f : quality);
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, clamped) || !WebPPictureInit(&picture)) {
        return kestrumFailure(KESTRUM_WEBP_ENCODE_FAILED);
    }
    vexo::tuneWebPForPicture(config, uint64_t{width} * height);
    // With use_argb at 0, the import below converts the RGBA pixels to YUV planes that the picture
    // owns.
    picture.use_argb = 0;
    picture.width = int(width);
    picture.height = int(height);
    if (!WebPPictureImportRGBA(&picture, rgba, int(stride))) {
        WebPPictureFree(&picture);
        return kestrumFailure(KESTRUM_WEBP_OUT_OF_MEMORY);
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    // The output lives in the writer, not the picture, so the picture can go before the result is
    // checked.
    WebPPictureFree(&picture);
    if (!encoded || writer.size == 0) {
        // A failed encode may have written some bytes already; this releases them.
        WebPMemoryWriterClear(&writer);
        return kestrumFailure(KESTRUM_WEBP_ENCODE_FAILED);
    }
    // The writer's buffer comes from WebPMalloc, so kestrum_webp_free releases it.
    return KestrumWebPResult{writer.mem, int64_t(writer.size), KESTRUM_WEBP_OK};
}

} // namespace

extern "C" {

KestrumWebPResult kestrum_webp_encode_rgba(const uint8_t* rgba, uint32_t width, uint32_t height,
                                           uint32_t stride, float quality) {
    if (!kestrumInputValid(rgba, width, height, stride)) {
        return kestrumFailure(KESTRUM_WEBP_BAD_INPUT);
    }
    return kestrumEncode(rgba, width, height, stride, quality);
}

KestrumWebPResult kestrum_webp_encode_rgba_oriented(const uint8_t* rgba, uint32_t width,
                                                    uint32_t height, uint32_t stride,
                                                    uint32_t orientation, float quality) {
    if (!kestrumInputValid(rgba, width, height, stride) || orientation > 7) {
        return kestrumFailure(KESTRUM_WEBP_BAD_INPUT);
    }
    if (orientation == 0) {
        return kestrumEncode(rgba, width, height, stride, quality);
    }
    // Orientations 4 to 7 swap the sides: 400 × 300 becomes 300 × 400, with a stride of 1200.
    const bool quarterTurn = orientation >= 4;
    const uint32_t outWidth = quarterTurn ? height : width;
    const uint32_t outHeight = quarterTurn ? width : height;
    std::unique_ptr<uint32_t[]> upright;
    // An exception must not cross the C interface, so a failed allocation becomes a status.
    try {
        upright = vexo::uprightPixels(rgba, width, height, stride, orientation);
    } catch (const std::bad_alloc&) {
        return kestrumFailure(KESTRUM_WEBP_OUT_OF_MEMORY);
    }
    return kestrumEncode(reinterpret_cast<const uint8_t*>(upright.get()), outWidth, outHeight,
                         outWidth * 4, quality);
}

void kestrum_webp_free(uint8_t* data) {
    WebPFree(data);
}

} // extern "C"
