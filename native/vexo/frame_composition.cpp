/*
 * Places images by matrix, pads odd-sized frames to even sides and reads PNG overlays within fixed
 * size limits.
 */
#include "native/vexo/frame_composition.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace orvane::frame_composition {
namespace {

// The limits of any picture decoded from a file: 16,384 on a side, 256 MiB decoded.
constexpr int kMaxOverlaySide = 16384;
constexpr std::int64_t kMaxOverlayPixels = std::int64_t{64} * 1024 * 1024;

} // namespace

void drawThroughTransform(QPainter& painter, const QImage& image, const Transform& transform) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // QTransform works on row vectors, so the matrix goes in transposed: elements 2 and 5 become
    // the shift. `true` combines it with the painter's present transform.
    painter.setTransform(QTransform(transform[0], transform[3], transform[1], transform[4],
                                    transform[2], transform[5]),
                         true);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

int evenSide(int side) {
    return side + (side % 2);
}

void repeatEdges(QImage& canvas, QSize filled) {
    const int w = filled.width();
    const int h = filled.height();
    if (w <= 0 || h <= 0) {
        return;
    }
    // Columns come before rows so that the copied row already has its corner. For 5 filled columns
    // of 6, column 5 repeats column 4; `filled` must not be wider than the canvas.
    for (int y = 0; y < std::min(h, canvas.height()); ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        std::fill(line + w, line + canvas.width(), line[w - 1]);
    }
    for (int y = h; y < canvas.height(); ++y) {
        std::copy_n(canvas.constScanLine(h - 1), canvas.bytesPerLine(), canvas.scanLine(y));
    }
}

QImage readOverlay(const QString& path) {
    QImageReader reader(path, "png");
    // Only a PNG is a drawing: the signature decides, never the name.
    reader.setAutoDetectImageFormat(false);
    // Taken before decoding, so an oversized picture is refused without its pixels being
    // allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxOverlaySide || size.height() > kMaxOverlaySide ||
        std::int64_t{size.width()} * size.height() > kMaxOverlayPixels) {
        return {};
    }
    // Qt counts this in MiB: 64 Mi pixels of 4 bytes give 256.
    reader.setAllocationLimit(int(kMaxOverlayPixels * 4 / (1024 * 1024)));
    return reader.read();
}

} // namespace orvane::frame_composition
