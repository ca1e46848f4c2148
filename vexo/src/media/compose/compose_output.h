#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

namespace vexo {

// Paints a picture's drawing and text in its source pixels. Made from value copies of the
// layers, so it may run on a worker while the layers go on changing.
using LayerPainting = std::function<void(QPainter&)>;

// The crop of a picture as values: where the source lands in the output, and the output size.
struct CropExport {
    QTransform exportMatrix;
    QSizeF size;
};

// Everything the output of an edited photo is rendered from.
struct ComposeRenderInput {
    QImage source;
    std::optional<CropExport> crop;
    // None without drawing or text.
    LayerPainting drawing;
};

// The output of an edited photo at the source's resolution: the source, its drawing and text,
// and then the crop, turn and mirror applied to the whole. A cropped output is the crop's size,
// each side truncated. Any thread.
QImage renderComposedOutput(const ComposeRenderInput& input);

// The drawing and text alone on a transparent picture of `size` (each side truncated), as laid
// over a video. Any thread.
QImage renderDrawingOverlay(QSizeF size, const LayerPainting& drawing);

// An avatar's PNG: scaled down (never up) so its longer side is at most `maxExtent`. Throws
// std::runtime_error for a null picture. Any thread.
QByteArray avatarPng(const QImage& image, std::optional<int> maxExtent);

QByteArray pngBytes(const QImage& image);

} // namespace vexo
