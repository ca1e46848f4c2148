#pragma once

#include "app/models/message_view/bubble_layout.h"

#include <QPainterPath>
#include <QRectF>

namespace tovik {

// A rectangle with its own circular radius at each corner (radii larger than half a side are
// made to fit).
QPainterPath bubblePath(const QRectF& rect, const BubbleCorners& corners);

} // namespace tovik
