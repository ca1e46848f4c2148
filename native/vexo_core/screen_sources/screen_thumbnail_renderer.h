#pragma once

#include "native/vexo_core/screen_sources/screen_source.h"

#include <QSize>

#include <memory>

namespace orvane::screens {

// The box a thumbnail must fit.
struct ScreenThumbnailSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Makes the PNG thumbnail of one source.
class ScreenThumbnailRenderer {
public:
    // A box side above this is taken as this: the caller's box is not checked, and a thumbnail
    // enlarged into a box 100,000 pixels wide would need gigabytes.
    static constexpr std::int64_t kMaxBoxSide = 4096;

    explicit ScreenThumbnailRenderer(std::shared_ptr<ScreenCapturing> capture)
        : _capture(std::move(capture)) {}

    // Never fails: a failed capture or encoding gives no thumbnail. The scaling and the PNG
    // encoding run off the main thread.
    QCoro::Task<std::optional<QByteArray>> render(ScreenSource source,
                                                  ScreenThumbnailSize box) const;

    // The source's proportions fitted into the box (sides below 1 count as 1, above the cap as
    // the cap), enlarging a source smaller than the box; a source without a size fills the box.
    static QSize fittedSize(std::int64_t sourceWidth, std::int64_t sourceHeight,
                            std::int64_t boxWidth, std::int64_t boxHeight);

    static std::optional<QByteArray> pngData(const QImage& image);

private:
    std::shared_ptr<ScreenCapturing> _capture;
};

} // namespace orvane::screens
