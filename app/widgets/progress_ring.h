#pragma once

#include <QColor>
#include <QRectF>

#include <chrono>

class QPainter;

namespace tovik {

// An indeterminate circular progress ring inside `box` at the given moment: an arc that grows
// and shrinks while it turns.
void paintProgressRing(QPainter& painter, const QRectF& box, const QColor& color,
                       double strokeWidth, std::chrono::microseconds time);

} // namespace tovik
