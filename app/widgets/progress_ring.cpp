#include "app/widgets/progress_ring.h"

#include "app/core/design/curves.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kCycleMs = 1333;    // one grow-and-shrink of the arc
constexpr double kRotationMs = 2000; // one turn of the whole ring
constexpr double kMinSweep = 0.03;   // of a full circle
constexpr double kMaxSweep = 0.75;

} // namespace

void paintProgressRing(QPainter& painter, const QRectF& box, const QColor& color,
                       double strokeWidth, std::chrono::microseconds time) {
    const double ms = static_cast<double>(time.count()) / 1000.0;
    const double cycle = std::fmod(ms, kCycleMs) / kCycleMs;
    // The head runs ahead in the first half of a cycle, the tail catches up in the second.
    const double head = curves::standardEase(std::min(1.0, cycle * 2));
    const double tail = curves::standardEase(std::max(0.0, cycle * 2 - 1));
    const double sweep = kMinSweep + (kMaxSweep - kMinSweep) * (head - tail);
    const double cycles = std::floor(ms / kCycleMs);
    const double start = std::fmod(
        ms / kRotationMs + cycles * (kMaxSweep - kMinSweep) + tail * (kMaxSweep - kMinSweep), 1.0);

    const QRectF arcBox =
        box.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles counter-clockwise from three o'clock in 1/16 degree; the ring turns
    // clockwise from twelve o'clock.
    const int startAngle = static_cast<int>(std::lround((90 - start * 360) * 16));
    const int spanAngle = static_cast<int>(std::lround(-sweep * 360 * 16));
    painter.drawArc(arcBox, startAngle, spanAngle);
    painter.restore();
}

} // namespace tovik
