#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <array>

class QPainter;

namespace orvane {

// How a composed video frame is drawn, shared by the composed "videoThumbnail" and the
// re-encoding export so that the poster, the compose preview and the sent video agree.
namespace frame_composition {

// A 3×3 matrix in row-major order acting on column vectors (x, y, 1), in pixels from the
// top-left corner; the last row takes no part.
using Transform = std::array<double, 9>;

// Draws `image` (an upright frame or a drawing) with its pixel (x, y) where `transform` maps it,
// on top of whatever `painter` already holds.
void drawThroughTransform(QPainter& painter, const QImage& image, const Transform& transform);

// The drawing laid over a composed video: a PNG file no larger than a decoded frame may be. A
// null image for anything else (the export and the poster then go without it).
QImage readOverlay(const QString& path);

// H.264 in 4:2:0 takes no odd sides: what is encoded rounds an odd side up to even.
int evenSide(int side);

// Fills the columns and rows of a 32-bit `canvas` past `filled` (at most one of each, after an
// odd side was rounded up) with the last filled column and row: the edge shows again instead of
// the picture being stretched.
void repeatEdges(QImage& canvas, QSize filled);

} // namespace frame_composition
} // namespace orvane
