#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace tovik {

class GalleryShell;

// The glass of the gallery's panels: the blurred backdrop under `rect` (in `owner`), tinted,
// clipped to a rounded box of `radius`.
void paintGalleryGlass(QPainter& painter, const QWidget& owner, GalleryShell& shell,
                       const QRectF& rect, double radius);

} // namespace tovik
