/*
 * Turns an edited photo, or the drawing laid over a video, into finished pixels and PNG bytes.
 * Strokes and text are painted in source pixels first and the crop matrix is applied to the
 * painted result second, so they turn, mirror and get cut together with the picture. The functions
 * work on their arguments and local images and keep no state between calls.
 */
#include "vexo/src/media/compose/compose_output.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexo {
namespace {

QImage transparentCanvas(int width, int height) {
    // Sides are raised to at least 1, because a width such as 0.6 truncates to 0 and would give a
    // null image that no painter can open.
    QImage canvas(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

void smoothly(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
}

} // namespace

QImage renderComposedOutput(const ComposeRenderInput& input) {
    QImage drawn = input.source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (input.drawing) {
        QPainter painter(&drawn);
        smoothly(painter);
        input.drawing(painter);
    }
    if (!input.crop) {
        return drawn;
    }
    QImage out = transparentCanvas(int(input.crop->size.width()), int(input.crop->size.height()));
    QPainter painter(&out);
    smoothly(painter);
    painter.setTransform(input.crop->exportMatrix);
    painter.drawImage(QPointF(0, 0), drawn);
    painter.end();
    return out;
}

QImage renderDrawingOverlay(QSizeF size, const LayerPainting& drawing) {
    QImage overlay = transparentCanvas(int(size.width()), int(size.height()));
    if (drawing) {
        QPainter painter(&overlay);
        smoothly(painter);
        drawing(painter);
    }
    return overlay;
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray avatarPng(const QImage& image, std::optional<int> maxExtent) {
    if (image.isNull()) {
        throw std::runtime_error("The image cannot be decoded");
    }
    const int longer = std::max(image.width(), image.height());
    if (!maxExtent || *maxExtent >= longer) {
        return pngBytes(image);
    }
    const double ratio = double(*maxExtent) / longer;
    // With 4000 x 3000 and a limit of 1000 the ratio is 0.25 and the result 1000 x 750; a 5000 x 1
    // strip would round to height 0 and is held at 1.
    const int width = std::max(1, int(std::lround(image.width() * ratio)));
    const int height = std::max(1, int(std::lround(image.height() * ratio)));
    return pngBytes(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace vexo
