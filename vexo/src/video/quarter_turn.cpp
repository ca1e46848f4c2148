#include "vexo/src/video/quarter_turn.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cstdint>

namespace vexo {
namespace {

constexpr int kTile = 32;
constexpr int kMinRowsPerBand = 64;

// Writes target rows [rowBegin, rowEnd) of a turned copy of `source`, tile by tile so that both
// the columns read and the rows written stay in the cache.
// Works on raw rows: QImage::scanLine on a shared target would bump its detach counter from every
// thread at once.
void turnRows(const QImage& source, int quarterTurns, std::uint32_t* to, qsizetype toStride,
              int targetWidth, int rowBegin, int rowEnd) {
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const auto* from = reinterpret_cast<const std::uint32_t*>(source.constBits());
    const qsizetype fromStride = source.bytesPerLine() / 4;
    for (int tileY = rowBegin; tileY < rowEnd; tileY += kTile) {
        const int tileYEnd = std::min(tileY + kTile, rowEnd);
        for (int tileX = 0; tileX < targetWidth; tileX += kTile) {
            const int tileXEnd = std::min(tileX + kTile, targetWidth);
            for (int y = tileY; y < tileYEnd; ++y) {
                std::uint32_t* row = to + y * toStride;
                for (int x = tileX; x < tileXEnd; ++x) {
                    // Clockwise by one quarter: target (x, y) is source (y, H - 1 - x); by three:
                    // source (W - 1 - y, x); by two: source (W - 1 - x, H - 1 - y).
                    int sx = 0;
                    int sy = 0;
                    if (quarterTurns == 1) {
                        sx = y;
                        sy = sourceHeight - 1 - x;
                    } else if (quarterTurns == 3) {
                        sx = sourceWidth - 1 - y;
                        sy = x;
                    } else {
                        sx = sourceWidth - 1 - x;
                        sy = sourceHeight - 1 - y;
                    }
                    row[x] = from[sy * fromStride + sx];
                }
            }
        }
    }
}

} // namespace

void turnQuarters(const QImage& source, int quarterTurns, QImage& target) {
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    if (quarterTurns == 0) {
        target = source;
        return;
    }
    if (source.depth() != 32) {
        target = source.transformed(QTransform().rotate(90.0 * quarterTurns));
        return;
    }
    const QSize turnedSize = quarterTurns % 2 == 1 ? source.size().transposed() : source.size();
    if (target.size() != turnedSize || target.format() != source.format() || !target.isDetached()) {
        target = QImage(turnedSize, source.format());
    }
    const int rows = turnedSize.height();
    auto* to = reinterpret_cast<std::uint32_t*>(target.bits());
    const qsizetype toStride = target.bytesPerLine() / 4;
    const int width = turnedSize.width();
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int bands = std::clamp(rows / kMinRowsPerBand, 1, std::max(1, pool.maxThreadCount()));
    const int rowsPerBand = (rows + bands - 1) / bands;
    QSemaphore finished;
    int started = 0;
    for (int band = 1; band < bands; ++band) {
        const int begin = band * rowsPerBand;
        const int end = std::min(rows, begin + rowsPerBand);
        if (begin >= end) {
            break;
        }
        ++started;
        pool.start([&, begin, end] {
            turnRows(source, quarterTurns, to, toStride, width, begin, end);
            finished.release();
        });
    }
    turnRows(source, quarterTurns, to, toStride, width, 0, std::min(rows, rowsPerBand));
    finished.acquire(started);
}

} // namespace vexo
