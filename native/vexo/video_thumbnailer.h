#pragma once

#include "vexo/src/channels/method_channel.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

// A rendered still: PNG bytes and their pixel size.
struct VideoThumbnail {
    QByteArray png;
    int width = 0;
    int height = 0;
};

// Still frames of a local video as PNG images, for the "videoThumbnail" and "videoThumbnails"
// methods of "vexo/file". Arguments are checked on the calling thread, where argument errors are
// answered at once; decoding, composing and encoding run on the process's thread pool, one job
// per call, and the answer is sent from there. Nothing is shared between calls.
class VideoThumbnailer {
public:
    // A frame's 3×3 transform in row-major order, acting on column vectors (x, y, 1); the last
    // row takes no part.
    using Transform = std::array<double, 9>;

    // The larger of the output sides this renders; a bigger box answers null.
    static constexpr std::int64_t kMaxOutputPixels = std::int64_t{64} * 1024 * 1024;

    // "videoThumbnail" {"path", "atMs"?, "maxWidth"?, "transform"?, "outWidth"?, "outHeight"?,
    // "overlayPath"?, "maxLongest"?}: one frame, plain or drawn through the transform into the
    // output box.
    static void thumbnail(const vexo::Value& arguments, vexo::MethodResult result);
    // "videoThumbnails" {"path", "timestampsMs", "maxWidth"?}: one small frame per timestamp, null
    // where one fails.
    static void thumbnails(const vexo::Value& arguments, vexo::MethodResult result);

    // `frame` drawn through `transform` into a transparent box of outWidth × outHeight units,
    // `overlayPath`'s PNG (when it decodes) drawn over it the same way, the longer side capped at
    // `maxLongest` pixels when given. Nothing when the box is empty or too large, or encoding
    // fails.
    static std::optional<VideoThumbnail> composeFrame(const QImage& frame,
                                                      const Transform& transform,
                                                      std::int64_t outWidth, std::int64_t outHeight,
                                                      const std::optional<QString>& overlayPath,
                                                      std::optional<std::int64_t> maxLongest);

    static std::optional<QByteArray> pngOf(const QImage& image);
};

} // namespace orvane
