/*
 * Makes a PNG thumbnail by computing the target size, awaiting the capture, then scaling and
 * encoding on another thread. The capture may deliver a size other than the one asked for, so the
 * size is enforced before encoding.
 */
#include "native/vexo_core/screen_sources/screen_thumbnail_renderer.h"

#include "native/vexo_core/screen_sources/off_main_thread.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace orvane::screens {

QSize ScreenThumbnailRenderer::fittedSize(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                          std::int64_t boxWidth, std::int64_t boxHeight) {
    const std::int64_t width = std::clamp<std::int64_t>(boxWidth, 1, kMaxBoxSide);
    const std::int64_t height = std::clamp<std::int64_t>(boxHeight, 1, kMaxBoxSide);
    // Without a size there are no proportions to keep, and the divisions below need positive
    // sides.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        return QSize(static_cast<int>(width), static_cast<int>(height));
    }
    // The smaller ratio keeps both sides in the box: 1920x1080 in 320x240 takes 0.1667 over 0.2222
    // and gives 320x180.
    const double scale = std::min(static_cast<double>(width) / static_cast<double>(sourceWidth),
                                  static_cast<double>(height) / static_cast<double>(sourceHeight));
    auto side = [scale](std::int64_t length) {
        // std::round rounds halves away from zero. A side can only come out above the box by a
        // rounding step, so it fits an int.
        const double scaled = std::round(static_cast<double>(length) * scale);
        // The lower bound saves very thin sources: 4000x10 in 100x100 scales by 0.025, and the
        // short side rounds from 0.25 to 0 before it is raised to 1.
        return static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(kMaxBoxSide)));
    };
    return QSize(side(sourceWidth), side(sourceHeight));
}

std::optional<QByteArray> ScreenThumbnailRenderer::pngData(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        return std::nullopt;
    }
    return bytes;
}

QCoro::Task<std::optional<QByteArray>>
ScreenThumbnailRenderer::render(ScreenSource source, ScreenThumbnailSize box) const {
    const QSize size = fittedSize(source.width, source.height, box.width, box.height);
    // A reference held in the coroutine frame; nothing after the await reads a member of the
    // renderer.
    const std::shared_ptr<ScreenCapturing> capture = _capture;
    QImage image;
    try {
        // Tasks are named before they are awaited: g++ 12 destroys temporaries of a co_await
        // expression twice.
        auto capturing = capture->captureImage(source, size.width(), size.height());
        image = co_await std::move(capturing);
    } catch (...) {
        co_return std::nullopt;
    }
    if (image.isNull()) {
        co_return std::nullopt;
    }
    auto work = [image = std::move(image), size]() {
        if (image.size() == size) {
            return pngData(image);
        }
        // The target size already carries the source's proportions, so the aspect ratio need not
        // be kept again.
        return pngData(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    };
    auto encoding = offMainThread(std::move(work));
    std::optional<QByteArray> png = co_await std::move(encoding);
    co_return png;
}

} // namespace orvane::screens
