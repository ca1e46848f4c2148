#pragma once

// The strokes the picker's bars and rows draw for their icons, and their text fonts.

#include <QColor>
#include <QFont>
#include <QPointF>

class QPainter;

namespace vexo {

// The media host's body font at `pixelSize` and `weight` (400 regular, 600 semibold).
QFont fontOf(int pixelSize, int weight);

// A chevron of `size` about `centre`, pointing down, up or left (`direction`).
void paintChevron(QPainter& painter, QPointF centre, double size, const QColor& colour,
                  Qt::ArrowType direction);

// A check mark of `size` about `centre`.
void paintCheck(QPainter& painter, QPointF centre, double size, const QColor& colour);

} // namespace vexo
