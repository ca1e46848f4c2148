/*
 * Paints a panel's glass inside a rounded clip: first the shell's backdrop for the area under the
 * panel, then the tint, which is all that shows when the backdrop is null.
 */
#include "app/pages/gallery/gallery_glass.h"

#include "app/core/design/design_colors.h"
#include "app/pages/gallery/gallery_shell.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace tovik {

void paintGalleryGlass(QPainter& painter, const QWidget& owner, GalleryShell& shell,
                       const QRectF& rect, double radius) {
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // The shell takes the area in its own coordinates, hence the mapping from the owner.
    const QRectF inShell(owner.mapTo(&shell.shellWidget(), rect.topLeft().toPoint()), rect.size());
    const QImage backdrop = shell.glassBackdrop(inShell);
    if (!backdrop.isNull()) {
        painter.drawImage(rect, backdrop);
    }
    painter.fillPath(shape, designColors().palette().mediaGlass);
    painter.restore();
}

} // namespace tovik
