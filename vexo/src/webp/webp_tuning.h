#pragma once

#include <cstdint>
#include <webp/encode.h>

namespace vexo {

// Large pictures (photos) take the fastest search and a second thread: at 12 megapixels the
// default search costs seconds, and the fastest about three quarters of the next one for a file
// about one per cent larger.
inline void tuneWebPForPicture(WebPConfig& config, std::uint64_t pixels) {
    constexpr std::uint64_t kLargePicturePixels = std::uint64_t{2} * 1000 * 1000;
    if (pixels >= kLargePicturePixels) {
        config.method = 0;
        config.thread_level = 1;
    }
}

} // namespace vexo
