#pragma once

#include "vexo/src/webp/webp_encoder.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vexo {

// What came of encoding a JPEG photo from its samples.
struct JpegWebP {
    // False when the JPEG is not one this way takes (see readJpegUpright): decoded pixels serve.
    bool taken = false;
    // The WebP, or nothing when the encoder failed.
    std::optional<QByteArray> webp;
};

// A JPEG photo encoded as WebP straight from its stored samples, turned upright as
// `orientation` says. WebP stores the same kind of samples, so this skips the two colour
// conversions of a round trip through RGB and never holds the picture twice.
JpegWebP encodeJpegWebP(const QByteArray& jpeg, WebPOrientation orientation, double quality,
                        std::int64_t maxPixels);

} // namespace vexo
