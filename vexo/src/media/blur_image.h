#pragma once

#include <QImage>

namespace vexo {

// What lies beyond the image's edges while blurring: nothing (the blur fades out at the edges)
// or the edge pixels repeated (the blur stays opaque up to the edges).
enum class BlurEdge { decal, clamp };

// The one blur of the media screens (glass panels, the video status disc, the crop backdrop, the
// neon halo, the text shadow): three box passes each way, which come within a few per cent of a
// Gaussian of deviation `sigma` (pixels), over premultiplied ARGB. Above a deviation of 8 it
// blurs a quarter-scale copy and scales the result back up, which looks the same at a fraction
// of the cost. Answers the image unchanged (as premultiplied ARGB) for a deviation of 0 or less.
QImage blurImage(const QImage& image, double sigma, BlurEdge edge = BlurEdge::decal);

} // namespace vexo
