#pragma once

#include "vexo/src/webp/jpeg_planes.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QByteArray>

#include <optional>

namespace vexo {

// A JPEG photo encoded as WebP straight from its stored samples, turned upright as `orientation`
// says. WebP stores the same kind of samples (Y, Cb, Cr with chroma at half size, in the video
// range), so this skips the two colour conversions of a round trip through RGB, the costliest
// steps after the encode itself. Nothing when the encoder fails.
std::optional<QByteArray> encodeJpegPlanesWebP(const JpegPlanes& planes,
                                               WebPOrientation orientation, double quality);

} // namespace vexo
