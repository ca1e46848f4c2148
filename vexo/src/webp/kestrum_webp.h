#pragma once

// The WebP encoder library's C interface: raw RGBA pixels in, a WebP file out. The library may be
// called from several threads at once.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// An encoded file, or a failure. `data` is owned by the library: release it with
// kestrum_webp_free. `status` is 0 on success.
typedef struct KestrumWebPResult {
    uint8_t* data;
    int64_t size;
    int32_t status;
} KestrumWebPResult;

enum {
    KESTRUM_WEBP_OK = 0,
    KESTRUM_WEBP_BAD_INPUT = 1, // sizes out of range, stride not width × 4, no pixels
    KESTRUM_WEBP_ENCODE_FAILED = 2,
    KESTRUM_WEBP_OUT_OF_MEMORY = 3,
};

// `orientation` is 0 to 7, one less than the EXIF orientation the pixels are stored in; the
// pixels are turned upright before encoding.
KestrumWebPResult kestrum_webp_encode_rgba(const uint8_t* rgba, uint32_t width, uint32_t height,
                                           uint32_t stride, float quality);
KestrumWebPResult kestrum_webp_encode_rgba_oriented(const uint8_t* rgba, uint32_t width,
                                                    uint32_t height, uint32_t stride,
                                                    uint32_t orientation, float quality);
void kestrum_webp_free(uint8_t* data);

#ifdef __cplusplus
}
#endif
