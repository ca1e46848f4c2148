#include "app/pages/gallery/gallery_shell.h"

#include <QPainter>

#include <algorithm>

namespace tovik {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void drawCovering(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    const QSizeF size = image.size();
    const double s = std::max(target.width() / size.width(), target.height() / size.height());
    const QSizeF crop(target.width() / s, target.height() / s);
    const QRectF source(
        QPointF((size.width() - crop.width()) / 2, (size.height() - crop.height()) / 2), crop);
    painter.drawImage(target, image, source);
}

} // namespace tovik
