#pragma once

#include "app/core/design/design_shadows.h"
#include "app/widgets/outline_shape.h"

#include <QRectF>

class QPainter;

namespace tovik {

// Paints box shadows of a shape at `rect`: each shadow is the shape offset, grown by its spread
// and blurred by its blur radius, in its colour. Blurred images are cached per shape, size and
// shadow, so repainting a window of controls costs one image draw per shadow.
void paintShadows(QPainter& painter, const OutlineShape& shape, const QRectF& rect,
                  const Shadows& shadows);

} // namespace tovik
